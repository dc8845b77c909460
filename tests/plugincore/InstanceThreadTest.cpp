// The host callback's calls that belong to an instance's user-interface
// thread (the one that created it), made from another thread: they run on
// the instance's thread while the caller waits, or are refused when that
// thread does not take them; they never reach the editor's windows from the
// wrong thread, and nothing thrown leaves the callback.

#include "PluginFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/LockBracket.h"
#include "Canvas/UI/Native/windows/ModalLoop.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "platform/RunLoop.h"
#include "plugincore/HostCallbackDispatcher.h"
#include "plugincore/InstanceCalls.h"
#include "support/Flag.h"
#include "support/HangWatch.h"
#include "support/RunLoopPump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace PluginTest {
namespace {

constexpr std::int32_t kHostWindowFormat = 7002;

// Where the editors were made, closed and reached: the thread of each event.
struct ThreadLog {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> entries;

    void add(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.emplace_back(what, std::this_thread::get_id());
    }
    // The events that happened on another thread than `thread`.
    std::vector<std::string> elsewhere(std::thread::id thread) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> found;
        for (const auto& [what, on] : entries)
            if (on != thread)
                found.push_back(what);
        return found;
    }
    std::size_t count(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (const auto& entry : entries)
            n += entry.first == what ? 1 : 0;
        return n;
    }
};

ThreadLog& threadLog() {
    static ThreadLog log;
    return log;
}

// An editor with a host window of the toolkit, as the product's editor
// has: the window's message target lives on the run loop of the thread that
// made it, and goes when the window does.
class HostWindowEditor : public RecordingEditor {
public:
    HostWindowEditor(UI::Canvas& canvas, void* parent, std::int32_t x, std::int32_t y,
                     std::shared_ptr<UI::Frame> frameObject)
        : RecordingEditor(parent, x, y, std::move(frameObject))
        , m_window(std::make_unique<UI::Native::NativeHostWindow>(canvas, String("Test Editor HostWindow"),
                                                                  nullptr, nullptr, nullptr)) {
        threadLog().add("editor made");
    }
    ~HostWindowEditor() override {
        threadLog().add("editor closed");
        m_window.reset();
    }
    bool handleKeyEvent(const KeyEventRecord& event) override {
        threadLog().add("editor key");
        return RecordingEditor::handleKeyEvent(event);
    }
    bool handleMouseEvent(const MouseEventRecord& event) override {
        threadLog().add("editor mouse");
        return RecordingEditor::handleMouseEvent(event);
    }
    void executeConsoleCommand(const String& line) override {
        threadLog().add("editor console");
        RecordingEditor::executeConsoleCommand(line);
    }
    void stateWillRestore() override {
        threadLog().add("editor restore");
        RecordingEditor::stateWillRestore();
    }

private:
    std::unique_ptr<UI::Native::NativeHostWindow> m_window;
};

class HostWindowFactory : public TestFactory {
public:
    using TestFactory::TestFactory;
    std::unique_ptr<PluginEditor> createEditorWindow(const std::shared_ptr<UI::Canvas>& canvas,
                                                     void* parentWindow, std::int32_t x, std::int32_t y,
                                                     Plugin&,
                                                     std::shared_ptr<UI::Frame> frameObject) override {
        return std::make_unique<HostWindowEditor>(*canvas, parentWindow, x, y, std::move(frameObject));
    }
};

const bool g_hostWindowFormatClaimed =
    claimTestFormats({kHostWindowFormat}, [](std::uint32_t format) -> std::unique_ptr<PluginFactory> {
        return std::make_unique<HostWindowFactory>(format);
    });

constexpr std::int32_t kModalEditorFormat = 7003;

using TestSupport::Flag;

// What the instance's code does in a text entry or a message box: it runs
// the thread's loop until its own condition holds, then reads its editor
// again. The condition here is only the editor going, so that a delete run
// inside the loop ends it rather than hanging the test.
std::atomic<bool> g_modalEditorGone{false};
Flag* g_modalLoopBegun = nullptr;
// What else ends the loop, when a test sets it: the entry's input.
std::function<bool()> g_modalInputDone;

void runModalLoopAsTheInstanceDoes(Plugin& plugin) {
    threadLog().add("modal loop begins");
    g_modalLoopBegun->raise();
    UI::Native::ModalLoop::runUntil(
        [] { return g_modalEditorGone.load() || (g_modalInputDone && g_modalInputDone()); });
    threadLog().add("modal loop ended");
    // Read only while the instance is still there.
    if (!g_modalEditorGone.load() && plugin.editor())
        threadLog().add("instance code returned");
}

class ModalEditor : public RecordingEditor {
public:
    ModalEditor(Plugin& plugin, std::shared_ptr<UI::Frame> frameObject)
        : RecordingEditor(nullptr, 0, 0, std::move(frameObject))
        , m_plugin(plugin) {}
    ~ModalEditor() override {
        threadLog().add("editor closed");
        g_modalEditorGone = true;
    }
    bool handleKeyEvent(const KeyEventRecord&) override {
        runModalLoopAsTheInstanceDoes(m_plugin);
        return false;
    }

private:
    Plugin& m_plugin;
};

class ModalEditorFactory : public TestFactory {
public:
    using TestFactory::TestFactory;
    std::unique_ptr<PluginEditor> createEditorWindow(const std::shared_ptr<UI::Canvas>&, void*, std::int32_t,
                                                     std::int32_t, Plugin& plugin,
                                                     std::shared_ptr<UI::Frame> frameObject) override {
        return std::make_unique<ModalEditor>(plugin, std::move(frameObject));
    }
};

const bool g_modalEditorFormatClaimed =
    claimTestFormats({kModalEditorFormat}, [](std::uint32_t format) -> std::unique_ptr<PluginFactory> {
        return std::make_unique<ModalEditorFactory>(format);
    });

// What the wrapper does when the instance calls into it, on whichever thread.
std::function<void(std::int32_t selector)>& wrapperHook() {
    static std::function<void(std::int32_t)> hook;
    return hook;
}

std::int32_t hookedWrapper(std::int32_t, std::int32_t selector, std::int32_t, void*, void*) {
    if (wrapperHook())
        wrapperHook()(selector);
    return 0;
}

// Waits, yielding, for a condition another thread brings about that
// signals nothing (a call registered or refused inside the callback);
// false after a bound that only stops a hang.
bool spinUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A delete has begun on the instance: the calls made from now on are
// refused (an information query here, which takes no lock).
bool deleteHasBegun(PluginCore* instance) {
    InfoQueryRecord query{};
    return PluginCoreCallback(PluginCore::kApiVersion, 37, 0, instance, &query) == HostCallbackNoInstance;
}

class PluginCoreCallbackInstanceThread : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        std::lock_guard<std::mutex> lock(threadLog().mutex);
        threadLog().entries.clear();
    }

    void TearDown() override {
        HostCallbackDispatcher::setHandOffTimeoutMs(HostCallbackDispatcher::kDefaultHandOffTimeoutMs);
        wrapperHook() = nullptr;
        g_modalInputDone = nullptr;
        PluginFixture::TearDown();
    }

    void createHere(std::int32_t format = kHostWindowFormat) { create(44100.0f, kStereo, false, format); }

    // The instance with its editor open, made on a thread that has ended by
    // the time this returns.
    void createWithEditorOnAnEndedThread() {
        std::thread maker([&] {
            createHere();
            EditorRecord open = editorRecord(0);
            EXPECT_EQ(call(28, 1, &open), HostCallbackOk);
        });
        maker.join();
    }

    // The state's four operations from this thread: every answer and
    // whether each sub-operation succeeded, and whether the restored state
    // compares equal.
    static std::vector<std::string> stateRoundTrip(PluginCore* instance) {
        std::vector<std::string> outcome;
        const auto note = [&](const char* what, std::int32_t code, const StateRecord& record) {
            outcome.push_back(std::string(what) + " " + std::to_string(code) +
                              (record.failed ? " failed" : ""));
        };
        StateRecord size{};
        note("size", PluginCoreCallback(PluginCore::kApiVersion, 31, 1, instance, &size), size);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(size.size, 1)));
        StateRecord save{};
        save.operation = 2;
        save.size = size.size;
        save.bytes = bytes.data();
        note("save", PluginCoreCallback(PluginCore::kApiVersion, 31, 1, instance, &save), save);
        StateRecord restore = save;
        restore.operation = 3;
        restore.version = 1;
        note("restore", PluginCoreCallback(PluginCore::kApiVersion, 31, 1, instance, &restore), restore);
        StateRecord compare = save;
        compare.operation = 4;
        note("compare", PluginCoreCallback(PluginCore::kApiVersion, 31, 1, instance, &compare), compare);
        outcome.push_back(compare.equal ? "equal" : "different");
        return outcome;
    }

    static std::vector<std::string> stateRoundTripAnswered() {
        return {"size 0", "save 0", "restore 0", "compare 0", "equal"};
    }

    // Selector 1 with a wrapper that runs wrapperHook.
    void createWithHookedWrapper(std::int32_t format = kHostWindowFormat) {
        auto record = std::make_unique<CreateRecord>();
        std::memset(record.get(), 0, sizeof(CreateRecord));
        record->callback = &hookedWrapper;
        record->key.format = format;
        record->instanceOut = &m_instance;
        record->sampleRate = 44100.0f;
        record->channelConfiguration = kStereo;
        ASSERT_EQ(call(1, 0, record.get()), HostCallbackOk);
        m_plugin = dynamic_cast<Plugin*>(m_instance);
        ASSERT_NE(m_plugin, nullptr);
    }

    // Runs `calls` on a thread of their own while this thread, the
    // instance's, runs its loop; returns once they are done.
    void fromAnotherThread(const std::function<void()>& calls) {
        const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
        std::atomic<bool> done{false};
        std::thread other([&] {
            calls();
            done = true;
            loop->wake();
        });
        EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return done.load(); }))
            << "the other thread's calls did not end";
        other.join();
    }

    std::int32_t callOn(PluginCore* instance, std::uint32_t selector, std::uint32_t context, void* args) {
        return PluginCoreCallback(PluginCore::kApiVersion, selector, context, instance, args);
    }

    static EditorRecord editorRecord(std::int32_t operation) {
        EditorRecord record{};
        record.operation = operation;
        record.x = 10;
        record.y = 20;
        return record;
    }
};

// The editor opened from one thread and closed from another (the host's
// mistake): both run on the instance's thread, so its window goes where it
// was made.
TEST_F(PluginCoreCallbackInstanceThread, EditorSelectorsFromAnotherThreadRunOnTheInstancesThread) {
    createHere();
    PluginCore* instance = m_instance;
    std::vector<std::int32_t> codes;
    fromAnotherThread([&] {
        EditorRecord open = editorRecord(0);
        codes.push_back(callOn(instance, 28, 1, &open));
        KeyEventRecord key{};
        codes.push_back(callOn(instance, 29, 1, &key));
        MouseEventRecord mouse{};
        codes.push_back(callOn(instance, 30, 1, &mouse));
        const std::string text = "help";
        CustomDataRecord console{CustomDataRecord::kEditorTextCode, static_cast<std::int32_t>(text.size()),
                                 reinterpret_cast<const std::uint8_t*>(text.data())};
        codes.push_back(callOn(instance, 40, 0, &console));
        EditorRecord close = editorRecord(1);
        codes.push_back(callOn(instance, 28, 1, &close));
        codes.push_back(callOn(instance, 28, 1, &open));
    });
    EXPECT_EQ(codes, std::vector<std::int32_t>(6, HostCallbackOk));
    EXPECT_NE(m_plugin->editor(), nullptr);
    // Closed here, by deleting the instance, the editor made above.
    destroy();
    EXPECT_EQ(threadLog().count("editor made"), 2u);
    EXPECT_EQ(threadLog().count("editor closed"), 2u);
    EXPECT_EQ(threadLog().count("editor key"), 1u);
    EXPECT_EQ(threadLog().count("editor mouse"), 1u);
    EXPECT_EQ(threadLog().count("editor console"), 1u);
    EXPECT_EQ(threadLog().elsewhere(std::this_thread::get_id()), std::vector<std::string>());
}

// The state runs on the thread that asks for it; the open editor hears of
// the restore on its own thread. The delete runs on the instance's thread.
TEST_F(PluginCoreCallbackInstanceThread, StateFromAnotherThreadRunsThereAndDeleteOnTheInstancesThread) {
    createHere();
    EditorRecord open = editorRecord(0);
    ASSERT_EQ(call(28, 1, &open), HostCallbackOk);
    PluginCore* instance = m_instance;
    std::vector<std::string> state;
    fromAnotherThread([&] { state = stateRoundTrip(instance); });
    EXPECT_EQ(state, stateRoundTripAnswered());
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [] { return threadLog().count("editor restore") == 1; }))
        << "the editor did not hear of the restore";
    std::vector<std::int32_t> codes;
    fromAnotherThread([&] { codes.push_back(callOn(instance, 7, 0, nullptr)); });
    m_instance = nullptr;
    m_plugin = nullptr;
    EXPECT_EQ(codes, std::vector<std::int32_t>(1, HostCallbackOk));
    EXPECT_EQ(threadLog().count("editor restore"), 1u);
    EXPECT_EQ(threadLog().count("editor closed"), 1u);
    EXPECT_EQ(threadLog().elsewhere(std::this_thread::get_id()), std::vector<std::string>());
    EXPECT_NE(std::find(events().begin(), events().end(), "transform destroyed"), events().end());
}

// The instance's thread does not run its loop within the bound (0 here, so
// nothing waits): every editor call is refused with the table's failure
// code, and the instance stays whole for its own thread.
TEST_F(PluginCoreCallbackInstanceThread, CallsTheInstancesThreadDoesNotTakeAreRefused) {
    createHere();
    PluginCore* instance = m_instance;
    HostCallbackDispatcher::setHandOffTimeoutMs(0);
    std::vector<std::int32_t> codes;
    std::string output;
    std::thread other([&] {
        testing::internal::CaptureStderr();
        EditorRecord open = editorRecord(0);
        codes.push_back(callOn(instance, 28, 1, &open));
        EditorRecord close = editorRecord(1);
        codes.push_back(callOn(instance, 28, 1, &close));
        // Without an editor nothing is under the point: answered at once,
        // on this thread, with the field written.
        ParameterAtPointRecord point{};
        point.found = 1;
        codes.push_back(callOn(instance, 16, 1, &point));
        codes.push_back(point.found);
        // The calls that run anywhere still do.
        Int32Record count{};
        codes.push_back(callOn(instance, 8, 1, &count));
        output = testing::internal::GetCapturedStderr();
    });
    other.join();
    EXPECT_EQ(codes, (std::vector<std::int32_t>{HostCallbackNoEditor, HostCallbackOutOfRange, HostCallbackOk,
                                                0, HostCallbackOk}));
    // Each call of the user-interface context is first reported as made on
    // the wrong thread; the parameter query may come from any thread.
    EXPECT_EQ(output,
              "PluginCoreCallback: selector 28 called on a thread other than the instance's user-interface "
              "thread\n"
              "PluginCoreCallback: selector 28 refused: the instance's user-interface thread did not take "
              "the call\n"
              "PluginCoreCallback: selector 28 called on a thread other than the instance's user-interface "
              "thread\n"
              "PluginCoreCallback: selector 28 refused: the instance's user-interface thread did not take "
              "the call\n");
    EXPECT_EQ(threadLog().count("editor made"), 0u);
    // Nothing of it ran on the other thread: the instance is whole here.
    EditorRecord open = editorRecord(0);
    EXPECT_EQ(call(28, 1, &open), HostCallbackOk);
    destroy();
    EXPECT_EQ(threadLog().elsewhere(std::this_thread::get_id()), std::vector<std::string>());
}

// The thread that made the instance and its editor has ended: nothing can
// run there any more, so a delete runs on the caller, and the window's
// teardown does not throw on the wrong thread.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteWhoseInstanceThreadHasEndedRunsOnTheCaller) {
    createWithEditorOnAnEndedThread();
    ASSERT_NE(m_instance, nullptr);
    destroy();
    EXPECT_EQ(threadLog().count("editor closed"), 1u);
}

// A host that creates its instances on a loader thread that then ends: the
// next thread that calls on the user-interface side adopts the instance.
// The editor the ended thread had open goes; this thread opens one of its
// own, sends it events and closes it, and the instance's timer ticks here.
TEST_F(PluginCoreCallbackInstanceThread, AnInstanceWhoseThreadHasEndedIsAdoptedByTheNextInterfaceCall) {
    config().timerPeriod = 10;
    createWithEditorOnAnEndedThread();
    ASSERT_NE(m_instance, nullptr);
    ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
    EditorRecord open = editorRecord(0);
    EXPECT_EQ(call(28, 1, &open), HostCallbackOk);
    EXPECT_EQ(threadLog().count("editor closed"), 1u) << "the ended thread's editor stayed";
    KeyEventRecord key{};
    EXPECT_EQ(call(29, 1, &key), HostCallbackOk);
    const auto ticked = [] {
        return std::count_if(wrapperCalls().begin(), wrapperCalls().end(), [](const WrapperCall& made) {
            return made.selector == WrapperUserInterfaceBegin;
        });
    };
    const auto before = ticked();
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return ticked() > before; }))
        << "the instance's timer did not tick on the adopting thread";
    EditorRecord close = editorRecord(1);
    EXPECT_EQ(call(28, 1, &close), HostCallbackOk);
    destroy();
    EXPECT_EQ(threadLog().count("editor made"), 2u);
    EXPECT_EQ(threadLog().count("editor closed"), 2u);
    EXPECT_EQ(threadLog().count("editor key"), 1u);
    // Only the ended thread's editor was made elsewhere.
    EXPECT_EQ(threadLog().elsewhere(std::this_thread::get_id()), std::vector<std::string>{"editor made"});
}

// Hosts save the state from background threads (autosave), whether the
// instance's thread has ended or is busy outside the plug-in: it runs on
// the calling thread, every time.
TEST_F(PluginCoreCallbackInstanceThread, TheStateWorksFromAnyThread) {
    HostCallbackDispatcher::setHandOffTimeoutMs(0);
    const struct {
        const char* creatingThread;
        bool ends;
    } cases[] = {{"ended", true}, {"runs no loop", false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string("creating thread ") + each.creatingThread);
        if (each.ends) {
            std::thread maker([&] { createHere(); });
            maker.join();
        } else {
            createHere();
        }
        ASSERT_NE(m_instance, nullptr);
        PluginCore* instance = m_instance;
        for (int round = 0; round < 2; ++round) {
            std::vector<std::string> outcome;
            std::thread saver([&] { outcome = stateRoundTrip(instance); });
            saver.join();
            EXPECT_EQ(outcome, stateRoundTripAnswered()) << "round " << round;
        }
        destroy();
    }
}

// The host deletes the instance from another thread while the instance's
// thread, alive, runs no loop (0 ms bound here): the delete runs on the
// calling thread and answers 0; the editor goes with it; and when the
// instance's thread runs its loop again, nothing of the instance runs or
// calls the wrapper.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteTheInstancesThreadDoesNotTakeRunsOnTheCaller) {
    config().timerPeriod = 10;
    HostCallbackDispatcher::setHandOffTimeoutMs(0);
    createHere();
    ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
    EditorRecord open = editorRecord(0);
    ASSERT_EQ(call(28, 1, &open), HostCallbackOk);
    PluginCore* instance = m_instance;
    std::int32_t code = -1;
    std::thread other([&] { code = callOn(instance, 7, 0, nullptr); });
    other.join();
    m_instance = nullptr;
    m_plugin = nullptr;
    EXPECT_EQ(code, HostCallbackOk);
    EXPECT_NE(std::find(events().begin(), events().end(), "transform destroyed"), events().end());
    EXPECT_EQ(threadLog().count("editor closed"), 1u);
    const std::size_t callsAtDelete = wrapperCalls().size();
    // Ten periods of the instance's timer on this thread's loop.
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    int ticks = 0;
    const Platform::RunLoop::TimerId timer = loop->addTimer(10, [&] { ++ticks; });
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return ticks >= 10; }))
        << "this thread's own timer did not tick";
    loop->removeTimer(timer);
    EXPECT_EQ(wrapperCalls().size(), callsAtDelete) << "the deleted instance called the wrapper";
}

// How the instance's own code comes to run a modal loop on its thread: a
// host call into it (a key the editor answers with a message box), or its
// user-interface code, under its code token (a window's message opening
// the text entry).
enum class ModalLoopRunBy { HostCall, UserInterfaceCode };

// A delete from another thread that the instance's thread takes inside a
// modal loop of the instance's own code ends that loop first, and deletes
// the instance once that code has returned; the calling thread waits until
// then.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteDuringAModalLoopOfItsInstanceEndsTheLoopFirst) {
    for (const ModalLoopRunBy runBy : {ModalLoopRunBy::HostCall, ModalLoopRunBy::UserInterfaceCode}) {
        SCOPED_TRACE(runBy == ModalLoopRunBy::HostCall ? "a host call" : "user-interface code");
        {
            std::lock_guard<std::mutex> lock(threadLog().mutex);
            threadLog().entries.clear();
        }
        g_modalEditorGone = false;
        Flag begun;
        g_modalLoopBegun = &begun;
        createHere(kModalEditorFormat);
        EditorRecord open = editorRecord(0);
        ASSERT_EQ(call(28, 1, &open), HostCallbackOk);
        PluginCore* instance = m_instance;
        Plugin* plugin = m_plugin;
        const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
        std::atomic<bool> returned{false};
        std::int32_t code = -1;
        std::thread other([&] {
            if (begun.wait())
                code = callOn(instance, 7, 0, nullptr);
            threadLog().add("delete returned");
            returned = true;
            loop->wake();
        });
        Platform::RunLoop::TargetId target = 0;
        if (runBy == ModalLoopRunBy::HostCall) {
            KeyEventRecord key{};
            EXPECT_EQ(call(29, 1, &key), HostCallbackOk);
        } else {
            const std::shared_ptr<PluginUICodeToken> token = plugin->uiCodeToken();
            target = loop->addTarget([token, plugin](std::uint32_t, std::uintptr_t, std::intptr_t) {
                const UI::LockBracket bracket(token, UI::LockBracket::Wait::Block);
                runModalLoopAsTheInstanceDoes(*plugin);
            });
            loop->post(target, 1);
        }
        EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return returned.load(); }))
            << "the delete did not return";
        other.join();
        loop->removeTarget(target);
        m_instance = nullptr;
        m_plugin = nullptr;
        g_modalLoopBegun = nullptr;
        EXPECT_EQ(code, HostCallbackOk);
        std::vector<std::string> order;
        {
            std::lock_guard<std::mutex> lock(threadLog().mutex);
            for (const auto& entry : threadLog().entries)
                order.push_back(entry.first);
        }
        EXPECT_EQ(order,
                  (std::vector<std::string>{"modal loop begins", "modal loop ended", "instance code returned",
                                            "editor closed", "delete returned"}));
    }
}

// A wrapper that calls in again, from inside a re-setup on another thread
// (which holds the instance's locks), to open the editor: waiting for the
// instance's thread, which would wait for those locks, would never end, so
// the call is refused at once.
TEST_F(PluginCoreCallbackInstanceThread, ACallFromInsideAnotherCallOffTheInstancesThreadIsRefusedAtOnce) {
    createWithHookedWrapper();
    PluginCore* instance = m_instance;
    // The re-setup's new element reports none: the latency changes.
    recorder().latency = 64;
    Int32Record flushed{};
    ASSERT_EQ(call(19, 1, &flushed), HostCallbackOk);
    ASSERT_EQ(flushed.value, 64);

    std::vector<std::int32_t> nested;
    std::string output;
    wrapperHook() = [&](std::int32_t selector) {
        if (selector != WrapperLatency)
            return;
        EditorRecord open = editorRecord(0);
        nested.push_back(callOn(instance, 28, 1, &open));
    };
    std::int32_t resetup = -1;
    fromAnotherThread([&] {
        testing::internal::CaptureStderr();
        SampleRateRecord rate{48000.0f, kStereo};
        resetup = callOn(instance, 17, 1, &rate);
        output = testing::internal::GetCapturedStderr();
    });
    wrapperHook() = nullptr;
    EXPECT_EQ(resetup, HostCallbackOk);
    ASSERT_FALSE(nested.empty()) << "the re-setup reported no latency";
    EXPECT_EQ(nested, std::vector<std::int32_t>(nested.size(), HostCallbackNoEditor));
    EXPECT_NE(output.find("PluginCoreCallback: selector 28 refused: called from inside another call, off the "
                          "instance's user-interface thread\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(threadLog().count("editor made"), 0u);
}

// Re-set up and delete from another thread while the instance's thread runs
// its loop, with the editor open there: the editor is never closed or
// reopened elsewhere.
TEST_F(PluginCoreCallbackInstanceThread, AResetupFromAnotherThreadLeavesTheEditorOnItsThread) {
    createHere();
    ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
    EditorRecord open = editorRecord(0);
    ASSERT_EQ(call(28, 1, &open), HostCallbackOk);
    PluginCore* instance = m_instance;
    std::vector<std::int32_t> codes;
    fromAnotherThread([&] {
        SampleRateRecord rate{48000.0f, kStereo};
        codes.push_back(callOn(instance, 17, 1, &rate));
    });
    // The timer reopens the editor on this thread.
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [] { return threadLog().count("editor made") == 2; }))
        << "the editor was not reopened";
    fromAnotherThread([&] { codes.push_back(callOn(instance, 7, 0, nullptr)); });
    m_instance = nullptr;
    m_plugin = nullptr;
    EXPECT_EQ(codes, (std::vector<std::int32_t>{HostCallbackOk, HostCallbackOk}));
    EXPECT_EQ(threadLog().count("editor closed"), 2u);
    EXPECT_EQ(threadLog().elsewhere(std::this_thread::get_id()), std::vector<std::string>());
}

// Calls of other threads in flight on the instance when the host deletes it
// (the host's fault, but never a crash): each waits here on the lock of its
// context, which this thread holds, when the delete begins; the delete
// waits for them to end before it takes the instance apart.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteWaitsForTheCallsInFlightOnOtherThreads) {
    HostCallbackDispatcher::setHandOffTimeoutMs(60000);
    const struct {
        const char* name;
        std::uint32_t selector;
        std::uint32_t context;
    } cases[] = {{"a block", 22, 0}, {"the state's size", 31, 1}, {"a parameter", 15, 1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        createHere();
        ASSERT_EQ(call(5, 0, nullptr), HostCallbackOk);
        PluginCore* instance = m_instance;
        StereoBuffers buffers(64);
        ProcessRecord block{};
        block.frames = 64;
        block.channels = buffers.pointers;
        StateRecord size{};
        ParameterValueRecord parameter{0, 0.5f};
        void* records[] = {&block, &size, &parameter};
        void* record = records[&each - cases];

        Atomic::CriticalSection& lock = m_plugin->threadController().get(each.context);
        lock.lock();
        std::int32_t callCode = -1;
        std::thread caller([&] {
            callCode = callOn(instance, each.selector, each.context, record);
        });
        ASSERT_TRUE(spinUntil([&] { return InstanceCalls::callsInFlight(instance) == 1; }))
            << "the call did not begin";
        std::atomic<bool> deleted{false};
        std::int32_t deleteCode = -1;
        const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
        std::thread deleter([&] {
            deleteCode = callOn(instance, 7, 0, nullptr);
            deleted = true;
            loop->wake();
        });
        // Asked from a thread of its own: on this one, the instance's, the
        // probe would take the run loop's work lock while this thread holds
        // the instance's lock, the other way round from every call here.
        bool begun = false;
        std::thread probe([&] { begun = spinUntil([&] { return deleteHasBegun(instance); }); });
        probe.join();
        EXPECT_TRUE(begun) << "the delete did not begin";
        // The call is still held on the lock, so the delete must still be
        // waiting: one that did not wait would return before the call or
        // take the instance apart under it (which AddressSanitizer sees).
        EXPECT_FALSE(deleted.load()) << "the delete returned while the call was in flight";
        lock.unlock();
        EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return deleted.load(); }))
            << "the delete did not return";
        caller.join();
        deleter.join();
        m_instance = nullptr;
        m_plugin = nullptr;
        EXPECT_EQ(callCode, HostCallbackOk);
        EXPECT_EQ(deleteCode, HostCallbackOk);
        EXPECT_NE(std::find(events().begin(), events().end(), "transform destroyed"), events().end());
    }
}

// The bound of a delete from another thread counts from its start, for the
// hand-off and the wait for other threads' calls together: the instance's
// thread takes the delete only late in the bound (it runs no loop before),
// and another thread's call stays in flight until half a bound after the
// bound's end. The delete answers while that call is still held, leaving
// the instance to it, rather than waiting a whole bound more from the
// moment the instance's thread took it.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteAnswersWithinItsBoundFromItsStart) {
    constexpr std::uint32_t kBoundMs = 2000;
    HostCallbackDispatcher::setHandOffTimeoutMs(kBoundMs);
    createHere();
    ASSERT_EQ(call(5, 0, nullptr), HostCallbackOk);
    PluginCore* instance = m_instance;

    // The other thread's block waits on the processing lock, which a third
    // thread holds until released.
    Atomic::CriticalSection& lock = m_plugin->threadController().get(0);
    Flag locked;
    Flag release;
    std::atomic<bool> released{false};
    std::thread holder([&] {
        lock.lock();
        locked.raise();
        release.wait();
        lock.unlock();
    });
    ASSERT_TRUE(locked.wait());
    StereoBuffers buffers(64);
    ProcessRecord block{};
    block.frames = 64;
    block.channels = buffers.pointers;
    std::thread caller([&] { callOn(instance, 22, 0, &block); });
    ASSERT_TRUE(spinUntil([&] { return InstanceCalls::callsInFlight(instance) == 1; }))
        << "the call did not begin";

    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    std::atomic<bool> deleted{false};
    std::atomic<bool> answeredWhileTheCallWasHeld{false};
    std::int32_t deleteCode = -1;
    std::thread deleter([&] {
        deleteCode = callOn(instance, 7, 0, nullptr);
        answeredWhileTheCallWasHeld = !released.load();
        deleted = true;
        loop->wake();
    });
    std::thread releaser([&] {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(kBoundMs * 3 / 2));
        released = true;
        release.raise();
    });
    std::this_thread::sleep_until(start + std::chrono::milliseconds(kBoundMs * 9 / 10));
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return deleted.load(); }))
        << "the delete did not return";
    deleter.join();
    releaser.join();
    caller.join();
    holder.join();
    m_instance = nullptr;
    m_plugin = nullptr;
    EXPECT_EQ(deleteCode, HostCallbackOk);
    EXPECT_TRUE(answeredWhileTheCallWasHeld.load()) << "the delete waited past its bound from its start";
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [] {
        return std::find(events().begin(), events().end(), "transform destroyed") != events().end();
    })) << "the call in flight did not take the instance apart once it returned";
}

// A call handed to the instance's thread waits there while that thread
// runs no loop; a delete from a third thread withdraws it (its caller gets
// an error at once), and once the thread runs its loop the delete runs
// there and the withdrawn call never does.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteWithdrawsTheCallsQueuedForTheInstancesThread) {
    // Beyond the wait below: the call's answer comes from the delete, not
    // from the bound.
    HostCallbackDispatcher::setHandOffTimeoutMs(120000);
    createHere();
    PluginCore* instance = m_instance;
    EditorRecord open = editorRecord(0);
    Flag returned;
    std::int32_t queuedCode = -1;
    std::thread caller([&] {
        queuedCode = callOn(instance, 28, 1, &open);
        returned.raise();
    });
    ASSERT_TRUE(spinUntil([&] { return InstanceCalls::callsInFlight(instance) == 1; }))
        << "the call did not begin";
    std::atomic<bool> deleted{false};
    std::int32_t deleteCode = -1;
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    std::thread deleter([&] {
        deleteCode = callOn(instance, 7, 0, nullptr);
        deleted = true;
        loop->wake();
    });
    // This thread runs no loop until the queued call has its answer.
    EXPECT_TRUE(returned.wait()) << "the queued call was not withdrawn";
    caller.join();
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return deleted.load(); }))
        << "the delete did not return";
    deleter.join();
    m_instance = nullptr;
    m_plugin = nullptr;
    EXPECT_EQ(queuedCode, HostCallbackNoInstance);
    EXPECT_EQ(deleteCode, HostCallbackOk);
    EXPECT_EQ(threadLog().count("editor made"), 0u);
    EXPECT_NE(std::find(events().begin(), events().end(), "transform destroyed"), events().end());
}

// The host's lock-order trap: the instance's timer tick calls into the
// wrapper (user-interface code begins), which waits for a lock of the
// host's that another thread holds while it deletes the instance. The
// delete returns within its bound; the instance is taken apart on its
// thread once the tick is over, and nothing of it calls the wrapper after
// the delete returned.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteWhileTheInstancesThreadWaitsInTheWrapperReturns) {
    config().timerPeriod = 10;
    HostCallbackDispatcher::setHandOffTimeoutMs(100);
    createWithHookedWrapper(kTestFormat);
    ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
    PluginCore* instance = m_instance;

    // The host's lock, held by the deleting thread: taken and given back
    // through a condition, so that the wait for it has a bound.
    std::mutex hostMutex;
    std::condition_variable hostLockFreed;
    bool hostLockHeld = true;
    Flag inWrapper;
    std::atomic<bool> trapped{false};
    std::atomic<bool> hostLockTimedOut{false};
    std::atomic<bool> deleteReturned{false};
    std::atomic<int> callsAfterDelete{0};
    wrapperHook() = [&](std::int32_t selector) {
        if (deleteReturned)
            ++callsAfterDelete;
        if (selector != WrapperUserInterfaceBegin || trapped.exchange(true))
            return;
        inWrapper.raise();
        std::unique_lock<std::mutex> lock(hostMutex);
        if (!hostLockFreed.wait_for(lock, std::chrono::seconds(60), [&] { return !hostLockHeld; }))
            hostLockTimedOut = true;
    };
    std::int32_t deleteCode = -1;
    std::atomic<bool> done{false};
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    std::thread deleter([&] {
        if (inWrapper.wait())
            deleteCode = callOn(instance, 7, 0, nullptr);
        deleteReturned = true;
        {
            std::lock_guard<std::mutex> lock(hostMutex);
            hostLockHeld = false;
        }
        hostLockFreed.notify_all();
        done = true;
    });
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return done.load(); }))
        << "the delete did not return";
    deleter.join();
    m_instance = nullptr;
    m_plugin = nullptr;
    EXPECT_FALSE(hostLockTimedOut.load()) << "the delete returned only once the host gave up its lock";
    EXPECT_EQ(deleteCode, HostCallbackOk);
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [] {
        return std::find(events().begin(), events().end(), "transform destroyed") != events().end();
    })) << "the instance was not taken apart once its tick was over";
    EXPECT_EQ(callsAfterDelete.load(), 0) << "the deleted instance called the wrapper";
}

// The host deletes the instance inside the "user-interface begin" or "end"
// that the instance's own timer makes: on the instance's thread, or from
// another thread while the host runs the loop inside that call-out. The
// delete answers 0 at once; the instance goes once the call-out has
// returned, and calls the wrapper no more. The loop the host runs there may
// tick the timer again first: that inner tick's own "begin" and "end" leave
// the outer call-out still on the stack.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteInsideTheTimersCallOutWaitsUntilItHasReturned) {
    struct Case {
        std::int32_t selector;
        bool fromAnotherThread;
        bool innerTickFirst;
    };
    const Case cases[] = {{WrapperUserInterfaceBegin, false, false},
                          {WrapperUserInterfaceEnd, false, false},
                          {WrapperUserInterfaceBegin, true, false},
                          {WrapperUserInterfaceEnd, true, false},
                          {WrapperUserInterfaceEnd, false, true},
                          {WrapperUserInterfaceEnd, true, true}};
    config().timerPeriod = 10;
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    for (const Case& c : cases) {
        SCOPED_TRACE("wrapper call " + std::to_string(c.selector) +
                     (c.fromAnotherThread ? ", delete from another thread" : ", delete on its thread") +
                     (c.innerTickFirst ? ", after an inner tick" : ""));
        events().clear();
        createWithHookedWrapper(kTestFormat);
        ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
        PluginCore* instance = m_instance;
        std::atomic<bool> deleted{false};
        std::atomic<bool> outerCallOut{false};
        std::atomic<int> innerEnds{0};
        std::atomic<std::int32_t> deleteCode{-1};
        std::atomic<int> callsAfterDelete{0};
        wrapperHook() = [&](std::int32_t selector) {
            if (deleted) {
                ++callsAfterDelete;
                return;
            }
            if (outerCallOut) {
                // The inner tick's calls, before the delete.
                if (selector == WrapperUserInterfaceEnd)
                    ++innerEnds;
                return;
            }
            if (selector != c.selector)
                return;
            outerCallOut = true;
            if (c.innerTickFirst) {
                EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return innerEnds.load() > 0; }))
                    << "the timer did not tick inside the call-out";
            }
            // Calls the wrapper hears before the delete has returned (the
            // timer's, while the loop below waits for the other thread) are
            // the instance's still.
            if (!c.fromAnotherThread) {
                deleteCode = callOn(instance, 7, 0, nullptr);
                deleted = true;
                return;
            }
            // The host runs the loop here until the other thread's delete
            // has returned.
            std::atomic<bool> returned{false};
            std::thread deleter([&] {
                deleteCode = callOn(instance, 7, 0, nullptr);
                deleted = true;
                returned = true;
                loop->wake();
            });
            EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return returned.load(); }))
                << "the delete from another thread did not return while the call-out ran the loop";
            deleter.join();
        };
        EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] {
            return std::find(events().begin(), events().end(), "transform destroyed") != events().end();
        })) << "the instance was not taken apart once the call-out had returned";
        wrapperHook() = nullptr;
        m_instance = nullptr;
        m_plugin = nullptr;
        EXPECT_EQ(deleteCode.load(), HostCallbackOk);
        EXPECT_EQ(callsAfterDelete.load(), 0) << "the deleted instance called the wrapper";
    }
}

// A delete answers 0 and leaves the rest to the instance's thread: the
// instance's own call-out was on that thread's stack (it deleted itself
// there, or another thread deleted it while the host held it there past the
// bound), or that thread held its loop's work lock in a call on another of
// its instances. The thread then ends without running its loop again: by
// the time it has ended, the instance is taken apart all the same.
TEST_F(PluginCoreCallbackInstanceThread, ADeleteLeftToAThreadThatEndsIsFinished) {
    enum class Left { InItsOwnCallOut, FromAnotherThreadPastTheBound, WhileInACallOnAnotherInstance };
    const struct {
        const char* name;
        Left left;
    } cases[] = {{"deleted in the timer's call-out, on its thread", Left::InItsOwnCallOut},
                 {"deleted from another thread while the call-out is held", Left::FromAnotherThreadPastTheBound},
                 {"deleted from another thread while its thread is in a call on another instance",
                  Left::WhileInACallOnAnotherInstance}};
    config().timerPeriod = 10;
    HostCallbackDispatcher::setHandOffTimeoutMs(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events().clear();
        std::atomic<PluginCore*> instance{nullptr};
        std::atomic<std::int32_t> deleteCode{-1};
        std::atomic<bool> armed{false};
        std::atomic<bool> done{false};
        Flag inWrapper;
        Flag released;
        const std::int32_t heldIn =
            c.left == Left::WhileInACallOnAnotherInstance ? WrapperLatency : WrapperUserInterfaceBegin;
        wrapperHook() = [&](std::int32_t selector) {
            if (selector != heldIn || !armed.exchange(false))
                return;
            if (c.left == Left::InItsOwnCallOut) {
                deleteCode = callOn(instance, 7, 0, nullptr);
                done = true;
                return;
            }
            inWrapper.raise();
            EXPECT_TRUE(released.wait()) << "the delete did not return";
        };
        std::thread owner([&] {
            createWithHookedWrapper(kTestFormat);
            instance = m_instance;
            if (c.left == Left::WhileInACallOnAnotherInstance) {
                // The other instance's re-setup reports its new latency to
                // the wrapper, which holds it there.
                createWithHookedWrapper(kTestFormat);
                recorder().latency = 64;
                Int32Record flushed{};
                EXPECT_EQ(call(19, 1, &flushed), HostCallbackOk);
                armed = true;
                SampleRateRecord rate{48000.0f, kStereo};
                EXPECT_EQ(call(17, 1, &rate), HostCallbackOk);
                EXPECT_EQ(call(7, 0, nullptr), HostCallbackOk);
                return;
            }
            EXPECT_EQ(call(5, 1, nullptr), HostCallbackOk);
            armed = true;
            const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
            EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return done.load(); }))
                << "the timer made no call-out";
            // Ends without running its loop again.
        });
        if (c.left != Left::InItsOwnCallOut) {
            EXPECT_TRUE(inWrapper.wait()) << "the instance's thread never reached the wrapper";
            deleteCode = callOn(instance, 7, 0, nullptr);
            done = true;
            released.raise();
        }
        owner.join();
        wrapperHook() = nullptr;
        m_instance = nullptr;
        m_plugin = nullptr;
        EXPECT_EQ(deleteCode.load(), HostCallbackOk);
        EXPECT_EQ(std::count(events().begin(), events().end(), "transform destroyed"),
                  c.left == Left::WhileInACallOnAnotherInstance ? 2 : 1)
            << "the instance was left alive by its ended thread";
        EXPECT_EQ(callOn(instance, 39, 0, nullptr), HostCallbackNoInstance);
    }
}

// Inside the timer's "user-interface begin" the instance's thread makes the
// calls that take the processing lock first (flush, processing modes,
// re-setup in context 1) while another host thread makes such calls all
// along: none of these pairs is the host's fault, and neither thread waits
// for the other for good.
TEST_F(PluginCoreCallbackInstanceThread, CallsInsideTheTimersCallOutDoNotWaitForAnotherThreadsCalls) {
    struct Case {
        const char* name;
        // The other thread's call, made over and over.
        std::function<void(PluginCore*, int)> otherCall;
        // Those of the instance's thread inside the call-out.
        std::vector<std::uint32_t> ownSelectors;
    };
    const Case cases[] = {
        {"flush in context 1 on another thread",
         [](PluginCore* instance, int) {
             Int32Record flush{};
             PluginCoreCallback(PluginCore::kApiVersion, 19, 1, instance, &flush);
         },
         {19, 20, 17}},
        {"re-setup on the audio thread",
         [](PluginCore* instance, int round) {
             SampleRateRecord rate{round % 2 ? 48000.0f : 44100.0f, kStereo};
             PluginCoreCallback(PluginCore::kApiVersion, 17, 0, instance, &rate);
         },
         {19}},
    };
    config().timerPeriod = 10;
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        createWithHookedWrapper(kTestFormat);
        ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
        PluginCore* instance = m_instance;
        std::atomic<bool> stop{false};
        std::atomic<int> otherCallsBegun{0};
        std::thread other([&] {
            for (int round = 0; !stop; ++round) {
                ++otherCallsBegun;
                c.otherCall(instance, round);
            }
        });
        std::atomic<int> callOutsDone{0};
        int ownRound = 0;
        wrapperHook() = [&](std::int32_t selector) {
            if (selector != WrapperUserInterfaceBegin || callOutsDone >= 3 || !loop->isLoopThread())
                return;
            // The other thread has begun a call since this call-out began:
            // one that waits for whatever lock this thread holds now.
            const int begun = otherCallsBegun;
            EXPECT_TRUE(spinUntil([&] { return otherCallsBegun >= begun + 2; }))
                << "the other thread's calls waited for the call-out";
            for (const std::uint32_t own : c.ownSelectors) {
                Int32Record flush{};
                ProcessingModesRecord modes{};
                SampleRateRecord rate{++ownRound % 2 ? 48000.0f : 44100.0f, kStereo};
                void* record = own == 19 ? static_cast<void*>(&flush)
                               : own == 20 ? static_cast<void*>(&modes)
                                           : static_cast<void*>(&rate);
                EXPECT_EQ(callOn(instance, own, 1, record), HostCallbackOk) << "selector " << own;
            }
            ++callOutsDone;
        };
        {
            const TestSupport::HangWatch watch(std::string("calls inside the timer's call-out, ") + c.name,
                                  std::chrono::seconds(120));
            EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return callOutsDone >= 3; }))
                << "the timer made no call-outs";
            wrapperHook() = nullptr;
            stop = true;
            other.join();
        }
        destroy();
    }
}

// The parameter under a point without an editor answers at once, also while
// the instance's thread is inside the timer's call-out waiting for a lock of
// the host's that the caller holds.
TEST_F(PluginCoreCallbackInstanceThread, TheParameterUnderAPointWithoutAnEditorAnswersAtOnce) {
    config().timerPeriod = 10;
    createWithHookedWrapper(kTestFormat);
    ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
    PluginCore* instance = m_instance;
    std::mutex hostMutex;
    std::condition_variable hostLockFreed;
    bool hostLockHeld = true;
    Flag inWrapper;
    std::atomic<bool> trapped{false};
    std::atomic<bool> hostLockTimedOut{false};
    wrapperHook() = [&](std::int32_t selector) {
        if (selector != WrapperUserInterfaceBegin || trapped.exchange(true))
            return;
        inWrapper.raise();
        std::unique_lock<std::mutex> lock(hostMutex);
        if (!hostLockFreed.wait_for(lock, std::chrono::seconds(20), [&] { return !hostLockHeld; }))
            hostLockTimedOut = true;
    };
    std::int32_t code = -1;
    ParameterAtPointRecord point{};
    point.found = -1;
    std::atomic<bool> done{false};
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    std::thread host([&] {
        if (inWrapper.wait())
            code = callOn(instance, 16, 1, &point);
        {
            std::lock_guard<std::mutex> lock(hostMutex);
            hostLockHeld = false;
        }
        hostLockFreed.notify_all();
        done = true;
    });
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return done.load(); }))
        << "the parameter under a point did not answer";
    host.join();
    wrapperHook() = nullptr;
    EXPECT_FALSE(hostLockTimedOut.load()) << "it answered only once the instance's thread gave up the host's lock";
    EXPECT_EQ(code, HostCallbackOk);
    EXPECT_EQ(point.found, 0);
}

// Calls on one instance wait for nothing that another instance's
// bookkeeping holds: here another instance's delete is held part way (its
// last call's pending work being dropped), and a block and a parameter read
// on this instance still answer.
TEST_F(PluginCoreCallbackInstanceThread, CallsOnAnInstanceDoNotWaitWhileAnotherInstancesDeleteIsHeld) {
    const struct {
        const char* name;
        std::uint32_t selector;
        std::uint32_t context;
    } cases[] = {{"a block", 22, 0}, {"a parameter read", 14, 1}};
    createHere();
    ASSERT_EQ(call(5, 0, nullptr), HostCallbackOk);
    PluginCore* const instance = m_instance;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The other instance, known to the bookkeeping as selector 1 makes
        // it known, with one call in flight and the delete's end left to it.
        // A static's address, which no instance a test makes can take.
        static const int otherInstanceStorage = 0;
        const auto* other = reinterpret_cast<const PluginCore*>(&otherInstanceStorage);
        InstanceCalls::add(other);
        auto otherCall = std::make_unique<InstanceCalls::Pass>(other);
        ASSERT_TRUE(*otherCall);

        std::mutex mutex;
        std::condition_variable changed;
        bool dropping = false;
        bool released = false;
        bool answered = false;
        // What the delete left to the last call goes as the instance goes,
        // and is held there until this test lets it go.
        std::shared_ptr<int> heldWhileDropped(new int(0), [&](int* p) {
            std::unique_lock<std::mutex> lock(mutex);
            dropping = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
            delete p;
        });
        ASSERT_TRUE(InstanceCalls::leaveToLastCall(other, [keep = std::move(heldWhileDropped)] {}));
        std::thread remover([&] { InstanceCalls::remove(other); });
        bool removalBegun = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            removalBegun = changed.wait_for(lock, std::chrono::seconds(60), [&] { return dropping; });
            released = !removalBegun;
        }
        if (!removalBegun) {
            remover.join();
            ADD_FAILURE() << "the other instance's removal did not begin";
            continue;
        }

        StereoBuffers buffers(64);
        ProcessRecord block{};
        block.frames = 64;
        block.channels = buffers.pointers;
        ParameterValueRecord parameter{0, 0.0f};
        void* records[] = {&block, &parameter};
        std::int32_t code = -1;
        std::thread caller([&] {
            code = callOn(instance, each.selector, each.context, records[&each - cases]);
            std::lock_guard<std::mutex> lock(mutex);
            answered = true;
            changed.notify_all();
        });
        bool answeredInTime = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            answeredInTime = changed.wait_for(lock, std::chrono::seconds(10), [&] { return answered; });
            released = true;
            changed.notify_all();
        }
        caller.join();
        remover.join();
        otherCall.reset();
        EXPECT_TRUE(answeredInTime) << "the call waited for the other instance's removal";
        EXPECT_EQ(code, HostCallbackOk);
    }
}

// The state and the parameters run on any thread and never adopt an
// instance whose thread has ended: a host's autosave thread, which runs no
// loop, saves the state; the host's user-interface thread then opens the
// editor and it opens there.
TEST_F(PluginCoreCallbackInstanceThread, TheStateFromAThreadWithoutALoopDoesNotAdoptTheInstance) {
    HostCallbackDispatcher::setHandOffTimeoutMs(200);
    std::thread loader([&] { createHere(); });
    loader.join();
    ASSERT_NE(m_instance, nullptr);
    PluginCore* instance = m_instance;
    Flag saved;
    Flag finished;
    std::vector<std::string> state;
    std::int32_t parameterCode = -1;
    std::thread autosave([&] {
        state = stateRoundTrip(instance);
        ParameterValueRecord parameter{0, 0.25f};
        parameterCode = callOn(instance, 15, 1, &parameter);
        saved.raise();
        // Alive, running no loop, while the editor opens.
        finished.wait();
    });
    ASSERT_TRUE(saved.wait());
    EditorRecord open = editorRecord(0);
    EXPECT_EQ(call(28, 1, &open), HostCallbackOk);
    EditorRecord close = editorRecord(1);
    EXPECT_EQ(call(28, 1, &close), HostCallbackOk);
    finished.raise();
    autosave.join();
    EXPECT_EQ(state, stateRoundTripAnswered());
    EXPECT_EQ(parameterCode, HostCallbackOk);
    EXPECT_EQ(threadLog().count("editor made"), 1u);
    EXPECT_EQ(threadLog().elsewhere(std::this_thread::get_id()), std::vector<std::string>());
}

// While the instance's code runs a modal loop on its thread (a text entry
// waiting for a person), the state and the parameters from another thread
// get in and answer: the loop lets go of the user-interface lock while it
// waits.
TEST_F(PluginCoreCallbackInstanceThread, TheStateAndParametersGetInWhileAModalLoopWaitsForInput) {
    g_modalEditorGone = false;
    Flag begun;
    g_modalLoopBegun = &begun;
    createHere(kModalEditorFormat);
    EditorRecord open = editorRecord(0);
    ASSERT_EQ(call(28, 1, &open), HostCallbackOk);
    PluginCore* instance = m_instance;
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    std::atomic<bool> answered{false};
    std::atomic<bool> gaveUp{false};
    Flag answeredFlag;
    g_modalInputDone = [&] {
        return answered.load() || gaveUp.load();
    };
    std::vector<std::int32_t> codes;
    std::thread other([&] {
        if (begun.wait()) {
            StateRecord size{};
            codes.push_back(callOn(instance, 31, 1, &size));
            ParameterValueRecord parameter{0, 0.25f};
            codes.push_back(callOn(instance, 15, 1, &parameter));
        }
        answered = true;
        answeredFlag.raise();
        loop->wake();
    });
    // Stands in for the person who would close the entry: only so that a
    // call that never gets in fails the test instead of hanging it.
    std::thread watchdog([&] {
        if (!answeredFlag.wait()) {
            gaveUp = true;
            loop->wake();
        }
    });
    KeyEventRecord key{};
    EXPECT_EQ(call(29, 1, &key), HostCallbackOk);
    other.join();
    watchdog.join();
    g_modalLoopBegun = nullptr;
    EXPECT_FALSE(gaveUp.load()) << "the calls got in only when the modal loop ended";
    EXPECT_EQ(codes, (std::vector<std::int32_t>{HostCallbackOk, HostCallbackOk}));
}

} // namespace
} // namespace PluginTest
