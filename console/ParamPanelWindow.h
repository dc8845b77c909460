#pragma once

#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/OwnedPart.h"

#include <memory>

namespace UI {
class ParamPanel;
}

namespace ConsoleCommand {

class Delegate;

// The console's "parampanel" window: a tool window of its own, owned by the
// plug-in's window, showing the parameter panel. The first toggle builds
// the host window and the panel, which then live as long as this object;
// each toggle closes the window when it is open (its geometry is saved
// under "HostWindowGeometry/ParamPanel HostWindow") and opens it again
// where it was when it is closed, at 100, 100 and 850 x 600 the very first
// time.
//
// User-interface thread only.
class ParamPanelWindow {
public:
    static constexpr const char* kHostWindowName = "ParamPanel HostWindow";
    static constexpr const char* kTitle = "Param Panel";

    // The delegate outlives this object.
    explicit ParamPanelWindow(Delegate& delegate);
    ~ParamPanelWindow();

    void toggle();

    UI::Native::HostWindow* hostWindow() const { return m_host.get(); }
    UI::ParamPanel* panel() const { return m_panel.get(); }

private:
    bool build();

    Delegate& m_delegate;
    // Destroyed in reverse: the panel, then the host window (whose frame
    // holds the panel).
    std::unique_ptr<UI::Native::HostWindow> m_host;
    UI::Native::WindowStyleFlags m_style{0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0};
    UI::OwnedPart<UI::ParamPanel> m_panel;
};

} // namespace ConsoleCommand
