#pragma once

#include "OpenTimer.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace Platform {
class WindowSystem;
}

namespace TestHost {

// The editor as a host opens it: a top-level window of this host on the X
// display, the plug-in's editor opened inside it (28/0 with the window's
// id), the library's run loop pumped, and the editor closed (28/1) when the
// session ends. Throws CallFailed when there is no display or a selector
// answers an error. Asked to time the open, it times it until the first
// pumpUntilIdle ends (OpenTimer), looking at the window after each of the
// library's rounds.
//
// Threads: the host's one thread.
class EditorSession {
public:
    EditorSession(const PluginInstance& instance, PluginLibrary::RunLoopGetFd getFd,
                  PluginLibrary::RunLoopRunDue runDue, std::ostream& out, bool timeOpen = false);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // This host's window, and the editor's own (selector 28/6).
    std::uint64_t hostWindow() const { return m_hostWindow; }
    std::uint64_t editorWindow() const { return m_editorWindow; }

    // Pumps both run loops (the library's and this host's) until the
    // deadline, the user closes the window, or a stop is requested; with a
    // negative time, until the window is closed or a stop.
    void pump(int milliseconds);
    // Pumps until the library has no work due at once (its first paint
    // included).
    void pumpUntilIdle();
    bool closedByUser() const { return *m_closed; }
    // The open's timings, once the first pumpUntilIdle of a session asked to
    // time it has ended; none before, or when the window showed nothing.
    const std::optional<OpenTimings>& openTimings() const { return m_openTimings; }
    // Reads the editor's window back from the X server into a PNG file.
    bool screenshot(const std::string& path, std::ostream& err);
    // 28/1; also done by the destructor.
    void close();

private:
    // A hash of the editor's window as the display shows it.
    std::optional<std::uint64_t> shownPicture();

    const PluginInstance& m_instance;
    PluginLibrary::RunLoopGetFd m_getFd;
    PluginLibrary::RunLoopRunDue m_runDue;
    std::shared_ptr<Platform::WindowSystem> m_windows;
    std::uint64_t m_hostWindow = 0;
    std::uint64_t m_editorWindow = 0;
    bool m_open = false;
    std::shared_ptr<bool> m_closed = std::make_shared<bool>(false);
    std::unique_ptr<OpenTimer> m_openTimer;
    std::optional<OpenTimings> m_openTimings;
};

} // namespace TestHost
