// The built library under a wrapper whose calls come from more than one
// thread. The test's own thread is the host's user-interface thread: it
// creates the instance and runs the library's run loop through the exported
// functions, as it would all along in a host (its window-system connection
// stays until the process ends). Other threads make the calls that belong
// to that thread (the editor, its events, state, delete) and their own:
// those run on the user-interface thread while the caller waits, nothing
// thrown leaves the library, and nothing stays behind (the sanitizer build
// checks for leaks at exit).

#include "platform/DynamicLoader.h"
#include "platform/RunLoop.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "support/CommandOutput.h"
#include "support/FileText.h"
#include "support/HostCreateRecord.h"
#include "support/ScopedEnvironment.h"
#include "support/TempSettingsHome.h"
#include "support/XDisplayRequired.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::commandOutput;

constexpr std::int32_t kApi = 1079;
constexpr char kWindowTitle[] = "De 6 Redariz HostWindow";

using GetFd = int (*)();
using RunDue = int (*)();

std::int32_t ignoreWrapperCall(std::int32_t, std::int32_t, std::int32_t, void*, void*) {
    return 0;
}

// Points the per-user data and cache folders at the temporary home too, and
// presents the editor by the image copy: the software OpenGL of the test
// display keeps allocations in its driver, which it unloads with the last
// display as the process ends, where the leak checker would count them.
// Puts everything back.
ScopedEnvironment* suiteEnvironment(const std::filesystem::path& root) {
    return new ScopedEnvironment{{"XDG_DATA_HOME", (root / "data").c_str()},
                                 {"XDG_CACHE_HOME", (root / "cache").c_str()},
                                 {"KV_PRESENT_WITHOUT_GL", "1"}};
}

class PluginLibraryThreads : public ::testing::Test {
protected:
    // One home for the suite: the library's settings and data folders may be
    // read once per process.
    static void SetUpTestSuite() {
        home = new TempSettingsHome;
        environment = suiteEnvironment(home->root());
        handle = Platform::openLibrary(KV_PLUGIN_LIBRARY);
    }
    static void TearDownTestSuite() {
        Platform::closeLibrary(handle);
        delete environment;
        delete home;
    }

    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        ASSERT_NE(handle, nullptr) << "cannot load " << KV_PLUGIN_LIBRARY;
        callback = reinterpret_cast<PluginCoreCallbackFunction>(
            Platform::librarySymbol(handle, "PluginCoreCallback"));
        getFd = reinterpret_cast<GetFd>(Platform::librarySymbol(handle, "KvRunLoopGetFd"));
        runDue = reinterpret_cast<RunDue>(Platform::librarySymbol(handle, "KvRunLoopRunDue"));
        ASSERT_TRUE(callback && getFd && runDue);
    }

    // Selector 1 on the calling thread, which becomes the instance's
    // user-interface thread.
    PluginCore* create() const {
        PluginCore* instance = nullptr;
        const auto record = TestSupport::hostCreateRecord(&instance, 11, 48000.0f, 1);
        record->callback = &ignoreWrapperCall;
        std::strcpy(record->key.name, "De6Redariz");
        EXPECT_EQ(callback(kApi, 1, 1, nullptr, record.get()), HostCallbackOk);
        return instance;
    }

    // Selector 28/0 as a top-level window at (x, y).
    std::int32_t openEditor(PluginCore* instance, std::int32_t x, std::int32_t y) const {
        EditorRecord record{};
        record.operation = 0;
        record.x = x;
        record.y = y;
        return callback(kApi, 28, 1, instance, &record);
    }

    std::int32_t editorOperation(PluginCore* instance, std::int32_t operation, EditorRecord& record) const {
        record.operation = operation;
        return callback(kApi, 28, 1, instance, &record);
    }

    // The X windows the editor shows, by their title.
    static int editorWindowsOnScreen() {
        return TestSupport::occurrences(commandOutput("xwininfo -root -tree"), kWindowTitle);
    }

    // Runs the library's run loop on this thread, as a wrapper maps it onto
    // its host's loop, until done() holds; false at a deadline that only
    // bounds a hang.
    bool runHostLoopUntil(const std::function<bool()>& done) const {
        const int fd = getFd();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        int timeout = runDue();
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Short, so that the other threads' end is seen soon: they cannot
            // wake this loop.
            Platform::waitReadable(fd, timeout < 0 || timeout > 20 ? 20 : timeout);
            timeout = runDue();
        }
        return true;
    }

    // Runs `calls` on a thread of their own while this thread runs the loop.
    void fromAnotherThread(const std::function<void()>& calls) const {
        std::atomic<bool> done{false};
        std::thread other([&] {
            calls();
            done = true;
        });
        EXPECT_TRUE(runHostLoopUntil([&] { return done.load(); })) << "the other thread's calls did not end";
        other.join();
    }

    // True once the server shows none; the loop runs meanwhile, as the
    // requests that destroyed them may still wait to be sent.
    bool editorWindowsGone() const {
        return runHostLoopUntil([] { return editorWindowsOnScreen() == 0; });
    }

    static inline TempSettingsHome* home = nullptr;
    static inline ScopedEnvironment* environment = nullptr;
    static inline void* handle = nullptr;
    PluginCoreCallbackFunction callback = nullptr;
    GetFd getFd = nullptr;
    RunDue runDue = nullptr;
};

// The host's other threads open and close the editor, send it events and
// messages, move and size it at the ends of the int range, save and restore
// the state and change the sample rate, in an order of their own, while the
// user-interface thread runs the loop; then another deletes the instance.
// Every answer is one the selector table allows, and the editor's windows
// are gone once the instance is.
TEST_F(PluginLibraryThreads, EditorStateAndDeleteFromOtherThreadsRunOnTheInterfaceThread) {
    PluginCore* instance = create();
    ASSERT_NE(instance, nullptr);

    constexpr int kWorkers = 3;
    constexpr int kCallsEach = 24;
    const std::int32_t limits[] = {INT_MIN, -1, 0, 100, INT_MAX};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    const auto expectOneOf = [&](const char* what, std::int32_t code, std::set<std::int32_t> allowed) {
        if (allowed.count(code) == 0) {
            std::lock_guard<std::mutex> lock(failuresMutex);
            failures.push_back(std::string(what) + " answered " + std::to_string(code));
        }
    };

    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&, worker] {
            struct Finished {
                std::atomic<int>& count;
                ~Finished() { ++count; }
            } finishing{finished};
            std::mt19937 random(static_cast<unsigned>(1234 + worker));
            const auto limit = [&] {
                return limits[random() % std::size(limits)];
            };
            std::vector<std::uint8_t> state;
            for (int i = 0; i < kCallsEach; ++i) {
                EditorRecord editor{};
                switch (random() % 9) {
                case 0:
                case 1:
                    // 7 while another worker's editor is open.
                    expectOneOf("open", openEditor(instance, limit(), limit()),
                                {HostCallbackOk, HostCallbackNoEditor});
                    break;
                case 2:
                    expectOneOf("close", editorOperation(instance, 1, editor), {HostCallbackOk});
                    break;
                case 3:
                    editor.message = 15;
                    expectOneOf("paint", editorOperation(instance, 7, editor), {HostCallbackOk});
                    editor.x = limit();
                    editor.y = limit();
                    expectOneOf("move", editorOperation(instance, 8, editor), {HostCallbackOk});
                    break;
                case 4: {
                    KeyEventRecord key{};
                    key.kind = 0;
                    key.key = 0x41;
                    expectOneOf("key", callback(kApi, 29, 1, instance, &key), {HostCallbackOk});
                    MouseEventRecord mouse{};
                    mouse.x = limit();
                    mouse.y = limit();
                    expectOneOf("mouse", callback(kApi, 30, 1, instance, &mouse), {HostCallbackOk});
                    break;
                }
                case 5: {
                    StateRecord size{};
                    expectOneOf("state size", callback(kApi, 31, 1, instance, &size), {HostCallbackOk});
                    if (size.size <= 0)
                        break;
                    state.assign(static_cast<std::size_t>(size.size), 0);
                    StateRecord save{};
                    save.operation = 2;
                    save.size = size.size;
                    save.bytes = state.data();
                    expectOneOf("save", callback(kApi, 31, 1, instance, &save), {HostCallbackOk});
                    StateRecord restore = save;
                    restore.operation = 3;
                    restore.version = 6100;
                    expectOneOf("restore", callback(kApi, 31, 1, instance, &restore), {HostCallbackOk});
                    break;
                }
                case 6: {
                    SampleRateRecord rate{(i % 2) ? 44100.0f : 48000.0f, 1};
                    expectOneOf("re-setup",
                                callback(kApi, 17, static_cast<std::uint32_t>(i % 2), instance, &rate),
                                {HostCallbackOk});
                    break;
                }
                case 7:
                    editor.width = limit();
                    editor.height = limit();
                    expectOneOf("size", editorOperation(instance, 9, editor), {HostCallbackOk});
                    expectOneOf("query", editorOperation(instance, 6, editor), {HostCallbackOk});
                    break;
                default:
                    // This thread's own loop: it holds nothing.
                    expectOneOf("run loop", runDue(), {-1});
                    expectOneOf("editor in context 0", callback(kApi, 28, 0, instance, &editor),
                                {HostCallbackBadContext});
                    break;
                }
            }
        });
    }
    EXPECT_TRUE(runHostLoopUntil([&] { return finished.load() == kWorkers; })) << "the calls did not end";
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);

    fromAnotherThread([&] { EXPECT_EQ(callback(kApi, 7, 0, instance, nullptr), HostCallbackOk); });
    EXPECT_TRUE(editorWindowsGone()) << "the editor's window went with the instance";
}

// A thread that is not the loop's creates an instance of its own: that
// thread is the instance's user-interface thread, and the calls it makes on
// it run right there. Meanwhile its calls on the loop's instance run on the
// loop's thread.
TEST_F(PluginLibraryThreads, AnInstanceCreatedOnAnotherThreadBelongsToThatThread) {
    PluginCore* hosted = create();
    ASSERT_NE(hosted, nullptr);
    fromAnotherThread([&] {
        PluginCore* own = create();
        ASSERT_NE(own, nullptr);
        StateRecord size{};
        EXPECT_EQ(callback(kApi, 31, 1, own, &size), HostCallbackOk);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(size.size, 0)));
        StateRecord save{};
        save.operation = 2;
        save.size = size.size;
        save.bytes = bytes.data();
        EXPECT_EQ(callback(kApi, 31, 1, own, &save), HostCallbackOk);
        SampleRateRecord rate{44100.0f, 1};
        EXPECT_EQ(callback(kApi, 17, 1, own, &rate), HostCallbackOk);
        StateRecord restore = save;
        restore.operation = 3;
        restore.version = 6100;
        EXPECT_EQ(callback(kApi, 31, 1, own, &restore), HostCallbackOk);
        EXPECT_EQ(restore.failed, 0);
        EXPECT_EQ(callback(kApi, 7, 0, own, nullptr), HostCallbackOk);

        EXPECT_EQ(openEditor(hosted, 20, 20), HostCallbackOk);
        EditorRecord record{};
        EXPECT_EQ(editorOperation(hosted, 6, record), HostCallbackOk);
        EXPECT_NE(record.nativeWindow, nullptr);
        EXPECT_EQ(editorOperation(hosted, 1, record), HostCallbackOk);
        EXPECT_EQ(callback(kApi, 7, 0, hosted, nullptr), HostCallbackOk);
    });
    EXPECT_TRUE(editorWindowsGone());
}

// The host closes the editor, deletes the instance or re-sets it up (a new
// rate) from inside the drawing notification, while the editor draws its
// texts: the close is refused with 6, the delete answers 0 and the instance
// goes once the drawing is over, the re-setup answers 0 and the editor goes
// on. Nothing of a freed frame is drawn (the sanitizer build checks).
struct DrawingNotificationCase {
    const char* name;
    std::uint32_t selector;
    std::int32_t expected;
};

struct DrawingNotificationHost {
    PluginCoreCallbackFunction callback = nullptr;
    PluginCore* instance = nullptr;
    const DrawingNotificationCase* action = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<bool> acted{false};
    std::int32_t code = -1;
};

void actInsideTheDrawing(void* userData) {
    auto& host = *static_cast<DrawingNotificationHost*>(userData);
    if (!host.armed.exchange(false))
        return;
    EditorRecord close{};
    close.operation = 1;
    SampleRateRecord rate{44100.0f, 1};
    void* args = host.action->selector == 28 ? static_cast<void*>(&close)
                 : host.action->selector == 17 ? static_cast<void*>(&rate)
                                               : nullptr;
    host.code = host.callback(kApi, host.action->selector, host.action->selector == 7 ? 0 : 1, host.instance, args);
    host.acted = true;
}

TEST_F(PluginLibraryThreads, TheEditorStaysWholeWhenTheHostActsFromItsDrawingNotification) {
    const DrawingNotificationCase cases[] = {{"close", 28, HostCallbackOutOfRange},
                                             {"delete", 7, HostCallbackOk},
                                             {"re-setup", 17, HostCallbackOk}};
    static DrawingNotificationHost host;
    for (const DrawingNotificationCase& c : cases) {
        SCOPED_TRACE(c.name);
        PluginCore* instance = create();
        ASSERT_NE(instance, nullptr);
        host.callback = callback;
        host.instance = instance;
        host.action = &c;
        host.acted = false;
        host.code = -1;
        InfoQueryRecord notification{};
        notification.query = 5;
        notification.drawingNotification = &actInsideTheDrawing;
        notification.drawingNotificationUserData = &host;
        ASSERT_EQ(callback(kApi, 37, 1, instance, &notification), HostCallbackOk);
        host.armed = true;
        ASSERT_EQ(openEditor(instance, 40, 40), HostCallbackOk);
        EXPECT_TRUE(runHostLoopUntil([&] { return host.acted.load(); })) << "the editor drew no text";
        host.armed = false;
        EXPECT_EQ(host.code, c.expected);
        if (c.selector != 7) {
            // Drawn again after it, then closed and deleted as usual.
            EXPECT_TRUE(runHostLoopUntil([] { return editorWindowsOnScreen() == 1; }))
                << "the editor is not on screen after it";
            EditorRecord record{};
            EXPECT_EQ(editorOperation(instance, 1, record), HostCallbackOk);
            EXPECT_EQ(callback(kApi, 7, 0, instance, nullptr), HostCallbackOk);
        }
        EXPECT_TRUE(editorWindowsGone());
    }
}

// The user opens the console prompt's text entry (a double click with
// Ctrl+Shift+Alt held, in the editor's corner) and, while it is open,
// another thread deletes the instance: the entry is cancelled first, the
// instance is deleted once the entry's code has returned, and the delete
// answers 0 once that is done. Nothing of the freed instance is read on the
// way (the sanitizer build checks).
TEST_F(PluginLibraryThreads, ADeleteFromAnotherThreadDuringTheTextEntryCancelsTheEntryFirst) {
    PluginCore* instance = create();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(openEditor(instance, 30, 30), HostCallbackOk);
    EditorRecord record{};
    ASSERT_EQ(editorOperation(instance, 6, record), HostCallbackOk);
    const std::string editor = std::to_string(reinterpret_cast<std::uintptr_t>(record.nativeWindow));
    std::string failure;
    std::int32_t code = -1;
    std::atomic<bool> done{false};
    std::thread other([&] {
        const TestSupport::WindowWait shown = TestSupport::waitForVisibleWindow(kWindowTitle);
        const TestSupport::ProgramRun click = TestSupport::runProgram(
            {"xdotool", "mousemove", "--window", editor, "5", "5", "keydown", "ctrl+shift+alt", "click",
             "--repeat", "2", "--delay", "40", "1", "keyup", "ctrl+shift+alt"});
        const TestSupport::WindowWait entry = TestSupport::waitForVisibleWindow("Text Entry");
        if (!shown || click.status != 0 || !entry)
            failure = shown.failure + " " + click.errors + " " + entry.failure;
        code = callback(kApi, 7, 0, instance, nullptr);
        done = true;
    });
    EXPECT_TRUE(runHostLoopUntil([&] { return done.load(); })) << "the delete did not return";
    other.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(code, HostCallbackOk);
    EXPECT_TRUE(TestSupport::waitUntilNoWindowTitled("Text Entry"));
    EXPECT_TRUE(editorWindowsGone()) << "the editor's window went with the instance";
}

// Two host threads each create an instance and run their own loop, as two
// user-interface threads of one host would: each opens its own editor, lets
// its loop run the editor's first turns and closes it again, over and over,
// both at once. The editors build, paint and update their status from the
// same process-wide caches (pictures, fonts, settings); every call answers
// 0 and each instance's delete takes its windows away.
TEST_F(PluginLibraryThreads, TwoThreadsEachWithAnEditorOpenAndCloseThemAtOnce) {
    constexpr int kThreads = 2;
    constexpr int kRounds = 6;
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    const auto expectOk = [&](int thread, const char* what, std::int32_t code) {
        if (code == HostCallbackOk)
            return;
        std::lock_guard<std::mutex> lock(failuresMutex);
        failures.push_back("thread " + std::to_string(thread) + ": " + what + " answered " +
                           std::to_string(code));
    };
    std::atomic<int> ready{0};
    const auto host = [&](int thread) {
        PluginCore* instance = create();
        ++ready;
        if (!instance)
            return;
        const int fd = getFd();
        // Both instances exist before either editor opens.
        while (ready.load() < kThreads)
            std::this_thread::yield();
        std::string lastEditor;
        for (int round = 0; round < kRounds; ++round) {
            expectOk(thread, "open", openEditor(instance, 20 + 500 * thread, 20));
            EditorRecord record{};
            expectOk(thread, "query", editorOperation(instance, 6, record));
            if (!record.nativeWindow)
                expectOk(thread, "the editor's window", -1);
            lastEditor = std::to_string(reinterpret_cast<std::uintptr_t>(record.nativeWindow));
            // The loop's first turns: the first paint, the status the
            // instance's state signals; the pointer over the editor (its
            // cursor, a tool tip's timer) and a key.
            MouseEventRecord mouse{};
            mouse.kind = 6;
            mouse.x = 10 + 40 * round;
            mouse.y = 10 + 20 * thread;
            expectOk(thread, "mouse", callback(kApi, 30, 1, instance, &mouse));
            KeyEventRecord key{};
            key.key = 0x41;
            expectOk(thread, "key", callback(kApi, 29, 1, instance, &key));
            for (int turn = 0; turn < 4; ++turn) {
                Platform::waitReadable(fd, 5);
                runDue();
            }
            expectOk(thread, "close", editorOperation(instance, 1, record));
            runDue();
        }
        expectOk(thread, "delete", callback(kApi, 7, 0, instance, nullptr));
        // This thread's loop sends what destroys the window.
        if (!runHostLoopUntil([&] { return TestSupport::windowViewable(lastEditor) == false; }))
            expectOk(thread, "the last editor's window going", -1);
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back(host, thread);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// The host's x and y reach the editor's rectangle as they come: at the ends
// of the int range the window still opens whole, the editor's size.
TEST_F(PluginLibraryThreads, AnEditorOpenedAtTheEndsOfTheIntRangeKeepsItsSize) {
    PluginCore* instance = create();
    ASSERT_NE(instance, nullptr);
    const struct {
        std::int32_t x, y;
    } corners[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
    for (const auto& corner : corners) {
        SCOPED_TRACE(std::to_string(corner.x) + "," + std::to_string(corner.y));
        ASSERT_EQ(openEditor(instance, corner.x, corner.y), HostCallbackOk);
        EditorRecord record{};
        ASSERT_EQ(editorOperation(instance, 6, record), HostCallbackOk);
        const std::string info = commandOutput(
            "xwininfo -id " + std::to_string(reinterpret_cast<std::uintptr_t>(record.nativeWindow)));
        EXPECT_NE(info.find("Width: 470\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: 223\n"), std::string::npos) << info;
        EXPECT_EQ(editorOperation(instance, 1, record), HostCallbackOk);
    }
    EXPECT_EQ(callback(kApi, 7, 0, instance, nullptr), HostCallbackOk);
}

} // namespace
