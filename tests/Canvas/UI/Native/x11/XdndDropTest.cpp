/*
 * Exercises XDND drag and drop in both directions between a host window and a python3 peer run as
 * a separate process. For incoming drops a helper thread runs the source script while the test
 * thread pumps the run loop, and the lines the script prints are compared with the protocol
 * answers expected. For outgoing drags the test thread is itself inside the drag, so the helper
 * thread runs the target script and also ends a drag that gets stuck. What the window received
 * collects in the fixture's counters and the reader's fields, which fill up while the loop is
 * pumped.
 */
#include "XDisplayFixture.h"

#include "support/XWindows.h"

#include "Canvas/UI/DragInfo.h"
#include "Canvas/UI/DragPayload.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Window.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;
using UI::Native::NativeHostWindow;

// Holds the same flags as XTest::kResizable, but separately: a change to one does not reach the
// other.
constexpr UI::Native::WindowStyleFlags kDropWindowStyle{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};

// A newline at the very end adds no empty last line, while an empty line in the middle is kept, so
// a stray one in a peer's output fails an ElementsAre comparison.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A toolkit window over the whole frame that takes text and a private
// format, and reads them at the drop.
class DropReader : public UI::Window {
public:
    explicit DropReader(UI::Frame& frame)
        : UI::Window(frame, nullptr, "Drop Reader") {}

    // Asks for both formats whatever was offered, so a test can also check that a missing or
    // malformed one fails to read. It returns true in any case, which is why a drop with
    // unreadable data still finishes as a success.
    bool drop(UI::Point, const UI::Native::DragInfo& drag) override {
        ++drops;
        textRead = drag.readText("String", text);
        valueSize = drag.dataSize("Value");
        valueRead = drag.readData("Value", value);
        return true;
    }

    int drops = 0;
    bool textRead = false;
    String text;
    std::uint64_t valueSize = 0;
    bool valueRead = false;
    std::vector<std::uint8_t> value;
};

// The python3-xlib drag source of tests/data/xdnd against a host window
// that takes file drops and holds a DropReader.
class XdndDrop : public XTest::XDisplayFixture {
protected:
    void SetUp() override {
        XDisplayFixture::SetUp();
        // A skip or a fatal failure in the base only returns from the base's SetUp. Without this
        // check the code below would go on to dereference a canvas that was never made.
        if (IsSkipped() || HasFatalFailure())
            return;
        host = std::make_unique<NativeHostWindow>(*canvas, "Drop Test", nullptr, settings, system);
        bool mapped = false;
        host->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        // The rectangle is given as left, right, top, bottom with inclusive edges: 0 to 199 by 0
        // to 99 is 200 x 100, the size the reader is given below.
        host->create(0, 0, "Drop Test", UI::Rect(0, 199, 0, 99), false, true, kDropWindowStyle, false);
        ASSERT_NE(host->nativeWindow(), 0u);
        ASSERT_TRUE(pumpUntil([&mapped] { return mapped; }));
        host->acceptFileDrops();
        host->filesDropped.connect(
            [this](const std::vector<String>& paths) {
                // Counts deliveries, not files. Both this and the path list run on across several
                // drags of one test, so such a test resets them or expects the running total.
                ++fileDrops;
                for (const String& path : paths)
                    dropped.push_back(path.toStdString());
            },
            lifetime.trackableInternals());
        reader = new DropReader(*host->frame());
        reader->setGeometry(0, 0, 200, 100);
        reader->show();
        reader->setAcceptedDropFormats({"String", "Value"});
    }

    // The host was built on the canvas that the base's TearDown destroys, so it has to go first.
    // After a skipped SetUp it is null and the reset does nothing.
    void TearDown() override {
        host.reset();
        XDisplayFixture::TearDown();
    }

    // Runs the source with the JSON fields (target added) and answers its
    // output lines, pumping our run loop meanwhile.
    std::vector<std::string> drag(const std::string& fields) {
        // The fields are pasted in as they are, so they must be JSON members without the outer
        // braces: "types": [...] becomes {"target": 123, "types": [...]}.
        const std::string spec = "{\"target\": " + idText(host->nativeWindow()) + ", " + fields + "}";
        std::atomic<bool> done{false};
        TestSupport::ProgramRun source;
        std::thread player([&] {
            source = TestSupport::runProgram({"/usr/bin/python3", dataFile("xdnd/xdnd_source.py"), spec},
                                             kPeerBound);
            // Set after the result is stored. The test thread looks at the result only after the
            // join, so it needs no lock.
            done = true;
        });
        // The peer is stopped at its bound: its end is certain.
        const bool ended = pumpUntil([&done] { return done.load(); }, kPumpSeconds);
        player.join();
        // An ASSERT cannot be used in a function that returns a value. Failures are only recorded
        // here, and the caller still gets whatever lines there are, perhaps none.
        EXPECT_TRUE(ended) << "the drag source did not end";
        expectPeerRan("the drag source", source);
        return linesOf(source.output);
    }

    // Without KV_TEST_DATA the path is relative to the working directory, for example
    // tests/data/xdnd/xdnd_source.py.
    static std::string dataFile(const std::string& name) {
        const char* data = std::getenv("KV_TEST_DATA");
        return std::string(data ? data : "tests/data") + "/" + name;
    }

    // The python peer ended by itself, successfully; its own waits are
    // bounded, and it is stopped at kPeerBound should one of them not be.
    static void expectPeerRan(const char* what, const TestSupport::ProgramRun& run) {
        EXPECT_FALSE(run.timedOut) << what << " was stopped after " << kPeerBound.count()
                                   << " s: " << run.output << run.errors;
        EXPECT_EQ(run.status, 0) << what << " failed: " << run.output << run.errors;
    }

    static constexpr std::chrono::seconds kPeerBound{120};
    // Must stay above kPeerBound, so that a hung peer has been stopped before the pumping gives
    // up: 150 against 120 leaves 30 seconds. Otherwise the join would wait with nobody serving the
    // window's events.
    static constexpr int kPumpSeconds = 150;

    std::shared_ptr<Util::ConfigFile> settings = std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
    Trackable lifetime;
    std::unique_ptr<NativeHostWindow> host;
    DropReader* reader = nullptr;
    int fileDrops = 0;
    std::vector<std::string> dropped;
};

TEST_F(XdndDrop, FileListIsAcceptedForCopyAndDeliveredInOrderThenFinished) {
    const auto lines = drag(R"("types": ["text/uri-list"],
        "data": {"text/uri-list": "file:///tmp/b%20c\r\n# a comment\r\nfile:///tmp/a\r\nhttp://example.org/x\r\n"},
        "steps": ["enter", "position", "drop"])");
    // The closing line counts the answers received, statuses first and then finishes, so one
    // position and one drop give "1 1".
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "finished 1 XdndActionCopy", "answers 1 1"));
    EXPECT_EQ(fileDrops, 1);
    // %20 is decoded, the comment and the http entry are left out, and the source's order is kept
    // rather than sorted. The reader sees nothing, since a file list goes to filesDropped instead.
    EXPECT_THAT(dropped, ElementsAre("/tmp/b c", "/tmp/a"));
    EXPECT_EQ(reader->drops, 0);
}

TEST_F(XdndDrop, PathsUpTo4096BytesAreTaken) {
    // The slash and 4095 letters make exactly 4096 bytes. The second drag puts one more p before
    // the line end, which makes 4097.
    const std::string longest = "/" + std::string(4095, 'p');
    auto lines = drag(R"("types": ["text/uri-list"], "data": {"text/uri-list": "file://)" + longest +
                      R"(\r\n"}, "steps": ["enter", "position", "drop"])");
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "finished 1 XdndActionCopy", "answers 1 1"));
    EXPECT_THAT(dropped, ElementsAre(longest));

    lines = drag(R"("types": ["text/uri-list"], "data": {"text/uri-list": "file://)" + longest +
                 R"(p\r\n"}, "steps": ["enter", "position", "drop"])");
    // The position is still accepted, because the offered type is fine; the path's length only
    // counts at the drop, which then finishes as refused. The file drop counted below is the first
    // drag's.
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "finished 0 None", "answers 1 1"));
    EXPECT_EQ(fileDrops, 1);
}

TEST_F(XdndDrop, DataOfNoAcceptedTypeIsRefused) {
    const auto lines = drag(R"("types": ["text/html", "image/png"], "data": {"text/html": "<b>x</b>"},
        "steps": ["enter", "position", "drop"])");
    // A refused drag that is dropped all the same still gets its finish, marked as failed, so the
    // source is not left waiting.
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 0 None", "finished 0 None", "answers 1 1"));
    EXPECT_EQ(fileDrops, 0);
    EXPECT_EQ(reader->drops, 0);
}

TEST_F(XdndDrop, FileCountsOutside1To100000AreRefused) {
    struct CountCase {
        const char* list;
        bool taken;
    };
    // Over 64 KiB the source sends the list in INCR pieces.
    const CountCase cases[] = {
        {R"("only a comment\r\n")", false},
        {R"({"repeat": "file:///tmp/f\r\n", "count": 100001})", false},
        {R"({"repeat": "file:///tmp/f\r\n", "count": 100000})", true},
    };
    // Each repeated entry is 15 bytes, so 100000 of them come to 1.5 MB. One entry too many
    // refuses the whole list instead of cutting it short, and equal paths are not merged: all
    // 100000 arrive.
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.list);
        fileDrops = 0;
        dropped.clear();
        const auto lines = drag(std::string(R"("types": ["text/uri-list"], "data": {"text/uri-list": )") + c.list +
                                R"(}, "steps": ["enter", "position", "drop"])");
        // Fatal, because the next line indexes the third element.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[2], c.taken ? "finished 1 XdndActionCopy" : "finished 0 None");
        EXPECT_EQ(fileDrops, c.taken ? 1 : 0);
        EXPECT_EQ(dropped.size(), c.taken ? 100000u : 0u);
    }
}

TEST_F(XdndDrop, TextWithoutTerminatorArrivesWholeAtTheToolkitWindow) {
    // The private format's block claims far more bytes than it holds.
    const auto lines = drag(R"("types": ["UTF8_STRING", "com.quorlan.datatypes.Value"],
        "data": {"UTF8_STRING": "abc", "com.quorlan.datatypes.Value": "\u007f\u007f\u007f\u007f\u007f\u007f\u007f\u007fxyz"},
        "steps": ["enter", "position", "drop"])");
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "finished 1 XdndActionCopy", "answers 1 1"));
    ASSERT_EQ(reader->drops, 1);
    EXPECT_TRUE(reader->textRead);
    EXPECT_EQ(reader->text, "abc");
    // A count larger than the bytes that follow makes the size 0 and the read fail, while the text
    // of the same drop is unaffected.
    EXPECT_EQ(reader->valueSize, 0u);
    EXPECT_FALSE(reader->valueRead);
}

TEST_F(XdndDrop, CountedBytesOfAPrivateFormatAreRead) {
    // The block is a count in eight bytes, lowest byte first, and then the data: 3, seven zero
    // bytes, xyz.
    const auto lines = drag(R"("types": ["com.quorlan.datatypes.Value"],
        "data": {"com.quorlan.datatypes.Value": "\u0003\u0000\u0000\u0000\u0000\u0000\u0000\u0000xyz"},
        "steps": ["enter", "position", "drop"])");
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "finished 1 XdndActionCopy", "answers 1 1"));
    ASSERT_EQ(reader->drops, 1);
    EXPECT_FALSE(reader->textRead);
    EXPECT_EQ(reader->valueSize, 3u);
    EXPECT_TRUE(reader->valueRead);
    EXPECT_THAT(reader->value, ElementsAre('x', 'y', 'z'));
}

TEST_F(XdndDrop, PositionsAndDropsFromAnotherWindowAreIgnored) {
    // Taken for the drag's, the foreign position would get a status of its
    // own, and the foreign drop would end the drag before the real one.
    const auto lines = drag(R"("types": ["text/uri-list"], "data": {"text/uri-list": "file:///tmp/one\r\n"},
        "steps": ["enter", "foreign-position", "position", "foreign-drop", "position", "drop"])");
    // The source's own two positions account for both statuses; the foreign requests add no line.
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "status 1 XdndActionCopy",
                                   "finished 1 XdndActionCopy", "answers 2 1"));
    EXPECT_EQ(fileDrops, 1);
    EXPECT_THAT(dropped, ElementsAre("/tmp/one"));
}

TEST_F(XdndDrop, AnswersToOtherRequestsAreNotTakenForOurs) {
    const auto lines = drag(R"("types": ["text/uri-list"], "data": {"text/uri-list": "file:///tmp/one\r\n"},
        "stray": true, "steps": ["enter", "position", "drop"])");
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "finished 1 XdndActionCopy", "answers 1 1"));
    EXPECT_THAT(dropped, ElementsAre("/tmp/one"));
}

TEST_F(XdndDrop, ADisabledWindowTakesNoDrop) {
    host->setEnabled(false);
    const auto lines = drag(R"("types": ["text/uri-list"], "data": {"text/uri-list": "file:///tmp/one\r\n"},
        "steps": ["enter", "position", "drop"])");
    // Being disabled does not show in the status, which still accepts the copy; the refusal comes
    // only with the finish.
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "finished 0 None", "answers 1 1"));
    EXPECT_EQ(fileDrops, 0);
}

TEST_F(XdndDrop, LeavingWithoutDropDeliversNothing) {
    int left = 0;
    host->fileDragLeft.connect([&left] { ++left; }, lifetime.trackableInternals());
    const auto lines = drag(R"("types": ["text/uri-list"], "data": {"text/uri-list": "file:///tmp/one\r\n"},
        "steps": ["enter", "position", "leave"])");
    // A drag that leaves gets no finish, hence three lines and a count of "1 0".
    EXPECT_THAT(lines, ElementsAre("aware 5", "status 1 XdndActionCopy", "answers 1 0"));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(fileDrops, 0);
}

} // namespace

namespace {

// Our drags, dropped on (or cancelled over) the python3-xlib target of
// tests/data/xdnd, which drives the pointer and keyboard through XTEST.
//
// The drag runs on this thread until the button's release or Escape, which
// only the target gives: a target that fails or ends early would leave the
// drag waiting. So a watcher ends a drag that outlives its target as a user
// would, with Escape and then a click, and the test fails saying so.
class XdndDrag : public XdndDrop {
protected:
    // Runs the target on the watcher thread and startDrag, which returns once the drag is over, on
    // the calling one; then waits for the target's end and returns its output lines. The mutex
    // guards the two flags and the target's result while both threads run.
    std::vector<std::string> dragTo(const std::string& mode, const std::string& type,
                                    const std::function<void()>& startDrag) {
        std::mutex mutex;
        std::condition_variable changed;
        bool targetEnded = false;
        bool dragEnded = false;
        std::string endedByWatcher;
        TestSupport::ProgramRun target;
        std::thread watcher([&] {
            TestSupport::ProgramRun run = TestSupport::runProgram(
                {"/usr/bin/python3", dataFile("xdnd/xdnd_target.py"), mode, type}, kPeerBound);
            std::unique_lock<std::mutex> lock(mutex);
            target = std::move(run);
            targetEnded = true;
            changed.notify_all();
            for (const char* keys : {"key Escape", "click 1"}) {
                // In a passing run the drag has ended or soon does, so this returns without any
                // key being sent. Otherwise Escape goes out after 60 seconds and the click after
                // 60 more.
                if (changed.wait_for(lock, kDragEndBound, [&] { return dragEnded; }))
                    return;
                endedByWatcher += std::string(endedByWatcher.empty() ? "" : ", then ") + "xdotool " + keys;
                // Released while xdotool runs, because the test thread needs the mutex to report
                // that the drag has ended.
                lock.unlock();
                std::vector<std::string> arguments{"xdotool"};
                std::istringstream words(keys);
                for (std::string word; words >> word;)
                    arguments.push_back(word);
                TestSupport::runProgram(arguments);
                lock.lock();
            }
            if (!changed.wait_for(lock, kDragEndBound, [&] { return dragEnded; })) {
                // Nothing a user could do ended it: no test after this one
                // could run.
                std::fprintf(stderr, "the drag did not end after its target had ended, nor after %s\n%s%s",
                             endedByWatcher.c_str(), target.output.c_str(), target.errors.c_str());
                // The test thread is still inside startDrag, so it could neither join this thread
                // nor unwind; the process is ended without running destructors.
                std::_Exit(1);
            }
        });
        startDrag();
        {
            // Setting the flag under the mutex keeps the watcher from missing it between testing
            // the flag and going to sleep.
            const std::lock_guard<std::mutex> lock(mutex);
            dragEnded = true;
            changed.notify_all();
        }
        // The drag can be over before the target's process has exited, so the loop keeps serving
        // events until then.
        const bool ended = pumpUntil(
            [&] {
                const std::lock_guard<std::mutex> lock(mutex);
                return targetEnded;
            },
            kPumpSeconds);
        watcher.join();
        // A target that died holding the button would leave it down for
        // the tests after this one.
        if (!endedByWatcher.empty())
            TestSupport::runProgram({"xdotool", "mouseup", "1"});
        EXPECT_TRUE(ended) << "the drag target did not end";
        EXPECT_EQ(endedByWatcher, "") << "the drag went on after its target had ended:\n"
                                      << target.output << target.errors;
        expectPeerRan("the drag target", target);
        return linesOf(target.output);
    }

    // How long our drag may take to end once its target has: passing runs
    // take milliseconds.
    static constexpr std::chrono::seconds kDragEndBound{60};
};

TEST_F(XdndDrag, ReleasingTheButtonDropsAndTheTargetReadsOurData) {
    UI::DragPayload payload;
    payload.textProviders["String"] = [] { return String("dragged text"); };
    payload.byteProviders["String"] = [](std::vector<std::uint8_t>& bytes) { bytes = {1}; };
    payload.byteProviders["Value"] = [](std::vector<std::uint8_t>& bytes) { bytes = {'v'}; };
    const auto lines = dragTo("drop", "UTF8_STRING", [&] { host->startDrag(payload); });
    // "String" is offered once, as UTF8_STRING, although it has both a text and a byte provider;
    // the text is what the target receives, not the byte 1.
    EXPECT_THAT(lines, ElementsAre("enter UTF8_STRING com.quorlan.datatypes.Value", "drop", "data dragged text"));
}

TEST_F(XdndDrag, EscapeCancelsTheDrag) {
    UI::DragPayload payload;
    payload.textProviders["String"] = [] { return String("never dropped"); };
    const auto lines = dragTo("escape", "UTF8_STRING", [&] { host->startDrag(payload); });
    // There is neither a drop nor a data line: the target only sees the drag leave.
    EXPECT_THAT(lines, ElementsAre("enter UTF8_STRING", "leave"));
    EXPECT_EQ(fileDrops, 0);
}

TEST_F(XdndDrag, AFilePathTravelsAsAFileUri) {
    // The space and the two UTF-8 bytes of the accented letter are percent-encoded one byte at a
    // time, while the slashes stay. The escape \xA9 ends at the dot, which is no hex digit.
    const auto lines = dragTo("drop", "text/uri-list", [&] { host->dragFilePath("/tmp/a b/\xC3\xA9.wav"); });
    EXPECT_THAT(lines, ElementsAre("enter text/uri-list", "drop", "data file:///tmp/a%20b/%C3%A9.wav"));
}

} // namespace
