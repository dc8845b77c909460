/*
 * Runs lines through the console command manager and watches three outlets: the handlers of
 * registered commands, the delegate that receives lines no command claims, and the message boxes
 * the fixture captures. Covered are the choice of command, registration, the built-in help, errors
 * thrown by handlers or the delegate, and messages deferred to the run loop. Deferred messages
 * appear only when a test runs the loop, so the order of those calls matters.
 */
#include "ConsoleFixture.h"

#include "console/ConsoleCommandManager.h"

#include "kvbase/util/ExceptionBase.h"
#include "platform/RunLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

class ConsoleCommandManagerTest : public ConsoleTest::ConsoleFixture {
protected:
    // A command that records the lines it gets.
    void addRecorder(const String& name) {
        // The name is captured by value because the handler is called long after the parameter has
        // gone.
        manager.addCommand(name, String("Help of ") + name, [this, name](const String& line) {
            handled.push_back(name.toStdString() + ": " + line.toStdString());
        });
    }

    std::vector<std::string> handled;
};

TEST_F(ConsoleCommandManagerTest, TheFirstWordPicksTheCommandAndEverythingElseGoesToTheDelegate) {
    addRecorder("zeta");
    struct Case {
        const char* line;
        const char* handledAs; // null: the delegate gets it
    };
    // The handler gets the whole line with its blanks unchanged, its own name included. Nothing is
    // trimmed in front, so " zeta" has an empty first word and goes to the delegate; names must
    // match in full and in case, which rules out "zetas" and "Zeta".
    const Case cases[] = {
        {"zeta", "zeta: zeta"},
        {"zeta  two  words ", "zeta: zeta  two  words "},
        {"", nullptr},
        {"   ", nullptr},
        {" zeta", nullptr},
        {"Zeta", nullptr},
        {"zetas", nullptr},
        {"Help", nullptr},
        {"bogus words", nullptr},
    };
    for (const Case& c : cases) {
        // Both records are emptied so that each row sees only its own line.
        handled.clear();
        delegate.unknown.clear();
        manager.execute(c.line);
        if (c.handledAs) {
            EXPECT_THAT(handled, ElementsAre(c.handledAs)) << c.line;
            EXPECT_TRUE(delegate.unknown.empty()) << c.line;
        } else {
            EXPECT_TRUE(handled.empty()) << c.line;
            EXPECT_THAT(delegate.unknown, ElementsAre(c.line)) << c.line;
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConsoleCommandManagerTest, RegistrationRefusesBadNamesDuplicatesAndEmptyHandlers) {
    const auto noop = [](const String&) {
    };
    EXPECT_TRUE(manager.addCommand("alpha", "first", noop));
    EXPECT_FALSE(manager.addCommand("alpha", "second", noop));
    EXPECT_FALSE(manager.addCommand("two words", "x", noop));
    EXPECT_FALSE(manager.addCommand("", "x", noop));
    EXPECT_FALSE(manager.addCommand("empty", "x", ConsoleCommand::Manager::Handler()));
    // The refused duplicate must leave the first registration as it was.
    EXPECT_EQ(manager.commands().at("alpha").help, "first");
    EXPECT_EQ(manager.commands().count("empty"), 0u);
    // Nothing empty is ever called.
    manager.execute("empty");
    EXPECT_THAT(delegate.unknown, ElementsAre("empty"));
}

TEST_F(ConsoleCommandManagerTest, HelpListsTheCommandsOrShowsOne) {
    addRecorder("zeta");
    addRecorder("Beta");
    struct Case {
        const char* line;
        const char* caption;
        const char* text;
        UI::Native::MessageIcon icon;
    };
    // Blanks and tabs around the name are dropped, but all that remains counts as one name, so "%2
    // %1" is looked up whole. It also shows that placeholders in typed text are not filled in when
    // the message is built. "help " with a trailing blank asks for an empty name and gets the
    // warning.
    const Case cases[] = {
        {"help zeta", "Console Command Help for \"zeta\"", "Help of zeta", UI::Native::MessageIcon::None},
        {"help  zeta\t", "Console Command Help for \"zeta\"", "Help of zeta", UI::Native::MessageIcon::None},
        {"help nope", "Console Command Help", "\"nope\" is not a console command.",
         UI::Native::MessageIcon::Warning},
        {"help ", "Console Command Help", "\"\" is not a console command.", UI::Native::MessageIcon::Warning},
        {"help %2 %1", "Console Command Help", "\"%2 %1\" is not a console command.",
         UI::Native::MessageIcon::Warning},
    };
    for (const Case& c : cases) {
        boxes.clear();
        manager.execute(c.line);
        ASSERT_EQ(boxes.size(), 1u) << c.line;
        EXPECT_EQ(boxes[0].caption, c.caption) << c.line;
        EXPECT_EQ(boxes[0].text, c.text) << c.line;
        EXPECT_EQ(boxes[0].icon, c.icon) << c.line;
        EXPECT_EQ(boxes[0].owner, frame().nativeWindow());
    }
}

TEST_F(ConsoleCommandManagerTest, NothingThrownLeavesExecute) {
    // Three kinds of throw: a standard exception and the library's own base show their message,
    // with "%1" left as it is, while a plain int carries no text and gets the general sentence.
    manager.addCommand("std", "", [](const String&) { throw std::runtime_error("disk full"); });
    manager.addCommand("base", "", [](const String&) { throw Exception::Base("bad %1 argument"); });
    manager.addCommand("other", "", [](const String&) { throw 42; });
    // The delegate is called from execute as well, so what it throws must end in the same error
    // box.
    delegate.onUnknown = [] {
        throw std::runtime_error("from the window");
    };
    struct Case {
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        {"std", "disk full"},
        {"base", "bad %1 argument"},
        {"other", "The command failed with an unknown error."},
        {"unknown line", "from the window"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_NO_THROW(manager.execute(c.line)) << c.line;
        ASSERT_EQ(boxes.size(), 1u) << c.line;
        EXPECT_EQ(boxes[0].caption, ConsoleCommand::Manager::kErrorCaption);
        EXPECT_EQ(boxes[0].text, c.text) << c.line;
        EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::Error);
    }
}

TEST_F(ConsoleCommandManagerTest, ADeferredMessageShowsOnceFromTheLoop) {
    // There is room for one pending message; a later one is dropped, not queued.
    manager.showDeferredMessage("Params Compared", "All equal");
    manager.showDeferredMessage("Second", "dropped while the first is pending");
    EXPECT_TRUE(boxes.empty()) << "not before the command has returned";
    // One that arrives while the box is open is dropped too.
    whileBoxOpen = [this] {
        manager.showDeferredMessage("Third", "dropped while the box is open");
    };
    runLoop();
    // Cleared so that the box shown further down does not send the third message again.
    whileBoxOpen = nullptr;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Params Compared");
    EXPECT_EQ(boxes[0].text, "All equal");
    EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::None);
    // A second pass would bring up anything that had been queued after all.
    runLoop();
    EXPECT_EQ(boxes.size(), 1u);

    // Once shown, the next one comes.
    manager.showDeferredMessage("Again", "shown");
    runLoop();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Again");
}

TEST_F(ConsoleCommandManagerTest, AHalfEmptyMessageIsNotShownAndBlocksNothing) {
    struct Case {
        const char* caption;
        const char* text;
    };
    // Either part missing is enough to discard the message, and null pointers count as empty.
    const Case cases[] = {{"", "text only"}, {"caption only", ""}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        boxes.clear();
        manager.showDeferredMessage(c.caption, c.text);
        runLoop();
        EXPECT_TRUE(boxes.empty());
        // A discarded message must not take up the single pending place, or this one would be
        // dropped.
        manager.showDeferredMessage("Next", "shown");
        runLoop();
        ASSERT_EQ(boxes.size(), 1u) << (c.caption ? c.caption : "null");
        EXPECT_EQ(boxes[0].caption, "Next");
    }
}

} // namespace
