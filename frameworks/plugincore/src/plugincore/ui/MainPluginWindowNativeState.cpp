#include "plugincore/ui/MainPluginWindowNativeState.h"

#include "Canvas/UI/Native/windows/NativeHostWindow.h"

#include <set>

namespace UI {

namespace {

// The states alive now: a frame object is one of them, or not ours.
std::set<const void*>& liveNativeStates() {
    static std::set<const void*> states;
    return states;
}

} // namespace

MainPluginWindowNativeState::MainPluginWindowNativeState(std::unique_ptr<Native::NativeHostWindow> hostWindow)
    : m_hostWindow(std::move(hostWindow)) {
    liveNativeStates().insert(this);
}

MainPluginWindowNativeState::~MainPluginWindowNativeState() {
    liveNativeStates().erase(this);
}

std::shared_ptr<Frame>
MainPluginWindowNativeState::asFrameObject(const std::shared_ptr<MainPluginWindowNativeState>& state) {
    // The plug-in core only holds and hands back the reference; it never
    // reaches through it.
    return std::shared_ptr<Frame>(state, reinterpret_cast<Frame*>(state.get()));
}

std::shared_ptr<MainPluginWindowNativeState>
MainPluginWindowNativeState::fromFrameObject(const std::shared_ptr<Frame>& object) {
    if (!object || !liveNativeStates().count(object.get()))
        return nullptr;
    return std::shared_ptr<MainPluginWindowNativeState>(
        object, reinterpret_cast<MainPluginWindowNativeState*>(object.get()));
}

} // namespace UI
