#include "platform/DragAndDrop.h"
#include "platform/SystemInfo.h"
#include "platform/WindowSystem.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XdndDragAndDrop.h"

#include <X11/Xlib.h>

#include <atomic>

namespace Platform {

namespace X11 {
extern std::atomic<std::int64_t> g_desktopExtent;
}

namespace {

// The root window's size as the last open connection saw it; before any
// connection is open, as the display a connection would open reports it
// when it is reached (none without a display). The display's greeting
// carries the size, so the look costs no round trip and opens no window.
class RootWindowDesktopSize final : public DesktopSizeSource {
public:
    std::optional<DesktopExtent> desktopExtent() const override {
        const std::int64_t packed = X11::g_desktopExtent.load();
        if (packed >= 0)
            return DesktopExtent{static_cast<std::int32_t>(packed >> 32),
                                 static_cast<std::int32_t>(packed & 0xFFFFFFFF)};
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return std::nullopt;
        const int screen = DefaultScreen(display);
        const DesktopExtent extent{DisplayWidth(display, screen), DisplayHeight(display, screen)};
        // The close makes a round trip, which a server going meanwhile
        // breaks.
        std::atomic<unsigned long> errors{0};
        std::atomic<bool> broken{false};
        X11::countErrorsOf(display, &errors, &broken);
        XCloseDisplay(display);
        X11::countErrorsOf(display, nullptr, nullptr);
        return extent;
    }
};

} // namespace

void registerX11WindowSystem() {
    WindowSystem::setMaker([]() -> std::shared_ptr<WindowSystem> { return X11::Connection::open(); });
    setDesktopSizeSource(std::make_shared<RootWindowDesktopSize>());
    DragAndDrop::setMaker([]() -> std::shared_ptr<DragAndDrop> {
        return X11::XdndDragAndDrop::forConnection(
            std::dynamic_pointer_cast<X11::Connection>(WindowSystem::forCurrentThread()));
    });
}

} // namespace Platform
