/*
 * Opens, moves, queries, re-sets up and closes an editor through the host's selectors and compares
 * what the recording editor logged with exact, ordered lists. Selector 28 carries the editor
 * operations in an EditorRecord, whose operation number picks the action and whose other fields
 * bring back the answer. Each check empties the shared log, so the next one sees only what
 * happened since. Settings are checked through the store, and work put off to the editor's thread
 * is run by calling timerTick() or by pumping the thread's run loop.
 */
#include "PluginFixture.h"

#include "Canvas/UI/Canvas.h"
#include "params/StringParam.h"
#include "platform/RunLoop.h"
#include "platform/WriteBehind.h"
#include "support/FileText.h"
#include "support/SlowDisk.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The instance's side of the editor, against a product whose factory makes a
// recording editor: what each editor selector, a re-setup and the instance's
// notifications ask of the editor, and in which order.
namespace PluginTest {
namespace {

// Adds an editor to the fixture's product and wraps selector 28, so that a test names only the
// operation and the fields it cares about.
class PluginEditorTest : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        // Set after the base class has set itself up and before a test calls create(), so the
        // instance is built with an editor factory that makes one.
        config().makeEditor = true;
    }

    // Selector 28/0 into a parent window at (x, y).
    std::int32_t open(std::int32_t x = 10, std::int32_t y = 20, std::int32_t hostWindowState = 3,
                      bool takeFocus = false) {
        EditorRecord record{};
        record.operation = 0;
        record.parentWindow = &m_parentWindow;
        record.x = x;
        record.y = y;
        record.hostWindowState = hostWindowState;
        record.takeFocus = takeFocus ? 1 : 0;
        return call(28, 1, &record);
    }

    // Overwrites the operation alone. The other fields stay, so one record can be passed through
    // several calls and still holds earlier input and answers.
    std::int32_t editorOperation(std::int32_t operation, EditorRecord& record) {
        record.operation = operation;
        return call(28, 1, &record);
    }

    // The editor's part of the event log, emptied.
    static std::vector<std::string> takeEditorEvents() {
        // Keeps the entries that start with "editor " and then clears the whole log, so events of
        // other kinds are lost as well. A log of "onActivate" and "editor closed" gives back one
        // entry and is empty afterwards.
        std::vector<std::string> taken;
        for (const std::string& event : events()) {
            if (event.rfind("editor ", 0) == 0)
                taken.push_back(event);
        }
        events().clear();
        return taken;
    }

    // Only its address matters: it stands in for a window handle.
    int m_parentWindow = 0;
};

TEST_F(PluginEditorTest, OpeningSetsTheEditorUpInOrderAndASecondOpeningIsRefused) {
    create();
    events().clear();
    ASSERT_EQ(open(10, 20, 3, false), HostCallbackOk);
    // The key-forward depth of 3 is the host window state passed to open(), and the focus answer
    // is its takeFocus. editorOpened comes last, once both have been handed over.
    EXPECT_EQ(takeEditorEvents(),
              (std::vector<std::string>{"editor made at 10,20 in parent", "editor finishOpening",
                                        "editor setKeyForwardDepth 3", "editor setTakeKeyboardFocus false",
                                        "editor editorOpened"}));
    EXPECT_TRUE(m_plugin->HasEditor());

    // An editor that is already open makes the instance refuse, and the refusal must not touch it.
    EXPECT_EQ(open(), HostCallbackNoEditor);
    EXPECT_TRUE(takeEditorEvents().empty()) << "the first editor stays, untouched";
}

// A display that cannot make the editor's window (a parent of a visual the
// picture cannot be drawn in, or one that went): the editor is closed at
// once and the host hears that none was opened; the next opening starts
// afresh.
TEST_F(PluginEditorTest, AnEditorWhoseWindowCouldNotBeMadeIsNoEditor) {
    create();
    config().editorWindowRefused = true;
    events().clear();
    EXPECT_EQ(open(), HostCallbackNoEditor);
    // The refusal takes effect after finishOpening: neither the key depth nor the focus is set,
    // editorOpened is not sent, and the editor made so far is closed.
    EXPECT_EQ(takeEditorEvents(), (std::vector<std::string>{"editor made at 10,20 in parent",
                                                            "editor finishOpening", "editor closed"}));
    EXPECT_FALSE(m_plugin->HasEditor());
    EditorRecord record{};
    // Asking for the window still succeeds as a call; the missing editor shows only in the null
    // pointer.
    ASSERT_EQ(editorOperation(6, record), HostCallbackOk);
    EXPECT_EQ(record.nativeWindow, nullptr) << "no window to name";

    config().editorWindowRefused = false;
    // The same instance is used again, so the failed attempt must have left nothing that would
    // refuse this one.
    EXPECT_EQ(open(), HostCallbackOk);
    EXPECT_TRUE(m_plugin->HasEditor());
}

TEST_F(PluginEditorTest, TheNativeWindowIsTheEditorsOwnHostWindowElseTheParent) {
    // Serves only as an address different from m_parentWindow, so the two cases cannot be mixed
    // up.
    int hostWindow = 0;
    const struct {
        const char* name;
        void* editorHostWindow;
        void* expected;
    } cases[] = {
        {"own host window", &hostWindow, &hostWindow},
        {"none of its own", nullptr, &m_parentWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass sets the switch before it creates its own instance and destroys that instance
        // at the end, so no editor is left open when the next pass starts.
        config().editorHostWindow = c.editorHostWindow;
        create();
        ASSERT_EQ(open(), HostCallbackOk);
        EditorRecord record{};
        ASSERT_EQ(editorOperation(6, record), HostCallbackOk);
        EXPECT_EQ(record.nativeWindow, c.expected);
        destroy();
    }
}

TEST_F(PluginEditorTest, SelectorsReachTheOpenEditor) {
    // Makes the recording editor accept what it is offered, which is where the handled answers of
    // 1 below come from.
    config().editorTakesEvents = true;
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    events().clear();

    EditorRecord record{};
    ASSERT_EQ(editorOperation(5, record), HostCallbackOk);
    EXPECT_EQ(record.queryByte, 1);
    record.message = 15;
    ASSERT_EQ(editorOperation(7, record), HostCallbackOk);
    EXPECT_EQ(record.handled, 1);
    record.x = 4;
    record.y = 5;
    ASSERT_EQ(editorOperation(8, record), HostCallbackOk);
    record.width = 470;
    record.height = 223;
    ASSERT_EQ(editorOperation(9, record), HostCallbackOk);
    // Keys and mouse events have selectors and records of their own, 29 and 30, instead of an
    // operation of selector 28.
    KeyEventRecord key{};
    key.key = 65;
    ASSERT_EQ(call(29, 1, &key), HostCallbackOk);
    EXPECT_EQ(key.handled, 1);
    MouseEventRecord mouse{};
    mouse.x = 7;
    mouse.y = 8;
    ASSERT_EQ(call(30, 1, &mouse), HostCallbackOk);
    EXPECT_EQ(mouse.handled, 1);

    // The numbers in the events are those put in the records, so a swapped x and y or width and
    // height would fail here.
    EXPECT_EQ(takeEditorEvents(),
              (std::vector<std::string>{"editor editorQuery", "editor handleHostMessage 15",
                                        "editor setFramePosition 4,5", "editor resizeFromHost 470x223",
                                        "editor handleKeyEvent 65", "editor handleMouseEvent 7,8"}));
}

TEST_F(PluginEditorTest, WhatTheEditorDeclinesIsAnsweredAsUnhandled) {
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    EditorRecord record{};
    // Preset to 1, so the 0 below must be the instance's answer and not the record's initial
    // value.
    record.handled = 1;
    record.message = 15;
    ASSERT_EQ(editorOperation(7, record), HostCallbackOk);
    EXPECT_EQ(record.handled, 0);
    ASSERT_EQ(editorOperation(5, record), HostCallbackOk);
    // An open editor that declines gives 0, whereas the same query answers 1 when no editor is
    // there at all.
    EXPECT_EQ(record.queryByte, 0);
    KeyEventRecord key{};
    key.handled = 1;
    ASSERT_EQ(call(29, 1, &key), HostCallbackOk);
    EXPECT_EQ(key.handled, 0);
}

TEST_F(PluginEditorTest, ClosingDeletesTheEditorAndSavesTheElementSettings) {
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    // Changed while the editor is open, so the value found in the store below must have been saved
    // after this line.
    recorder().SetParameterValue(1, String("Setting"), DSP::ParamValue(42.0f));
    events().clear();

    EditorRecord record{};
    ASSERT_EQ(editorOperation(1, record), HostCallbackOk);
    EXPECT_EQ(takeEditorEvents(), (std::vector<std::string>{"editor closed"}));
    EXPECT_FALSE(m_plugin->HasEditor());
    EXPECT_EQ(m_plugin->editor(), nullptr);
    // The fallback of -1 differs from 42, so a setting that was not saved cannot pass.
    EXPECT_EQ(settingsStore().getFloat(String("Params.Recorder.Float.Setting"), -1.0f), 42.0f);
    ASSERT_EQ(editorOperation(6, record), HostCallbackOk);
    EXPECT_EQ(record.nativeWindow, nullptr);
}

// The display's server went, or killed the editor's connection: the host's
// later calls find a closed editor, and its next opening makes a new one.
TEST_F(PluginEditorTest, AnEditorWhoseWindowSystemWasLostAnswersAsClosedUntilTheNextOpening) {
    config().editorTakesEvents = true;
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    // Can be set only after open(), because the pointer that marks the lost editor does not exist
    // earlier.
    config().lostEditor = m_plugin->editor();
    events().clear();

    EditorRecord record{};
    ASSERT_EQ(editorOperation(6, record), HostCallbackOk);
    EXPECT_EQ(record.nativeWindow, nullptr);
    ASSERT_EQ(editorOperation(5, record), HostCallbackOk);
    // The same answer as with no editor. editorTakesEvents is on, so the unhandled answers that
    // follow cannot come from an editor that merely declined.
    EXPECT_EQ(record.queryByte, 1);
    record.message = 15;
    ASSERT_EQ(editorOperation(7, record), HostCallbackOk);
    EXPECT_EQ(record.handled, 0);
    // Moving and resizing are answered as done although nothing moves; the empty event list below
    // shows that they stop at the instance.
    ASSERT_EQ(editorOperation(8, record), HostCallbackOk);
    ASSERT_EQ(editorOperation(9, record), HostCallbackOk);
    KeyEventRecord key{};
    ASSERT_EQ(call(29, 1, &key), HostCallbackOk);
    EXPECT_EQ(key.handled, 0);
    MouseEventRecord mouse{};
    ASSERT_EQ(call(30, 1, &mouse), HostCallbackOk);
    EXPECT_EQ(mouse.handled, 0);
    const std::string line = "help";
    CustomDataRecord console{CustomDataRecord::kEditorTextCode, static_cast<std::int32_t>(line.size()),
                             reinterpret_cast<const std::uint8_t*>(line.data())};
    // Console text needs an editor to run it, so it answers that there is none, while the key and
    // mouse calls above succeed and are merely unhandled.
    EXPECT_EQ(call(40, 1, &console), HostCallbackNoEditor);
    EXPECT_TRUE(takeEditorEvents().empty()) << "nothing reached the lost editor";

    // Not refused as a second opening, although the lost editor was never closed by the host. That
    // "editor closed" comes first shows the instance still held it until now.
    ASSERT_EQ(open(30, 40), HostCallbackOk);
    EXPECT_EQ(takeEditorEvents(),
              (std::vector<std::string>{"editor closed", "editor made at 30,40 in parent",
                                        "editor finishOpening", "editor setKeyForwardDepth 3",
                                        "editor setTakeKeyboardFocus false", "editor editorOpened"}))
        << "the lost editor goes first; the new one keeps nothing of its native window";
    ASSERT_EQ(editorOperation(6, record), HostCallbackOk);
    EXPECT_EQ(record.nativeWindow, &m_parentWindow);
}

// A re-setup of a lost editor, on its thread or from another one (the
// timer's reopening), opens no editor in the parent of the server that went;
// the state the re-setup kept goes back in all the same.
TEST_F(PluginEditorTest, AResetupOfALostEditorOnlyClosesIt) {
    // Each pass has its own instance, destroyed at the end, so the second starts without the first
    // one's editor or kept state.
    for (const bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "from another thread" : "on the editor's thread");
        create(44100.0f);
        ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
        ASSERT_EQ(open(), HostCallbackOk);
        config().lostEditor = m_plugin->editor();
        // Stands for the state that a re-setup has to carry over; it is read back at the end of
        // the pass.
        recorder().SetParameterValue(1, String("Gain"), DSP::ParamValue(2.5f));
        events().clear();

        SampleRateRecord rate{48000.0f, kStereo};
        if (fromAnotherThread) {
            std::thread audio([this, &rate] { EXPECT_EQ(call(17, 0, &rate), HostCallbackOk); });
            // The other thread has finished before the tick runs, so the two never work on the
            // instance at the same time.
            audio.join();
            // The tick runs on the thread that opened the editor and does the part that the other
            // thread left undone.
            m_plugin->timerTick();
        } else {
            ASSERT_EQ(call(17, 1, &rate), HostCallbackOk);
        }
        // One event only: with no "editor made" after it, nothing was opened in the old parent.
        EXPECT_EQ(takeEditorEvents(), (std::vector<std::string>{"editor closed"}));
        EXPECT_FALSE(m_plugin->HasEditor());
        EXPECT_EQ(recorder().GetParameterValue(1, String("Gain")), DSP::ParamValue(2.5f));
        destroy();
    }
}

TEST_F(PluginEditorTest, AResetupOnTheEditorsThreadReopensItInPlace) {
    create(44100.0f);
    ASSERT_EQ(open(10, 20, 3, false), HostCallbackOk);
    // Moves the editor away from 10,20 first, so the reopening at 30,40 shows that its current
    // place is kept and not the one it was opened at.
    EditorRecord move{};
    move.x = 30;
    move.y = 40;
    ASSERT_EQ(editorOperation(8, move), HostCallbackOk);
    events().clear();

    SampleRateRecord rate{48000.0f, kStereo};
    ASSERT_EQ(call(17, 1, &rate), HostCallbackOk);
    // The rate record carries no window data, so the parent, the position, the depth of 3 and the
    // focus answer all come from what the instance remembered. The frame object is passed on too,
    // unlike in the first opening.
    EXPECT_EQ(takeEditorEvents(),
              (std::vector<std::string>{"editor closed", "editor made at 30,40 in parent with frame object",
                                        "editor finishOpening", "editor setKeyForwardDepth 3",
                                        "editor setTakeKeyboardFocus false", "editor editorOpened"}));
    EXPECT_TRUE(m_plugin->HasEditor());
}

TEST_F(PluginEditorTest, AResetupFromAnotherThreadLeavesTheReopeningToTheTimer) {
    create(44100.0f);
    // Activates the instance before the re-setup, as in the lost-editor test above.
    ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
    ASSERT_EQ(open(), HostCallbackOk);
    recorder().SetParameterValue(1, String("Gain"), DSP::ParamValue(2.5f));
    events().clear();

    // Context 0 from a second thread, in contrast to the test above, where context 1 on the
    // editor's own thread reopens at once.
    std::thread audio([this] {
        SampleRateRecord rate{48000.0f, kStereo};
        EXPECT_EQ(call(17, 0, &rate), HostCallbackOk);
    });
    audio.join();
    EXPECT_TRUE(takeEditorEvents().empty()) << "the editor is not closed from another thread";
    // After the re-setup Gain reads 1.0 again, and the 2.5 is held back until the editor has been
    // reopened.
    EXPECT_EQ(recorder().GetParameterValue(1, String("Gain")), DSP::ParamValue(1.0f))
        << "the state waits for the editor";

    // Stands in for the timer on the editor's thread: it closes and reopens the editor and then
    // puts the kept state back.
    m_plugin->timerTick();
    EXPECT_EQ(takeEditorEvents(),
              (std::vector<std::string>{"editor closed", "editor made at 10,20 in parent with frame object",
                                        "editor finishOpening", "editor setKeyForwardDepth 3",
                                        "editor setTakeKeyboardFocus false", "editor editorOpened"}));
    EXPECT_EQ(recorder().GetParameterValue(1, String("Gain")), DSP::ParamValue(2.5f))
        << "the kept state went back in";
    // The first tick used up the pending reopening, so a second one must find nothing to do.
    m_plugin->timerTick();
    EXPECT_TRUE(takeEditorEvents().empty()) << "reopened once";
}

TEST_F(PluginEditorTest, CustomDataForTheEditor) {
    const std::string text = "show console";
    const std::string console = "editor executeConsoleCommand show console";
    // Code and length in decimal: 4660 is 0x1234, and "show console" has 12 bytes.
    const std::string offered = "editor handleCustomData 4660 12";
    // The rows separate three conditions: the code, the context and the editor's answer. Console
    // text succeeds even with an editor that declines; any other code depends on that answer in
    // context 1 and is turned away in context 0 without asking the editor.
    const struct {
        const char* name;
        std::uint32_t code;
        std::uint32_t context;
        bool editorTakes;
        std::int32_t expected;
        std::vector<std::string> editorEvents;
    } cases[] = {
        {"console text", 0x695034ADu, 1, false, HostCallbackOk, {console}},
        {"taken by the editor", 0x1234u, 1, true, HostCallbackOk, {offered}},
        {"declined by the editor", 0x1234u, 1, false, HostCallbackOutOfRange, {offered}},
        {"never offered on the processing side", 0x1234u, 0, true, HostCallbackOutOfRange, {}},
    };
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    // All rows share one open editor, so each sets the editor's answer anew and clears the log
    // before its call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config().editorTakesEvents = c.editorTakes;
        events().clear();
        CustomDataRecord record{static_cast<std::int32_t>(c.code), static_cast<std::int32_t>(text.size()),
                                reinterpret_cast<const std::uint8_t*>(text.data())};
        EXPECT_EQ(call(40, c.context, &record), c.expected);
        EXPECT_EQ(takeEditorEvents(), c.editorEvents);
    }
}

TEST_F(PluginEditorTest, TheEditorHearsOfRestoresAndOfInterfaceModeSwitches) {
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    StateRecord size{};
    // Operation 0 reports how many bytes the state needs; the buffer for the save below is sized
    // from that answer.
    size.operation = 0;
    ASSERT_EQ(call(31, 1, &size), HostCallbackOk);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.size));
    StateRecord save{};
    save.operation = 2;
    save.size = size.size;
    save.bytes = bytes.data();
    ASSERT_EQ(call(31, 1, &save), HostCallbackOk);
    // Forgets what asking for the size and saving logged, so the list below holds the restore's
    // events alone.
    events().clear();

    // Copying the save record takes over its size and buffer, so the bytes just saved are the ones
    // that go back in.
    StateRecord restore = save;
    restore.operation = 3;
    restore.version = 1;
    ASSERT_EQ(call(31, 1, &restore), HostCallbackOk);
    EXPECT_EQ(takeEditorEvents(),
              (std::vector<std::string>{"editor stateWillRestore", "editor stateRestored"}));

    ProcessingModesRecord modes{1, 1};
    // The same record is sent once in context 1 and once in context 0. A single event must come of
    // the two calls.
    ASSERT_EQ(call(20, 1, &modes), HostCallbackOk);
    ASSERT_EQ(call(20, 0, &modes), HostCallbackOk);
    EXPECT_EQ(takeEditorEvents(), (std::vector<std::string>{"editor modeSwitchDirect true false"}))
        << "the processing context never reaches the editor";
}

TEST_F(PluginEditorTest, DeletingTheInstanceClosesTheEditorAfterSavingTheSettings) {
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    recorder().SetParameterValue(1, String("Setting"), DSP::ParamValue(17.0f));
    events().clear();
    destroy();
    // Exactly one closing event, although the host never closed the editor itself before deleting
    // the instance.
    EXPECT_EQ(takeEditorEvents(), (std::vector<std::string>{"editor closed"}));
    // The instance is gone by now, so 17 can only come from the store.
    EXPECT_EQ(settingsStore().getFloat(String("Params.Recorder.Float.Setting"), -1.0f), 17.0f);
}

// Slow storage (a network home, a busy disk) holds no host call: opening
// the editor, closing it (which saves the element settings) and deleting
// the instance with it open all return without a replacement of the
// settings on the host's thread, read back what they stored at once, and
// the settings reach the disk after.
TEST_F(PluginEditorTest, NoEditorCallWaitsForTheDisk) {
    // Made before the instance, so it holds back the writes of everything that follows, until
    // open() is called on it.
    TestSupport::SlowDisk disk;
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    recorder().SetParameterValue(1, String("Setting"), DSP::ParamValue(23.0f));
    EditorRecord record{};
    ASSERT_EQ(editorOperation(1, record), HostCallbackOk);
    // The disk has not been released yet, so this value must be readable before it has been
    // written out.
    EXPECT_EQ(settingsStore().getFloat(String("Params.Recorder.Float.Setting"), -1.0f), 23.0f);
    ASSERT_EQ(open(), HostCallbackOk);
    // A value other than 23, so the saving done by deletion can be told from the one done by
    // closing.
    recorder().SetParameterValue(1, String("Setting"), DSP::ParamValue(24.0f));
    destroy();
    EXPECT_EQ(settingsStore().getFloat(String("Params.Recorder.Float.Setting"), -1.0f), 24.0f);
    // Counts replacements made on this thread, the one that made the host calls; saving must have
    // been left to another.
    EXPECT_EQ(disk.replacementsOnThread(std::this_thread::get_id()), 0) << "a host call waited for the disk";

    const std::filesystem::path document = m_home.storeFolder() / "software.json";
    // Waits until the delayed writing has really reached the settings document, so the disk is
    // released during a write and not before one began.
    EXPECT_TRUE(disk.waitUntilWriting(document.string(), std::chrono::seconds(30)));
    disk.open();
    // An ASSERT, because the file read next holds the settings only once the pending writes are
    // through.
    ASSERT_TRUE(Platform::flushWritesBehind(std::chrono::seconds(30)));
    EXPECT_NE(TestSupport::readFileText(document).find("Params.Recorder.Float.Setting"), std::string::npos);
}

// The developer's trigger: a file listed in "reinstantiate.txt" of the
// resource-override folder changes, and the wrapper is asked once to create
// the instance again.
TEST_F(PluginEditorTest, TouchingAListedFileAsksForTheInstanceToBeCreatedAgainOnce) {
    create();
    ASSERT_EQ(open(), HostCallbackOk);
    // The canvas is dereferenced below, so the test stops here if there is none.
    ASSERT_TRUE(m_plugin->canvas());
    const std::filesystem::path folder = m_home.root() / "override";
    std::filesystem::create_directories(folder);
    // Both files have to exist before the override path is set, because setting it is when their
    // starting state is read.
    std::ofstream(folder / "watched.txt") << "1";
    std::ofstream(folder / "reinstantiate.txt") << "watched.txt\n";
    m_plugin->canvas()->resourceOverridePathParam().setValue(String(folder.string()));

    // Counts only custom messages that carry this one value, since other calls reach the wrapper
    // too. The value is compared as unsigned because the constant has its top bit set.
    const auto reinstantiations = [] {
        return std::count_if(wrapperCalls().begin(), wrapperCalls().end(), [](const WrapperCall& call) {
            return call.selector == WrapperCustomMessage &&
                   static_cast<std::uint32_t>(call.value) == 0x800523BBu;
        });
    };
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    // Alternates between running the loop and waiting on its descriptor, until done() holds or 60
    // seconds have passed. A wait lasts at most 50: an answer of -1, meaning nothing is due, gives
    // 50, an answer of 10 gives 10 and one of 200 gives 50. The condition is asked once more at
    // the end, so success in the last round still counts and a timeout gives false.
    const auto pumpUntil = [&loop](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            const int due = loop->runDue();
            Platform::waitReadable(loop->descriptor(), due < 0 ? 50 : std::min(due, 50));
        }
        return done();
    };
    // The checker read the file's time when the folder was set.
    const auto written = std::filesystem::last_write_time(folder / "watched.txt");
    // Sets the time 10 seconds ahead explicitly, so the change shows however coarse the file
    // system's time stamps are. Writing the file again at once might leave the same time.
    std::filesystem::last_write_time(folder / "watched.txt", written + std::chrono::seconds(10));
    EXPECT_TRUE(pumpUntil([&] { return reinstantiations() >= 1; }));
    // The pump stops at the first request; this check fails if the same change had already
    // produced a second one.
    EXPECT_EQ(reinstantiations(), 1);
}

} // namespace
} // namespace PluginTest
