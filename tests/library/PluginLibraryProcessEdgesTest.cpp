// The built library at the process's edges, as a host meets them: it exits
// right after its threads' deletes, whose teardowns the plug-in left to
// those threads' ends; it forks and its child exits, or uses the library
// again; it cancels one of its threads while that thread waits inside the
// plug-in. Each case is a fresh process, this program started again with the
// flag below, whose exit status tells whether it lived and ended (under a
// sanitizer, a report changes it too) and whose lines say what the calls
// answered.

#include "platform/DynamicLoader.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "support/ChildAnswers.h"
#include "support/ChildProcess.h"
#include "support/CommandOutput.h"
#include "support/FileText.h"
#include "support/HostCreateRecord.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TempSettingsHome.h"
#include "support/XDisplayRequired.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Named, not anonymous: the test sources share unity batches.
namespace ProcessEdgesTesting {

constexpr const char* kEdgeChildFlag = "--kv-process-edge-child=";
constexpr std::int32_t kApi = 1079;

PluginCoreCallbackFunction g_callback = nullptr;
int (*g_getFd)() = nullptr;
int (*g_runDue)() = nullptr;

void say(const char* key, long value) {
    std::printf("%s %ld\n", key, value);
    std::fflush(stdout);
}

std::int32_t ignoreWrapperCall(std::int32_t, std::int32_t, std::int32_t, void*, void*) {
    return 0;
}

// The library and its three entry points; the child ends with status 2
// without them.
void loadLibrary(const std::string& library) {
    void* handle = Platform::openLibrary(library);
    g_callback =
        reinterpret_cast<PluginCoreCallbackFunction>(Platform::librarySymbol(handle, "PluginCoreCallback"));
    g_getFd = reinterpret_cast<int (*)()>(Platform::librarySymbol(handle, "KvRunLoopGetFd"));
    g_runDue = reinterpret_cast<int (*)()>(Platform::librarySymbol(handle, "KvRunLoopRunDue"));
    if (!g_callback || !g_getFd || !g_runDue)
        _exit(2);
}

PluginCore* createInstance() {
    PluginCore* instance = nullptr;
    const auto record = TestSupport::hostCreateRecord(&instance, 11, 48000.0f, 1);
    record->callback = &ignoreWrapperCall;
    std::strcpy(record->key.name, "De6Redariz");
    if (g_callback(kApi, 1, 1, nullptr, record.get()) != HostCallbackOk || !instance)
        _exit(2);
    return instance;
}

std::int32_t editorCall(PluginCore* instance, std::int32_t operation, std::int32_t x = 10) {
    EditorRecord record{};
    record.operation = operation;
    record.x = x;
    record.y = 10;
    return g_callback(kApi, 28, 1, instance, &record);
}

// The calling thread's loop, run for a few rounds as a host's would.
void runLoopFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        const int due = g_runDue();
        pollfd fd{g_getFd(), POLLIN, 0};
        ::poll(&fd, 1, due < 0 || due > 10 ? 10 : due);
    } while (std::chrono::steady_clock::now() < end);
}

void process(PluginCore* instance, int blocks) {
    float left[256] = {}, right[256] = {};
    float* channels[2] = {left, right};
    ProcessRecord block{};
    block.frames = 256;
    block.channels = channels;
    for (int i = 0; i < blocks; ++i)
        g_callback(kApi, 22, 0, instance, &block);
}

// A flag one thread raises and others wait for, with a bound that only
// stops a hang (the child then ends with status 3).
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return m_open; }))
            _exit(3);
    }
    bool isOpen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// ---- An exit right after deletes whose teardowns were left to threads' ends ----

// One host thread with an instance and its editor. Its delete is left to
// the plug-in at once: the host deletes from inside the editor's drawing
// (its drawing notification), while another thread's settle call is held in
// the host's hook. Once that call returns, the teardown is the owner
// thread's posted work, which runs as that thread ends.
struct Owner {
    PluginCore* instance = nullptr;
    Gate otherCallInHook;
    Gate releaseOtherCall;
    Gate otherCallReturned;
    Gate deleted;
    Gate stoppedLooping;
    Gate end;
    std::atomic<std::int32_t> deleteAnswer{-1};
};

// The owner whose editor this thread draws: the notification is the
// process's, one for every instance.
thread_local Owner* t_drawingOwner = nullptr;

void deleteWhileDrawing(void*) {
    Owner* owner = t_drawingOwner;
    if (!owner || owner->deleted.isOpen())
        return;
    owner->deleteAnswer = g_callback(kApi, 7, 1, owner->instance, nullptr);
    owner->deleted.open();
}

void settleHook(void* userData, void*, std::int32_t phase) {
    auto* owner = static_cast<Owner*>(userData);
    if (phase != 1 || owner->otherCallInHook.isOpen())
        return;
    owner->otherCallInHook.open();
    owner->releaseOtherCall.wait();
}

void runOwner(Owner& owner, int index) {
    owner.instance = createInstance();
    InfoQueryRecord hook{};
    hook.query = 2;
    hook.settleHook = &settleHook;
    hook.settleHookUserData = &owner;
    g_callback(kApi, 37, 1, owner.instance, &hook);
    std::thread([&owner] {
        g_callback(kApi, 21, 0, owner.instance, nullptr);
        owner.otherCallReturned.open();
    }).detach();
    owner.otherCallInHook.wait();
    InfoQueryRecord notification{};
    notification.query = 5;
    notification.drawingNotification = &deleteWhileDrawing;
    g_callback(kApi, 37, 1, owner.instance, &notification);
    t_drawingOwner = &owner;
    if (editorCall(owner.instance, 0, 10 + 60 * index) != HostCallbackOk)
        _exit(4);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!owner.deleted.isOpen()) {
        if (std::chrono::steady_clock::now() > deadline)
            _exit(5);
        runLoopFor(std::chrono::milliseconds(10));
    }
    t_drawingOwner = nullptr;
    owner.stoppedLooping.open();
    owner.end.wait();
}

// Never destroyed: the host's exit work and the owners' ends use them to
// the last, and what they hold stays reachable for a leak check.
std::vector<Owner*>& g_owners = *new std::vector<Owner*>;
std::vector<std::thread*>& g_ownerThreads = *new std::vector<std::thread*>;

// The host's own exit work, registered before it loaded the plug-in: it runs
// after the exit destroyed the plug-in's statics. Only now do its threads
// end, each running the teardown left to it.
void endOwnersAtExit() {
    for (Owner* owner : g_owners)
        owner->end.open();
    for (std::thread* thread : g_ownerThreads)
        thread->join();
    say("ownersEnded", 1);
}

// "exit|<library>|<owners>|<late or together>": the owners' deletes, then
// exit(0) at once. "late": the owners end inside the exit, after the
// plug-in's statics are gone; "together": they end as the exit begins.
void runExitChild(const std::string& library, int owners, bool late) {
    if (late)
        std::atexit(&endOwnersAtExit);
    loadLibrary(library);
    for (int index = 0; index < owners; ++index) {
        auto* owner = new Owner;
        g_owners.push_back(owner);
        g_ownerThreads.push_back(new std::thread([owner, index] { runOwner(*owner, index); }));
    }
    for (Owner* owner : g_owners)
        owner->stoppedLooping.wait();
    for (Owner* owner : g_owners) {
        say("delete", owner->deleteAnswer.load());
        owner->releaseOtherCall.open();
    }
    // Each held call, as it returns, leaves the teardown to its owner's
    // loop.
    for (Owner* owner : g_owners)
        owner->otherCallReturned.wait();
    if (!late) {
        for (std::thread* thread : g_ownerThreads)
            thread->detach();
        for (Owner* owner : g_owners)
            owner->end.open();
    }
    std::exit(0);
}

// ---- Forked children ----

// The child's status once it ended within the bound, else -1 (it is
// killed).
long waitForChild(pid_t child, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The descriptors the epoll set behind this thread's loop watches, as the
// kernel lists them: a forked child shares that set.
std::vector<std::string> loopWatches() {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(g_getFd()));
    std::vector<std::string> watched;
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("tfd:", 0) == 0)
            watched.push_back(line.substr(0, line.find(" events")));
    return watched;
}

// "fork|<library>|<closed or open>": "closed": the editor opened and closed
// and the instance deleted, then the fork, and the child only exits.
// "open": the fork while the editor is open; the child loads the library
// again, streams through an instance of its own, deletes it and exits.
// Either way the parent's loop still watches what it watched (its
// connection to the X server among them).
void runForkChild(const std::string& library, bool editorOpen) {
    loadLibrary(library);
    PluginCore* instance = createInstance();
    if (editorCall(instance, 0) != HostCallbackOk)
        _exit(4);
    runLoopFor(std::chrono::milliseconds(300));
    if (!editorOpen) {
        editorCall(instance, 1);
        runLoopFor(std::chrono::milliseconds(100));
        g_callback(kApi, 7, 1, instance, nullptr);
    }
    const std::vector<std::string> watched = loopWatches();
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!editorOpen)
            std::exit(0);
        loadLibrary(library);
        PluginCore* own = createInstance();
        std::int32_t blockSize = 256;
        g_callback(kApi, 38, 1, own, &blockSize);
        g_callback(kApi, 5, 1, own, nullptr);
        process(own, 100);
        std::exit(g_callback(kApi, 7, 1, own, nullptr) == HostCallbackOk ? 0 : 5);
    }
    say("childStatus", waitForChild(child, std::chrono::seconds(60)));
    say("watchesKept", !watched.empty() && loopWatches() == watched);
    if (editorOpen) {
        editorCall(instance, 1);
        g_callback(kApi, 7, 1, instance, nullptr);
    }
}

// ---- A host thread cancelled inside the plug-in ----

std::string xWindows() {
    return TestSupport::commandOutput("xwininfo -root -tree 2>/dev/null");
}

// Runs `body` on a thread the host cancels once `ready` holds: whether the
// thread ended cancelled.
bool cancelledWhile(const std::function<void()>& body, const std::function<bool()>& ready) {
    struct Start {
        const std::function<void()>* body;
    } start{&body};
    pthread_t thread;
    if (::pthread_create(
            &thread, nullptr,
            [](void* argument) -> void* {
                (*static_cast<Start*>(argument)->body)();
                return nullptr;
            },
            &start) != 0)
        _exit(2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            _exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::pthread_cancel(thread);
    void* result = nullptr;
    ::pthread_join(thread, &result);
    return result == PTHREAD_CANCELED;
}

// The instance's thread: makes the instance, and runs its loop only once
// told; then `after` runs there.
struct IdleOwner {
    std::thread thread;
    PluginCore* instance = nullptr;
    int loopFd = -1;
    Gate made;
    Gate runLoop;

    explicit IdleOwner(std::function<void(IdleOwner&)> after = {})
        : thread([this, after = std::move(after)] {
            instance = createInstance();
            loopFd = g_getFd();
            made.open();
            runLoop.wait();
            runLoopFor(std::chrono::milliseconds(200));
            if (after)
                after(*this);
        }) {
        made.wait();
    }
    // Whether a call was handed to the loop: the hand-off wakes it.
    bool handedOver() const {
        pollfd fd{loopFd, POLLIN, 0};
        return ::poll(&fd, 1, 0) == 1;
    }
};

// "cancel|<library>|<handoff, box or delete>".
void runCancelChild(const std::string& library, const std::string& where) {
    loadLibrary(library);
    if (where == "handoff") {
        // Opening the editor from another thread waits for the instance's
        // thread, which runs no loop yet.
        IdleOwner owner([](IdleOwner& self) {
            EditorRecord window{};
            window.operation = 6;
            g_callback(kApi, 28, 1, self.instance, &window);
            say("windowOfTheWithdrawnCall", window.nativeWindow != nullptr);
            say("openAfter", editorCall(self.instance, 0));
            runLoopFor(std::chrono::milliseconds(100));
            say("closeAfter", editorCall(self.instance, 1));
            say("deleteAfter", g_callback(kApi, 7, 1, self.instance, nullptr));
        });
        PluginCore* instance = owner.instance;
        say("cancelled",
            cancelledWhile([instance] { editorCall(instance, 0); }, [&owner] { return owner.handedOver(); }));
        owner.runLoop.open();
        owner.thread.join();
    } else if (where == "box") {
        // The console's list of commands, in a box whose loop waits for a
        // person, on the instance's own thread.
        PluginCore* instance = nullptr;
        std::atomic<bool> boxAsked{false};
        say("cancelled", cancelledWhile(
                             [&] {
                                 instance = createInstance();
                                 editorCall(instance, 0);
                                 runLoopFor(std::chrono::milliseconds(100));
                                 const std::string line = "help";
                                 CustomDataRecord console{CustomDataRecord::kEditorTextCode,
                                                          static_cast<std::int32_t>(line.size()),
                                                          reinterpret_cast<const std::uint8_t*>(line.data())};
                                 boxAsked = true;
                                 g_callback(kApi, 40, 1, instance, &console);
                             },
                             [&] {
                                 return boxAsked.load() &&
                                        xWindows().find("Console Commands List") != std::string::npos;
                             }));
        // Its thread is gone: the instance answers here, and goes.
        Int32Record count{};
        say("callAfter", g_callback(kApi, 8, 1, instance, &count));
        say("deleteAfter", g_callback(kApi, 7, 1, instance, nullptr));
        say("boxLeft", xWindows().find("Console Commands List") != std::string::npos);
    } else {
        // A delete from another thread, which waits for the instance's
        // thread until its bound and then deletes there: it completes, and
        // the thread is cancelled afterwards, at its next cancellation point.
        IdleOwner owner;
        PluginCore* instance = owner.instance;
        std::atomic<std::int32_t> answer{-1};
        say("cancelled", cancelledWhile(
                             [instance, &answer] {
                                 answer = g_callback(kApi, 7, 0, instance, nullptr);
                                 ::pthread_testcancel();
                             },
                             [instance] {
                                 InfoQueryRecord query{};
                                 return g_callback(kApi, 37, 0, instance, &query) == HostCallbackNoInstance;
                             }));
        say("deleteAnswered", answer.load());
        owner.runLoop.open();
        owner.thread.join();
    }
}

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

const bool g_edgeChildDone = [] {
    const std::optional<std::string> argument = childArgument(kEdgeChildFlag);
    if (!argument)
        return false;
    const std::vector<std::string> parts = fields(*argument);
    if (parts.size() < 3)
        _exit(2);
    if (parts[0] == "exit" && parts.size() == 4)
        runExitChild(parts[1], std::atoi(parts[2].c_str()), parts[3] == "late");
    else if (parts[0] == "fork")
        runForkChild(parts[1], parts[2] == "open");
    else if (parts[0] == "cancel")
        runCancelChild(parts[1], parts[2]);
    std::fflush(stdout);
    _exit(0);
}();

using ChildRun = TestSupport::ChildAnswers;

class PluginLibraryProcessEdges : public ::testing::Test {
protected:
    void SetUp() override { KV_SKIP_WITHOUT_X_DISPLAY(); }

    ChildRun run(const std::string& argument) {
        return TestSupport::answersOfChild(std::string(kEdgeChildFlag) + argument, m_folder.path(),
                                           std::chrono::seconds(240));
    }

    TempSettingsHome m_home;
    // The per-user data and cache folders in the temporary home too, and the
    // editor presented by the image copy: the test display's software
    // OpenGL keeps allocations that a leak check at the child's exit would
    // count.
    ScopedEnvironment m_environment{{"XDG_DATA_HOME", (m_home.root() / "data").c_str()},
                                    {"XDG_CACHE_HOME", (m_home.root() / "cache").c_str()},
                                    {"KV_PRESENT_WITHOUT_GL", "1"}};
    TestSupport::TempFolder m_folder{"kv-process-edges"};
};

// Two host threads each delete their instance, and the plug-in leaves each
// teardown to the thread's end; the host then exits at once. The threads
// end as the exit begins, or only after it destroyed the plug-in's statics
// (the host's own exit work ends them): a teardown that has begun by then
// is waited for, one that would begin later is dropped with the process,
// so that none reaches a destroyed static. The exit's status is the host's.
TEST_F(PluginLibraryProcessEdges, AnExitRightAfterDeletesLeftToThreadsEndsCleanly) {
    for (const char* when : {"together", "late"}) {
        SCOPED_TRACE(when);
        const ChildRun child = run(std::string("exit|") + KV_PLUGIN_LIBRARY + "|2|" + when);
        ASSERT_TRUE(child.status.has_value()) << "the exit did not end; its errors: " << child.errors;
        EXPECT_EQ(*child.status, 0) << child.errors;
        EXPECT_EQ(child.all("delete"), (std::vector<long>{0, 0}));
        if (std::string(when) == "late") {
            EXPECT_EQ(child["ownersEnded"], 1);
        }
    }
}

// A forked child has none of the parent's threads, and nothing of the
// plug-in waits for or joins one of them: once the editor had run its timers
// (their thread is the process's), a child's exit ends at once with its
// own status, and a child that loads the library again, streams through an
// instance, deletes it and exits does too. Neither takes the parent's
// descriptors out of the epoll set it shares with the parent's loop (the
// connection to the X server: the parent's windows would hear no more of
// it).
TEST_F(PluginLibraryProcessEdges, AForkedChildsExitEndsWithItsOwnStatus) {
    for (const char* editor : {"closed", "open"}) {
        SCOPED_TRACE(editor);
        const ChildRun child = run(std::string("fork|") + KV_PLUGIN_LIBRARY + "|" + editor);
        ASSERT_TRUE(child.status.has_value()) << child.errors;
        EXPECT_EQ(*child.status, 0) << child.errors;
        EXPECT_EQ(child["childStatus"], 0) << "-1: it did not end within a minute; " << child.errors;
        EXPECT_EQ(child["watchesKept"], 1) << "the child's exit took the parent's loop off its descriptors";
    }
}

// The host cancels one of its threads while it waits inside the plug-in.
// Waiting for a call handed to the instance's thread, the thread unwinds
// through the plug-in, the call is withdrawn and the instance works on; in a
// message box's loop, it unwinds out of the box, and the instance answers
// the next thread; during a delete, which always completes, the
// cancellation waits for the delete's end. The process lives on.
TEST_F(PluginLibraryProcessEdges, AHostThreadCancelledInsideThePluginUnwindsAndTheInstanceWorksOn) {
    {
        SCOPED_TRACE("waiting for a hand-off");
        const ChildRun child = run(std::string("cancel|") + KV_PLUGIN_LIBRARY + "|handoff");
        ASSERT_TRUE(child.status.has_value()) << child.errors;
        EXPECT_EQ(*child.status, 0) << child.errors;
        EXPECT_EQ(child["cancelled"], 1);
        EXPECT_EQ(child["windowOfTheWithdrawnCall"], 0);
        EXPECT_EQ(child["openAfter"], 0);
        EXPECT_EQ(child["closeAfter"], 0);
        EXPECT_EQ(child["deleteAfter"], 0);
    }
    {
        SCOPED_TRACE("in a message box's loop");
        const ChildRun child = run(std::string("cancel|") + KV_PLUGIN_LIBRARY + "|box");
        ASSERT_TRUE(child.status.has_value()) << child.errors;
        EXPECT_EQ(*child.status, 0) << child.errors;
        EXPECT_EQ(child["cancelled"], 1);
        EXPECT_EQ(child["callAfter"], 0);
        EXPECT_EQ(child["deleteAfter"], 0);
        EXPECT_EQ(child["boxLeft"], 0);
    }
    {
        SCOPED_TRACE("during a delete");
        const ChildRun child = run(std::string("cancel|") + KV_PLUGIN_LIBRARY + "|delete");
        ASSERT_TRUE(child.status.has_value()) << child.errors;
        EXPECT_EQ(*child.status, 0) << child.errors;
        EXPECT_EQ(child["cancelled"], 1);
        EXPECT_EQ(child["deleteAnswered"], 0);
    }
}

} // namespace ProcessEdgesTesting
