/*
 * Prepares a design tool's frame first and opens its native window second, so a frame without a
 * host window still gets its design exclusion, painting, overlay and background colour.
 */
#include "Canvas/UI/Design/ToolWindowHost.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Window.h"

namespace UI {

void ToolWindowHost::open(Window& tool, const String& title, const Rect& defaultClientRect,
                          const checked_value<Size>& minimumSize, std::uint32_t backgroundColor) {
    Frame& frame = tool.frame();
    frame.setDesignExcluded(true);
    frame.setPaintingEnabled(true);
    frame.setModalOverlay(&tool);
    frame.setBackgroundColor(backgroundColor);
    Native::HostWindow* host = frame.hostWindow();
    if (!host)
        return;
    const Native::WindowHandle owner = DesignToolHost::ownerWindowOf(frame.canvas());
    // Tool window, resizable, system menu; no minimise or maximise box.
    // Client and outer rectangles are one on this platform.
    const Native::WindowStyleFlags style{0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    host->createWithSavedGeometry(owner, 0, title, defaultClientRect, false, false, style, false, true);
    // Set after the window is created; an invalid size is never read.
    if (minimumSize.valid)
        host->setMinimumClientSize(minimumSize.value.width, minimumSize.value.height);
    // The cast gives null for any other kind of host, which then keeps just the title passed at
    // creation.
    if (auto* native = dynamic_cast<Native::NativeHostWindow*>(host))
        native->setTitle(title, false);
}

} // namespace UI
