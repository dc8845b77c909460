#pragma once

#include "monitor/MonitorDisplayStateCommand.h"

#include "plugincore/ui/MainPluginWindow.h"
#include "plugincore/ui/PluginWrapperMixin.h"

#include "platform/RunLoop.h"

#include <atomic>
#include <memory>

namespace Help {
class HelpManager;
}

namespace UI {

class Bitmap;

// The monitor's editor: the wrapper bar trimmed to Help, the header image
// and the logo; the layout "Layout_MainWindow" with the status picture
// "Status", the note "HostAppText" and the status line "StatusText"; all of
// them following the monitor element's "Monitor State". A connected
// instance records its host's name in the store's "Unknown" (only when it
// differs), and an instance the companion editor turns away names that host
// in its note. The console line "monitor display state on|off" switches the
// status line ("Monitor Display State" in the store). Help opens topic 45.
//
// Threads: the host's user-interface thread, as MainPluginWindow. The host
// may restore the state or set a parameter from another thread while the
// editor is open: the status follows on this thread, through a message.
class MainWindow final : public MainPluginWindow, public PluginWrapperMixin {
public:
    static constexpr const char* kLayoutKey = "Layout_MainWindow";
    static constexpr const char* kHelpFolderSetting = "HelpDocPath";
    static constexpr std::int32_t kHelpTopic = 45;

    MainWindow(const std::shared_ptr<Canvas>& canvas, void* parentWindow, std::int32_t x, std::int32_t y,
               Plugin& plugin, std::shared_ptr<Frame> nativeState);
    ~MainWindow() override;

    // Brings the picture, the note and (when switched on) the status line up
    // to the current "Monitor State".
    void updateStatus();
    void showHelp(std::int32_t topic) override;
    // The display-state switch; every other line is ignored.
    void handleUnknownCommand(const String& line) override;

    Bitmap* statusImage() const { return m_statusImage; }

protected:
    void build() override;

private:
    // The monitor state or the display switch changed, on any thread.
    void statusChanged();
    void makeToolTip();
    void dropToolTip();

    std::unique_ptr<Help::HelpManager> m_helpManager;
    Bitmap* m_statusImage = nullptr; // the frame's
    Window* m_toolTip = nullptr;     // in the canvas's tooltip frame; deleted first
    QxMonitor::MonitorDisplayStateCommand m_displayState;
    std::shared_ptr<Platform::RunLoop> m_loop;
    Platform::RunLoop::TargetId m_statusTarget = 0;
    // One update waits on this thread at most.
    std::atomic<bool> m_statusPosted{false};
};

} // namespace UI
