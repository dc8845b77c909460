/*
 * Checks how named commands reach their handlers, first on a bare command manager and then from a
 * window through its frame to the canvas. In both parts handlers are connected to a registered
 * name with a Trackable that bounds their life, and invoke() passes one shared handled flag
 * through them and returns its final value. The fixture's handlers write to a log, so a test can
 * tell which ran, in what order and what flag they saw. The window tests record senders instead,
 * which shows which calls got as far as the canvas.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CommandInvocation.h"
#include "Canvas/UI/CommandManager.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

class CommandManagerTest : public ::testing::Test {
protected:
    // A handler that logs its name and what it saw, and may take the command.
    void connect(const String& command, const std::string& name, bool takes, const Trackable& owner) {
        // Registering on every call is what lets two handlers share one name: a repeated
        // registerCommand() hands back the command with its earlier handlers still connected.
        manager.registerCommand(command).connect(
            [this, name, takes](const Command::CommandInvocation& invocation, bool& handled) {
                // The flag is read before this handler sets it, so "after a taker" means that an
                // earlier handler took the command.
                calls.push_back(name + (handled ? " after a taker" : "") + " " +
                                invocation.commandName().toStdString());
                if (takes)
                    handled = true;
            },
            owner.trackableInternals());
    }

    // Declared before owner, so owner is destroyed first, while the manager its handlers are
    // connected to still exists.
    Command::CommandManager manager;
    Trackable owner;
    std::vector<std::string> calls;
};

TEST_F(CommandManagerTest, ARegisteredCommandWithoutHandlersIsKnownButNotTaken) {
    manager.registerCommand("Post Event");
    EXPECT_TRUE(manager.hasCommand("Post Event"));
    // A known command without handlers and an unknown one both give false; only hasCommand() tells
    // them apart.
    EXPECT_FALSE(manager.invoke(Command::CommandInvocation("Post Event", nullptr)));
    EXPECT_FALSE(manager.invoke(Command::CommandInvocation("Unknown", nullptr)));
}

TEST_F(CommandManagerTest, EveryLiveHandlerRunsInConnectionOrder) {
    connect("Post Event", "first", true, owner);
    connect("Post Event", "second", false, owner);
    // The second handler leaves the flag alone, so the true set by the first survives to the
    // return value.
    EXPECT_TRUE(manager.invoke(Command::CommandInvocation("Post Event", nullptr)));
    EXPECT_THAT(calls, ElementsAre("first Post Event", "second after a taker Post Event"));
}

TEST_F(CommandManagerTest, AHandlerWhoseOwnerDiedIsSkipped) {
    auto shortLived = std::make_unique<Trackable>();
    // This handler would take the command, so the false below also proves that it did not run.
    connect("Post Event", "gone", true, *shortLived);
    connect("Post Event", "alive", false, owner);
    shortLived.reset();
    EXPECT_FALSE(manager.invoke(Command::CommandInvocation("Post Event", nullptr)));
    EXPECT_THAT(calls, ElementsAre("alive Post Event"));
}

TEST_F(CommandManagerTest, NamesAreCaseSensitive) {
    connect("Post Event", "handler", true, owner);
    EXPECT_FALSE(manager.hasCommand("post event"));
    EXPECT_FALSE(manager.invoke(Command::CommandInvocation("post event", nullptr)));
    EXPECT_TRUE(calls.empty());
}

TEST_F(CommandManagerTest, RegisteringAgainKeepsTheHandlers) {
    connect("Post Event", "handler", true, owner);
    manager.registerCommand("Post Event");
    EXPECT_TRUE(manager.invoke(Command::CommandInvocation("Post Event", nullptr)));
}

TEST_F(CommandManagerTest, AHandlerMayUnregisterItsOwnCommand) {
    manager.registerCommand("Once").connect(
        [this](const Command::CommandInvocation&, bool& handled) {
            // The command goes away while its own handlers are being run. The handler connected
            // after this one must still get its turn in this round, with the flag already set;
            // only the next invoke() finds nothing.
            manager.unregisterCommand("Once");
            handled = true;
        },
        owner.trackableInternals());
    connect("Once", "later", false, owner);
    EXPECT_TRUE(manager.invoke(Command::CommandInvocation("Once", nullptr)));
    EXPECT_THAT(calls, ElementsAre("later after a taker Once"));
    EXPECT_FALSE(manager.hasCommand("Once"));
    EXPECT_FALSE(manager.invoke(Command::CommandInvocation("Once", nullptr)));
}

// A widget that takes some commands before its frame sees them.
class CommandTakingWindow : public UITest::RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    bool handleCommand(const Command::CommandInvocation& invocation) override {
        // Returning true here ends the route at the widget. Other names go on to the base class,
        // and through it to the frame and the canvas.
        if (invocation.commandName() == "Mine")
            return true;
        return RecordingWindow::handleCommand(invocation);
    }
};

class WindowCommandTest : public UITest::CanvasFixture {};

TEST_F(WindowCommandTest, WindowsAndFramesReachTheCanvasHandlers) {
    Trackable observer;
    std::vector<UI::Window*> senders;
    for (const char* name : {"Mine", "Shared"}) {
        canvas->commandManager().registerCommand(name).connect(
            [&](const Command::CommandInvocation& invocation, bool& handled) {
                senders.push_back(invocation.sender());
                handled = true;
            },
            observer.trackableInternals());
    }
    auto* button = new CommandTakingWindow(frame(), nullptr, "Button", log);
    EXPECT_TRUE(button->invokeCommand("Shared", button));
    EXPECT_TRUE(frame().handleCommand("Shared", nullptr));
    EXPECT_TRUE(button->invokeCommand("Mine", button));
    // Three invocations succeed but only two senders arrive. "Mine" has a canvas handler too, so
    // its absence shows that the widget took it first; the null is the sender given to the frame
    // directly.
    EXPECT_THAT(senders, ElementsAre(button, nullptr));
    delete button;
}

} // namespace
