#pragma once

#include "Canvas/UI/DrawContext.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <functional>

namespace UI {

class Frame;

namespace Native {

// An event for the listening clients: what happened (an Accessible::Event),
// in which host window, on which object (OBJID_CLIENT) and child id.
struct AccessibilityEvent {
    std::uint32_t event = 0;
    WindowHandle window = 0;
    std::int32_t objectId = 0;
    std::int32_t childId = 0;

    bool operator==(const AccessibilityEvent&) const = default;
};

// What an accessibility tree needs of the system around it: the host
// window's message queue (the tree syncs when its posted request arrives),
// a way to run code once the current event is done, the listeners of
// accessibility events, and the host window's title.
//
// User-interface thread only.
class AccessibilityPlatform {
public:
    virtual ~AccessibilityPlatform() = default;

    // Queues the tree-sync message for the host window; false when it cannot
    // be queued.
    virtual bool postSyncRequest(WindowHandle window) = 0;
    // Runs the function on this thread after the current event.
    virtual void runSoon(std::function<void()> function) = 0;
    virtual void notifyEvent(const AccessibilityEvent& event) = 0;
    // The frame's host window title; empty without one.
    virtual String windowTitle(Frame& frame) = 0;
    // The tree of the host window gained or lost objects (a sync, a removed
    // window), for the clients that follow its structure.
    virtual void treeChanged(WindowHandle window) {}
};

} // namespace Native
} // namespace UI
