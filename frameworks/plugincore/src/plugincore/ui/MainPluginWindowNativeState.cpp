#include "plugincore/ui/MainPluginWindowNativeState.h"

#include "Canvas/UI/Native/windows/NativeHostWindow.h"

#include <mutex>
#include <set>

namespace UI {

namespace {

// The states alive now: a frame object is one of them, or not ours. Every
// user-interface thread's editors add and remove theirs.
struct LiveStates {
    std::mutex mutex;
    std::set<const void*> states;
};

LiveStates& liveNativeStates() {
    static LiveStates live;
    return live;
}

} // namespace

MainPluginWindowNativeState::MainPluginWindowNativeState(std::unique_ptr<Native::NativeHostWindow> hostWindow)
    : m_hostWindow(std::move(hostWindow)) {
    LiveStates& live = liveNativeStates();
    const std::lock_guard<std::mutex> lock(live.mutex);
    live.states.insert(this);
}

MainPluginWindowNativeState::~MainPluginWindowNativeState() {
    LiveStates& live = liveNativeStates();
    const std::lock_guard<std::mutex> lock(live.mutex);
    live.states.erase(this);
}

std::shared_ptr<Frame>
MainPluginWindowNativeState::asFrameObject(const std::shared_ptr<MainPluginWindowNativeState>& state) {
    // The plug-in core only holds and hands back the reference; it never
    // reaches through it.
    return std::shared_ptr<Frame>(state, reinterpret_cast<Frame*>(state.get()));
}

std::shared_ptr<MainPluginWindowNativeState>
MainPluginWindowNativeState::fromFrameObject(const std::shared_ptr<Frame>& object) {
    if (!object)
        return nullptr;
    {
        LiveStates& live = liveNativeStates();
        const std::lock_guard<std::mutex> lock(live.mutex);
        if (!live.states.count(object.get()))
            return nullptr;
    }
    return std::shared_ptr<MainPluginWindowNativeState>(
        object, reinterpret_cast<MainPluginWindowNativeState*>(object.get()));
}

} // namespace UI
