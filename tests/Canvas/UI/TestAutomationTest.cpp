/*
 * Checks the hooks that report to an automation server, with a listener in the server's place that
 * writes what it is told into a list of strings. The hooks are static and their state outlives a
 * test, so the fixture resets them before and after. Its constructor sets the starter, enables
 * automation, registers the canvas and empties the log; from then on a test calls a hook or feeds
 * the frame an event and compares the log. Two tests do without the fixture, to see automation
 * stay off when there is no server or when it fails to start.
 */
#include "CanvasFixture.h"
#include "InputEventKinds.h"

#include "Canvas/UI/TestAutomation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Without a server every hook is the "off" case: nothing turns automation
// on, and the instrumented texts pass through unchanged.
TEST(TestAutomationHooks, OffTheyChangeNothing) {
    // The test depends on there being no server, so whatever an earlier test set up is dropped
    // first.
    TestAutomation::reset();
    TestAutomation::enable("PLG:De 6 Redariz");
    EXPECT_FALSE(TestAutomation::isEnabled());
    int dummy = 0;
    // The address is just a non-null value and not a real canvas. With automation off it must not
    // be kept, which the null reads below confirm.
    TestAutomation::setCanvas(reinterpret_cast<UI::Canvas*>(&dummy));
    TestAutomation::setMainPluginWindow(reinterpret_cast<UI::MainPluginWindow*>(&dummy));
    TestAutomation::tick();
    TestAutomation::reportKeyEvent(0, 65, true);
    TestAutomation::reportMouseEvent(0, UI::Point{3, 4}, 1, true, nullptr);
    TestAutomation::reportDialogShown("Caption", "Text");
    TestAutomation::passNamedValue("Show", "Title", "Name");
    EXPECT_FALSE(TestAutomation::isEnabled());
    EXPECT_EQ(TestAutomation::registeredCanvas(), nullptr);
    EXPECT_EQ(TestAutomation::registeredMainPluginWindow(), nullptr);

    // The texts include an empty and a null string and one with a placeholder, which has to come
    // through unfilled.
    for (const String& text : {String("InLineEdit"), String(""), String(), String("100 %1")}) {
        const String passed = TestAutomation::passText("DLOG Dismissed", text, 0);
        EXPECT_EQ(passed, text);
        // Checked on its own, so that a null string turned into an empty one would show up even if
        // the two compare equal.
        EXPECT_EQ(passed.isNull(), text.isNull());
    }
}

// A server that writes what it is told into a log.
class RecordingListener : public TestAutomation::Listener {
public:
    // The log is held by reference and the destructor still writes to it, so it has to outlive the
    // listener.
    explicit RecordingListener(std::vector<std::string>& log)
        : m_log(log) {}
    ~RecordingListener() override { m_log.push_back("gone"); }

    // Runs inside poll once the entry is written, which lets a test call a hook while a poll is
    // under way.
    std::function<void()> onPoll;

    void poll() override {
        m_log.push_back("poll");
        if (onPoll)
            onPoll();
    }
    void reportDialog(const String& caption, const String& text) override {
        m_log.push_back("dialog " + caption.toStdString() + "|" + text.toStdString());
    }
    String logEvent(const String& category, const String& text, std::uint32_t value) override {
        m_log.push_back("event " + category.toStdString() + "|" + text.toStdString() + "|" +
                        std::to_string(value));
        // The answer differs from the text handed in, so a test can tell whether a hook returned
        // the server's answer or passed its own argument through.
        return String("answer to ") + text;
    }
    void reportWindowEvent(const String& title, const String& name, const String& event) override {
        m_log.push_back("window " + title.toStdString() + "|" + name.toStdString() + "|" +
                        event.toStdString());
    }

private:
    std::vector<std::string>& m_log;
};

// A canvas with automation on: the server records into `events`.
class TestAutomationOn : public UITest::CanvasFixture {
protected:
    TestAutomationOn() {
        TestAutomation::reset();
        // The starter has to be set before enable, which calls it at once.
        TestAutomation::setServerStarter([this](const String& name) {
            events.push_back("start " + name.toStdString());
            auto server = std::make_unique<RecordingListener>(events);
            // Ownership goes to the caller with the return; this pointer is good until a reset
            // destroys the server.
            listener = server.get();
            return server;
        });
        TestAutomation::enable("PLG:Test");
        // The fixture's canvas came first; a canvas registers as it is made.
        TestAutomation::setCanvas(canvas.get());
        // Drops the "start" entry, so that a test finds in the log just what it caused itself.
        events.clear();
    }
    // This body runs before the members are destroyed, so the listener's last entry goes into a
    // log that still exists.
    ~TestAutomationOn() override { TestAutomation::reset(); }

    std::vector<std::string> events;
    RecordingListener* listener = nullptr;
};

TEST_F(TestAutomationOn, TheServerStartsOnceAndTheRegistrationsFollowTheObjects) {
    EXPECT_TRUE(TestAutomation::isEnabled());
    TestAutomation::enable("PLG:Again");
    EXPECT_TRUE(events.empty()) << "a running server is not started again";
    EXPECT_EQ(TestAutomation::registeredCanvas(), canvas.get());

    {
        // Making a canvas registers it in place of the one before.
        UI::Canvas second("Second", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
        EXPECT_EQ(TestAutomation::registeredCanvas(), &second);
        // The fixture's canvas is registered again while the second still lives, so the second is
        // no longer the registered one when the block ends and its going must leave the
        // registration alone.
        TestAutomation::setCanvas(canvas.get());
    }
    EXPECT_EQ(TestAutomation::registeredCanvas(), canvas.get()) << "another canvas going clears nothing";
    // The registered canvas going clears it (a canvas of its own: the
    // fixture's frames must not outlive theirs).
    auto third = std::make_unique<UI::Canvas>("Third", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
    EXPECT_EQ(TestAutomation::registeredCanvas(), third.get());
    third.reset();
    EXPECT_EQ(TestAutomation::registeredCanvas(), nullptr);
}

// The server is the process's one, and every thread that owns an editor
// calls the hooks: it belongs to the thread whose editor started it, and on
// any other thread automation reads as off, so only its own thread ever
// reaches it.
TEST_F(TestAutomationOn, AnotherUserInterfaceThreadSeesAutomationOff) {
    std::vector<std::string> seen;
    std::thread other([&] {
        // A server is already running on the fixture's thread; this call must neither start
        // another nor turn automation on for this thread.
        TestAutomation::enable("PLG:Other");
        seen.push_back(TestAutomation::isEnabled() ? "enabled" : "off");
        seen.push_back(TestAutomation::registeredCanvas() ? "a canvas" : "no canvas");
        int dummy = 0;
        TestAutomation::setCanvas(reinterpret_cast<UI::Canvas*>(&dummy));
        TestAutomation::tick();
        TestAutomation::reportKeyEvent(0, 65, true);
        TestAutomation::reportDialogShown("Caption", "Text");
        TestAutomation::passNamedValue("Show", "Title", "Name");
        seen.push_back(TestAutomation::passText("DLOG Dismissed", "Text", 0).toStdString());
    });
    // After the join the list can be read without a lock, as its writer has ended.
    other.join();
    // The text came back as "Text" and not as "answer to Text", so the server was not asked.
    EXPECT_THAT(seen, ElementsAre("off", "no canvas", "Text"));
    EXPECT_TRUE(events.empty()) << "nothing reached the server from the other thread";
    EXPECT_EQ(TestAutomation::registeredCanvas(), canvas.get());
    TestAutomation::tick();
    EXPECT_THAT(events, ElementsAre("poll")) << "its own thread still reaches it";
}

TEST(TestAutomationStart, AServerThatDoesNotStartLeavesAutomationOff) {
    TestAutomation::reset();
    int starts = 0;
    // A null listener stands for a server that could not be started. It is not remembered as a
    // final answer: the second enable calls the starter again.
    TestAutomation::setServerStarter([&starts](const String&) {
        ++starts;
        return std::unique_ptr<TestAutomation::Listener>();
    });
    TestAutomation::enable("PLG:Test");
    EXPECT_FALSE(TestAutomation::isEnabled());
    TestAutomation::enable("PLG:Test");
    EXPECT_EQ(starts, 2) << "the next editor tries again";
    // The starter refers to a local variable, so the hooks are reset before the test returns.
    TestAutomation::reset();
}

TEST_F(TestAutomationOn, TheTickPollsButNeverFromInsideAPoll) {
    // If a tick inside a poll polled again, that poll would tick in turn and the calls would not
    // end.
    listener->onPoll = [] {
        TestAutomation::tick();
    };
    canvas->onTick();
    TestAutomation::tick();
    // One poll comes from the canvas's tick and one from the direct call; the two nested ticks add
    // nothing.
    EXPECT_THAT(events, ElementsAre("poll", "poll"));
}

TEST_F(TestAutomationOn, OnlyHandledKeyPressesAndReleasesAreLogged) {
    auto* window = make("W", nullptr, UI::Rect(0, 49, 0, 49));
    // The window accepts the character as well, yet the expected log has no entry for it.
    window->handles = {"keyDown", "keyUp", "char"};
    window->takeFocus();
    // Empties the log again, so that nothing the window's making or its taking the focus may have
    // written counts.
    events.clear();
    frame().handleKeyEvent(UITest::kKeyDown, 65, 'a', 0, false);
    frame().handleKeyEvent(UITest::kCharacter, 65, 'a', 0, false);
    frame().handleKeyEvent(UITest::kKeyUp, 65, 'a', 0, false);
    // With nothing handled any more, the press of 66 still goes through the frame but leaves no
    // entry.
    window->handles.clear();
    frame().handleKeyEvent(UITest::kKeyDown, 66, 'b', 0, false);
    EXPECT_THAT(events, ElementsAre("event KeyboardEvent|KeyPress|65", "event KeyboardEvent|KeyRelease|65"));
}

TEST_F(TestAutomationOn, HandledMouseEventsAreLoggedAtTheirScreenPoint) {
    platform->clientOrigins[host->nativeWindow()] = UI::Point{300, 200};
    auto* window = make("W", nullptr, UI::Rect(10, 59, 10, 59));
    window->handles = {"leftDown", "rightDown"};
    frame().handleMouseEvent(UITest::kLeftDown, UI::Point{15, 16}, UITest::kLeftButton, 0);
    frame().handleMouseEvent(UITest::kLeftUp, UI::Point{15, 16}, 0, 0); // not handled
    frame().handleMouseEvent(UITest::kRightDown, UI::Point{20, 30}, 4, 0);
    // The host's client origin is added to the frame's point: 300 + 15 and 200 + 16 give
    // (315,216), 300 + 20 and 200 + 30 give (320,230). The number at the end is the button
    // argument of the call.
    EXPECT_THAT(events,
                ElementsAre("event MouseEvent|LeftDown(315,216)|1", "event MouseEvent|RightDown(320,230)|4"));
}

TEST_F(TestAutomationOn, AtScaleTwoMouseEventsAreLoggedInTheScreensPixels) {
    host->scale = 2.0f;
    platform->clientOrigins[host->nativeWindow()] = UI::Point{300, 200};
    auto* window = make("W", nullptr, UI::Rect(10, 59, 10, 59));
    window->handles = {"leftDown"};
    frame().handleMouseEvent(UITest::kLeftDown, UI::Point{15, 16}, UITest::kLeftButton, 0);
    // The point is scaled first and the origin added unscaled: 300 + 15 * 2 = 330 and 200 + 16 * 2
    // = 232.
    EXPECT_THAT(events, ElementsAre("event MouseEvent|LeftDown(330,232)|1"));
}

TEST_F(TestAutomationOn, MouseReportsNameEachKindAndPlaceAFrameWithoutWindowAtTheOrigin) {
    const char* const names[] = {"LeftDown", "LeftUp",      "LeftDblClk", "RightDown",
                                 "RightUp",  "RightDblClk", "Move",       "Wheel"};
    for (std::int32_t kind = 0; kind < 8; ++kind)
        TestAutomation::reportMouseEvent(kind, UI::Point{3, 4}, 0, true, nullptr);
    // Kinds run from 0 to 7. The values just outside, 8 and -1, are dropped, so ten calls leave
    // eight entries.
    TestAutomation::reportMouseEvent(8, UI::Point{3, 4}, 0, true, nullptr);
    TestAutomation::reportMouseEvent(-1, UI::Point{3, 4}, 0, true, nullptr);
    // Fatal, because the loop below indexes the log by kind.
    ASSERT_EQ(events.size(), 8u);
    for (std::size_t kind = 0; kind < 8; ++kind)
        EXPECT_EQ(events[kind], "event MouseEvent|" + std::string(names[kind]) + "(0,0)|0");
}

TEST_F(TestAutomationOn, DialogsTextsAndWindowChangesReachTheServer) {
    TestAutomation::reportDialogShown("Caption %1", "Text");
    // With a server running, the caller gets the server's answer in place of its own text.
    EXPECT_EQ(TestAutomation::passText("EditText", "InLineEdit", 0), "answer to InLineEdit");
    TestAutomation::passNamedValue("Show", "Title", "Name");
    EXPECT_THAT(events, ElementsAre("dialog Caption %1|Text", "event EditText|InLineEdit|0",
                                    "window Title|Name|Show"));
    // The reset destroys the server, whose destructor writes "gone" as the last entry.
    TestAutomation::reset();
    EXPECT_EQ(events.back(), "gone");
    EXPECT_FALSE(TestAutomation::isEnabled());
}

} // namespace
