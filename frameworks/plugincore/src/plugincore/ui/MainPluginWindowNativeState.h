#pragma once

#include <memory>

namespace UI {

class Frame;

namespace Native {
class NativeHostWindow;
}

// The native side of a main plug-in window that outlives the window object:
// the host window with its native window. The plug-in core keeps a shared
// reference across a re-setup (as PluginEditor::Placement::frameObject), so
// the next window shows its frame in the same native window; the host
// window goes with the last reference.
//
// Threads: a state belongs to the user-interface thread of its instance; the
// process's list of live states, which every such thread's editors join and
// leave, is behind a lock.
class MainPluginWindowNativeState {
public:
    explicit MainPluginWindowNativeState(std::unique_ptr<Native::NativeHostWindow> hostWindow);
    ~MainPluginWindowNativeState();
    MainPluginWindowNativeState(const MainPluginWindowNativeState&) = delete;
    MainPluginWindowNativeState& operator=(const MainPluginWindowNativeState&) = delete;

    Native::NativeHostWindow* hostWindow() const { return m_hostWindow.get(); }

    // The state as the plug-in core carries it, and back. A frame object
    // that no main plug-in window made gives null.
    static std::shared_ptr<Frame> asFrameObject(const std::shared_ptr<MainPluginWindowNativeState>& state);
    static std::shared_ptr<MainPluginWindowNativeState> fromFrameObject(const std::shared_ptr<Frame>& object);

private:
    std::unique_ptr<Native::NativeHostWindow> m_hostWindow;
};

} // namespace UI
