#pragma once

#include "Canvas/UI/DesignAidLink.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;
class PixelZoom;

// The developer's assistant window of runtime design mode, one per canvas,
// in the frame of the canvas's "Design Aid Host Window". It shows what is
// selected in the frame under design (the live design frame), holds the
// design switches and the guide image, hosts the pixel zoom and opens the
// other design tools. It keeps no design data of its own: UI::Design pushes
// its selection and status texts in and reads the switches.
//
// The canvas owns it (Canvas::designAid); its frame never deletes it.
//
// User-interface thread only.
class DesignAid : public Window, public DesignAidLink {
public:
    // Observed by the other design tools.
    Signal<> selectionChanged;
    Signal<> designChanged;
    Signal<> hierarchyChanged;
    Signal<> layoutReloaded;
    Signal<Window*> windowDestroyed;
    Signal<> designFrameChanged;
    Signal<> propertiesChanged;

    DesignAid(Frame& frame, std::shared_ptr<Util::ConfigFile> settings);
    ~DesignAid() override;

    // The canvas's design aid as it is now (null when none was made or the
    // canvas has no design tools), and the one it makes on first use.
    static std::shared_ptr<DesignAid> existing(const Canvas& canvas);
    static std::shared_ptr<DesignAid> obtain(Canvas& canvas);

    // DesignAidLink.
    Frame* liveDesignFrame() const override { return m_liveDesignFrame; }
    void setLiveDesignFrame(Frame* frame) override;
    void forgetFrame(Frame* frame) override;
    void frameEntered(Frame* frame) override;
    void show() override;
    bool handleKey(std::int32_t kind, std::uint32_t key) override;

    void hide();
    void hideAllTools();
    // The native window exists and is shown.
    bool isShown() const;

    bool isForceDesignOn() const;
    void toggleForceDesign();
    bool snapToGuides() const;
    void toggleSnapToGuides();
    void togglePropertyEditor();
    void syncPropertyEditor();
    void showPropertyEditor();
    void showWindowMaker();
    void showWindowTree();

    void setSelection(std::vector<Window*> windows);
    std::vector<Window*> selectedWindows() const { return m_selection; }
    void setInfoText(const String& text);
    void updateStatus();
    void notifyLayoutReloaded();

    PixelZoom& pixelZoom() const { return *m_pixelZoom; }

private:
    std::shared_ptr<Util::ConfigFile> m_settings;
    Frame* m_liveDesignFrame = nullptr;
    PixelZoom* m_pixelZoom = nullptr;
    std::vector<Window*> m_selection;
    bool m_forceDesign = false;
    bool m_snapToGuides = true;
};

} // namespace UI
