#include "EditorSession.h"

#include "PngFile.h"
#include "TestHost.h"

#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "plugincore/HostCallbackRecords.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <poll.h>

namespace TestHost {

namespace {

// Both loops' descriptors: the library's and this host's own.
void waitForEither(int first, int second, int timeoutMs) {
    pollfd entries[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    poll(entries, 2, timeoutMs);
}

} // namespace

EditorSession::EditorSession(const PluginInstance& instance, PluginLibrary::RunLoopGetFd getFd,
                             PluginLibrary::RunLoopRunDue runDue, std::ostream& out, bool timeOpen)
    : m_instance(instance)
    , m_getFd(getFd)
    , m_runDue(runDue) {
    Platform::registerX11WindowSystem();
    m_windows = Platform::WindowSystem::forCurrentThread();
    if (!m_windows)
        throw CallFailed("opening the editor failed: no X display (is DISPLAY set?)");

    // The editor's size as the plug-in clamps any request (28/10).
    EditorRecord size{};
    size.operation = 10;
    size.width = 1;
    size.height = 1;
    if (instance.call(28, 1, &size) != HostCallbackOk || size.width <= 0 || size.height <= 0) {
        size.width = 640;
        size.height = 480;
    }
    Platform::WindowOptions options;
    // The editor's size is in its own pixels; on a display of scale 2 its
    // window has twice as many a side, and this one holds it whole.
    const float scale = m_windows->scaleFactor();
    options.width = static_cast<std::int32_t>(std::lround(size.width * scale));
    options.height = static_cast<std::int32_t>(std::lround(size.height * scale));
    options.title = "testhost";
    options.instanceName = "testhost";
    options.className = "testhost";
    const std::weak_ptr<bool> closed = m_closed;
    m_hostWindow = m_windows->createWindow(options, [closed](const Platform::WindowEvent& event) {
        if (event.type == Platform::WindowEvent::CloseRequest ||
            event.type == Platform::WindowEvent::Destroyed) {
            if (const auto flag = closed.lock())
                *flag = true;
        }
    });
    if (!m_hostWindow)
        throw CallFailed("opening the editor failed: the host window could not be made");
    m_windows->showWindow(m_hostWindow, true);
    m_windows->flush();

    EditorRecord open{};
    open.operation = 0;
    open.parentWindow = reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_hostWindow));
    open.takeFocus = 1;
    if (timeOpen) {
        m_openTimer = std::make_unique<OpenTimer>([this] { return shownPicture(); });
        m_openTimer->callStarting();
    }
    const std::int32_t opened = instance.call(28, 1, &open);
    if (m_openTimer)
        m_openTimer->callEnded();
    expectOk(opened, "opening the editor", 28);
    m_open = true;
    EditorRecord native{};
    native.operation = 6;
    expectOk(instance.call(28, 1, &native), "asking for the editor's window", 28);
    m_editorWindow = reinterpret_cast<std::uintptr_t>(native.nativeWindow);
    if (m_openTimer)
        m_openTimer->roundEnded();
    out << "Opened the editor: window 0x" << std::hex << m_editorWindow << " in host window 0x"
        << m_hostWindow << std::dec << std::endl;
}

EditorSession::~EditorSession() {
    close();
    if (m_windows && m_hostWindow)
        m_windows->destroyWindow(m_hostWindow);
}

void EditorSession::close() {
    if (!m_open)
        return;
    m_open = false;
    EditorRecord record{};
    record.operation = 1;
    m_instance.call(28, 1, &record);
}

void EditorSession::pump(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const std::shared_ptr<Platform::RunLoop> own = Platform::RunLoop::forCurrentThread();
    for (;;) {
        const int due = m_runDue();
        noteProgress();
        own->runDue();
        if (*m_closed || stopRequested())
            return;
        // Sleeps until either run loop has work or its next timer is due, as
        // a host's idle user-interface thread does: a shorter wait here would
        // be counted as the editor's idle cost. A stop request's signal ends
        // the wait; the second's bound covers one that comes just before it.
        int wait = 1000;
        if (milliseconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return;
            wait = std::min<int>(wait, static_cast<int>(left.count()));
        }
        if (due >= 0)
            wait = std::min(wait, due);
        waitForEither(m_getFd(), own->descriptor(), wait);
    }
}

void EditorSession::pumpUntilIdle() {
    const std::shared_ptr<Platform::RunLoop> own = Platform::RunLoop::forCurrentThread();
    // Work waiting answers 0; a few rounds more let the server's replies
    // (the window's exposure) come back and be painted.
    int quietRounds = 0;
    for (int round = 0; round < 1000 && quietRounds < 3; ++round) {
        const int due = m_runDue();
        noteProgress();
        if (m_openTimer)
            m_openTimer->roundEnded();
        own->runDue();
        m_windows->flush();
        if (due == 0) {
            quietRounds = 0;
            continue;
        }
        // A round is quiet only when nothing woke the wait before it ended:
        // a timer due within it (a box deferred to the loop, say) then runs
        // in the next round, before the session counts as idle.
        const int wait = due > 0 ? std::min(due, 20) : 20;
        const auto started = std::chrono::steady_clock::now();
        waitForEither(m_getFd(), own->descriptor(), wait);
        if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(wait))
            ++quietRounds;
    }
    if (m_openTimer) {
        m_openTimings = m_openTimer->timings();
        m_openTimer.reset();
    }
}

std::optional<std::uint64_t> EditorSession::shownPicture() {
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!m_editorWindow || !m_windows->readPixels(m_editorWindow, pixels, width, height))
        return std::nullopt;
    // FNV-1a a word at a time over the size and the pixels; two different
    // pictures share a hash by a chance too small to matter here.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::uint32_t word) {
        hash ^= word;
        hash *= 1099511628211ull;
    };
    mix(static_cast<std::uint32_t>(width));
    mix(static_cast<std::uint32_t>(height));
    for (const std::uint32_t pixel : pixels)
        mix(pixel);
    return hash;
}

bool EditorSession::screenshot(const std::string& path, std::ostream& err) {
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!m_editorWindow || !m_windows->readPixels(m_editorWindow, pixels, width, height)) {
        err << "testhost: the editor's window could not be read back\n";
        return false;
    }
    if (!writeRgbPng(path, pixels, width, height)) {
        err << "testhost: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace TestHost
