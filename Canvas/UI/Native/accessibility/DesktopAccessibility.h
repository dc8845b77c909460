#pragma once

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/accessibility/AccessibilityPlatform.h"

#include "platform/AccessibilityBus.h"

#include <memory>

namespace UI::Native {

// The toolkit's accessibility trees on the desktop's accessibility bus: the
// host windows tell it when they open, close and change activation, the
// trees tell it their events, and it hands all of it to the thread's bridge
// (Platform::AccessibilityBus, made at the first window when the platform has
// a maker), which answers the bus's clients from the trees
// (Platform::AccessibleTree over the thread's host windows). Without a maker
// each call is a test of an empty pointer.
//
// User-interface thread only: each thread has its own bridge, over its own
// host windows.
class DesktopAccessibility {
public:
    static void windowOpened(WindowHandle window);
    static void windowClosed(WindowHandle window);
    static void windowActivated(WindowHandle window, bool active);
    static void windowRenamed(WindowHandle window);
    static void treeEvent(const AccessibilityEvent& event);
    // The window's tree was synced or lost objects.
    static void treeChanged(WindowHandle window);
    // The window shows another frame (NativeHostWindow::setFrame).
    static void frameReplaced(WindowHandle window);

    // The calling thread's bridge; null before its first window or without a
    // maker.
    static std::shared_ptr<Platform::AccessibilityBus> busForCurrentThread();
    // The calling thread's host windows as the bridge reads them.
    static std::shared_ptr<Platform::AccessibleTree> makeHostWindowTree();
};

} // namespace UI::Native
