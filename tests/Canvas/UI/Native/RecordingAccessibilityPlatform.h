#pragma once

#include "Canvas/UI/FakePlatformSupport.h"

#include "Canvas/UI/Native/accessibility/AccessibilityPlatform.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"

#include <functional>
#include <memory>
#include <vector>

namespace UITest {

// The accessibility trees' surroundings as a test drives them: sync requests
// and events are recorded, deferred checks wait for runPending().
class RecordingAccessibilityPlatform : public UI::Native::AccessibilityPlatform {
public:
    bool postSyncRequest(UI::Native::WindowHandle window) override {
        syncPosts.push_back(window);
        return true;
    }
    void runSoon(std::function<void()> function) override { pending.push_back(std::move(function)); }
    void notifyEvent(const UI::Native::AccessibilityEvent& event) override { events.push_back(event); }
    String windowTitle(UI::Frame&) override { return title; }

    void runPending() {
        auto functions = std::move(pending);
        pending.clear();
        for (auto& function : functions)
            function();
    }

    String title = "Monitor";
    std::vector<UI::Native::WindowHandle> syncPosts;
    std::vector<std::function<void()>> pending;
    std::vector<UI::Native::AccessibilityEvent> events;
};

// The fake platform with real accessibility trees on the recording platform.
class AccessiblePlatformSupport : public FakePlatformSupport {
public:
    std::shared_ptr<UI::Native::AccessibilityServerRoot> createAccessibilityRoot(UI::Frame& frame) override {
        realRoot = UI::Native::AccessibilityServerRootWin32::create(frame, accessibility);
        return realRoot;
    }

    std::shared_ptr<RecordingAccessibilityPlatform> accessibility =
        std::make_shared<RecordingAccessibilityPlatform>();
    std::shared_ptr<UI::Native::AccessibilityServerRootWin32> realRoot;
};

} // namespace UITest
