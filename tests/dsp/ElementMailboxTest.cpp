/*
 * Follows commands through an element's mailbox. PostCommand puts a command into the Process FIFO,
 * Process executes it and hands it back through the UI FIFO, and ServiceMailbox then deletes it or
 * posts it again if it is recurring and unfinished. When the host has seen no block for a while,
 * the control side executes the commands itself under the processing lock. The log records
 * executions and deletions, and the host counts posted, retired and in-flight commands, so each
 * test can show that nothing is lost, run out of order or deleted twice.
 */
#include "ElementTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using DSPTest::CommandLog;
using DSPTest::FakeElementHost;
using DSPTest::makeCommand;
using DSPTest::PlainTestElement;

namespace {

class ElementMailbox : public ::testing::Test {
protected:
    // While a block is running the host counts as processing: commands are
    // queued, not executed by the poster.
    void Drain() {
        // Process runs inside a process call, as in a real block, so the host counts as active
        // while the element drains.
        host.BeginProcessCall();
        element.Process(0, nullptr);
        host.EndProcessCall();
    }

    // Declared before the element, which takes its address, so the host is built first and
    // destroyed after it.
    FakeElementHost host;
    PlainTestElement element{&host};
    CommandLog log;
};

} // namespace

TEST_F(ElementMailbox, OneShotCommandMakesOneRoundTrip) {
    host.BeginProcessCall();
    element.PostCommand(makeCommand(log, 1));
    // The host is inside a process call, so posting only queues the command.
    EXPECT_EQ(log.executedCount.load(), 0);
    EXPECT_EQ(host.PostedCount(), 1u);

    element.Process(0, nullptr);
    EXPECT_EQ(log.ExecutionOrder(), std::vector<int>{1});
    EXPECT_EQ(log.destroyed.load(), 0) << "the processing side never deletes";
    EXPECT_EQ(element.idleCount.load(), 1);

    element.ServiceMailbox();
    EXPECT_EQ(log.destroyed.load(), 1);
    EXPECT_EQ(host.RetiredCount(), 1u);
    EXPECT_EQ(host.InFlightCount(), 0u);
    EXPECT_EQ(element.servicedCount.load(), 1);

    // A second round finds both FIFOs empty and must not run the command again.
    element.Process(0, nullptr);
    element.ServiceMailbox();
    EXPECT_EQ(log.executedCount.load(), 1);
    host.EndProcessCall();
}

TEST_F(ElementMailbox, RecurringCommandRunsUntilFinished) {
    host.BeginProcessCall();
    auto command = makeCommand(log, 7, /*keepPosted*/ true, /*recurring*/ true);
    // PostCommand takes the ownership, so this raw pointer is for the later Finish call. It is
    // valid until ServiceMailbox deletes the command.
    auto* recurring = command.get();
    element.PostCommand(std::move(command));
    for (int round = 0; round < 3; ++round) {
        // One round is one execution: Process runs the command and hands it back, and
        // ServiceMailbox queues it again.
        element.Process(0, nullptr);
        element.ServiceMailbox();
    }
    EXPECT_EQ(log.executedCount.load(), 3);
    EXPECT_EQ(log.destroyed.load(), 0);

    // Finished while in flight: it comes back once more and is deleted.
    element.Process(0, nullptr);
    recurring->Finish();
    element.ServiceMailbox();
    EXPECT_EQ(log.destroyed.load(), 1);
    // Reposting does not count as a new post: four executions, but one command posted and one
    // retired.
    EXPECT_EQ(host.PostedCount(), 1u);
    EXPECT_EQ(host.RetiredCount(), 1u);
    element.Process(0, nullptr);
    EXPECT_EQ(log.executedCount.load(), 4);
    host.EndProcessCall();
}

TEST_F(ElementMailbox, NonRecurringCommandThatAsksToStayIsNotReposted) {
    host.BeginProcessCall();
    // Staying needs both flags; keepPosted alone ends in deletion after one trip.
    element.PostCommand(makeCommand(log, 1, /*keepPosted*/ true, /*recurring*/ false));
    element.Process(0, nullptr);
    element.ServiceMailbox();
    EXPECT_EQ(log.destroyed.load(), 1);
    host.EndProcessCall();
}

TEST_F(ElementMailbox, FinishedBeforeItRunsIsStillExecutedOnceButNotReposted) {
    host.BeginProcessCall();
    auto command = makeCommand(log, 1, true, true);
    // Finish does not cancel a command. It is looked at when the command comes back, so the first
    // run still happens.
    command->Finish();
    element.PostCommand(std::move(command));
    element.Process(0, nullptr);
    element.ServiceMailbox();
    EXPECT_EQ(log.executedCount.load(), 1);
    EXPECT_EQ(log.destroyed.load(), 1);
    host.EndProcessCall();
}

// With no block for more than 2.5 s the poster runs the command at once,
// after the commands queued before it.
TEST_F(ElementMailbox, StoppedProcessingExecutesOnThePostingThread) {
    host.BeginProcessCall();
    element.PostCommand(makeCommand(log, 1));
    element.PostCommand(makeCommand(log, 2));
    host.EndProcessCall();

    // The limit is reached at exactly 2500 ms: at 2499 the host is still active and command 3 is
    // queued, one millisecond later it is not.
    host.AdvanceMs(2499);
    EXPECT_TRUE(host.IsProcessingActive());
    element.PostCommand(makeCommand(log, 3));
    EXPECT_EQ(log.executedCount.load(), 0) << "still within 2.5 s of the last block";

    host.AdvanceMs(1);
    EXPECT_FALSE(host.IsProcessingActive());
    // Commands 1 to 3 are drained first and 4 runs after them, which keeps the order of posting.
    element.PostCommand(makeCommand(log, 4));
    EXPECT_EQ(log.ExecutionOrder(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(log.destroyed.load(), 1) << "the direct one is retired at once; the drained ones come back";
    // No Process call was made in this test; the one Idle comes from the drain on the posting
    // thread.
    EXPECT_EQ(element.idleCount.load(), 1);

    // The three drained commands were waiting in the UI FIFO, and this call retires them.
    element.ServiceMailbox();
    EXPECT_EQ(log.destroyed.load(), 4);
    EXPECT_EQ(host.PostedCount(), 4u);
    EXPECT_EQ(host.RetiredCount(), 4u);
}

TEST_F(ElementMailbox, StoppedProcessingWithTheLockBusyQueuesUntilServiced) {
    host.StopProcessing();
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // The lock has to be held by another thread for the poster to find it busy. The two flags make
    // sure it is taken before the post and let go only after both checks.
    std::thread holder([&] {
        host.processingLock.lock();
        held = true;
        while (!release) {
            std::this_thread::yield();
        }
        host.processingLock.unlock();
    });
    while (!held) {
        std::this_thread::yield();
    }

    element.PostCommand(makeCommand(log, 1));
    EXPECT_EQ(log.executedCount.load(), 0);
    element.ServiceMailbox();
    EXPECT_EQ(log.executedCount.load(), 0) << "the service only tries the lock";

    release = true;
    holder.join();
    // With the lock free, one call does the whole trip: it executes the queued command, then
    // retires it.
    element.ServiceMailbox();
    EXPECT_EQ(log.executedCount.load(), 1);
    EXPECT_EQ(log.destroyed.load(), 1);
    EXPECT_EQ(element.idleCount.load(), 0) << "the control-side drain does not call Idle";
}

TEST_F(ElementMailbox, ControlSideDrainKeepsRecurringCommandsInOrder) {
    host.BeginProcessCall();
    element.PostCommand(makeCommand(log, 1, true, true));
    element.PostCommand(makeCommand(log, 2));
    element.PostCommand(makeCommand(log, 3, true, true));
    // The commands were queued while the host was active; stopping it now leaves them for
    // ServiceMailbox to execute.
    host.StopProcessing();

    element.ServiceMailbox();
    EXPECT_EQ(log.ExecutionOrder(), (std::vector<int>{1, 2, 3}));
    // Command 2 is done and deleted, while 1 and 3 are queued again in their old order for the
    // next call.
    EXPECT_EQ(log.destroyed.load(), 1);

    element.ServiceMailbox();
    EXPECT_EQ(log.ExecutionOrder(), (std::vector<int>{1, 2, 3, 1, 3}));
}

// A full UI FIFO never costs a command: the drain stops, the rest waits in
// the Process FIFO, and Idle still runs.
TEST_F(ElementMailbox, FullUIFifoStopsTheDrainWithoutDroppingCommands) {
    // More than the UI FIFO can take. The Process FIFO grows and accepts all 600; the UI FIFO is
    // full after 511, which leaves 89 for a later block.
    constexpr int kCommands = 600;
    host.BeginProcessCall();
    for (int i = 0; i < kCommands; ++i) {
        element.PostCommand(makeCommand(log, i));
    }
    element.Process(0, nullptr);
    EXPECT_EQ(log.executedCount.load(), 511);
    EXPECT_EQ(element.idleCount.load(), 1);

    element.Process(0, nullptr);
    // A command is run only if there is room to hand it back, since the processing side may not
    // delete it.
    EXPECT_EQ(log.executedCount.load(), 511) << "nothing runs while the UI FIFO is still full";
    EXPECT_EQ(element.idleCount.load(), 2);

    element.ServiceMailbox();
    EXPECT_EQ(log.destroyed.load(), 511);
    // ServiceMailbox has emptied the UI FIFO, so the remaining 89 commands run and are retired.
    element.Process(0, nullptr);
    element.ServiceMailbox();
    host.EndProcessCall();

    const std::vector<int> order = log.ExecutionOrder();
    ASSERT_EQ(order.size(), std::size_t(kCommands));
    for (int i = 0; i < kCommands; ++i) {
        ASSERT_EQ(order[std::size_t(i)], i);
    }
    EXPECT_EQ(log.destroyed.load(), kCommands);
    EXPECT_EQ(host.InFlightCount(), 0u);
}

TEST_F(ElementMailbox, DestroyingAnElementRetiresEveryQueuedCommand) {
    {
        PlainTestElement doomed(&host);
        host.BeginProcessCall();
        doomed.PostCommand(makeCommand(log, 1));
        doomed.PostCommand(makeCommand(log, 2));
        doomed.Process(0, nullptr);
        // At destruction commands 1 and 2 have run and wait in the UI FIFO, while 3 is still in
        // the Process FIFO. Both queues must be emptied and each command reported to the host.
        doomed.PostCommand(makeCommand(log, 3));
        host.EndProcessCall();
    }
    EXPECT_EQ(log.destroyed.load(), 3);
    EXPECT_EQ(host.RetiredCount(), 3u);
    EXPECT_EQ(host.InFlightCount(), 0u);
}

// A command that throws on the processing side is still handed back and
// deleted once; the lock is free again.
TEST_F(ElementMailbox, ThrowingCommandIsHandedBackAndTheLockReleased) {
    host.BeginProcessCall();
    auto command = makeCommand(log, 1);
    command->onExecute = [] {
        throw std::runtime_error("boom");
    };
    element.PostCommand(std::move(command));
    element.PostCommand(makeCommand(log, 2));
    // The exception leaves Process and ends the drain, so command 2 has to wait for the next call.
    EXPECT_THROW(element.Process(0, nullptr), std::runtime_error);
    bool freeForOthers = false;
    // Another thread tries the lock, because a try by the thread that might still hold it would
    // prove nothing.
    std::thread other([&] {
        freeForOthers = host.processingLock.tryLock();
        if (freeForOthers) {
            host.processingLock.unlock();
        }
    });
    other.join();
    EXPECT_TRUE(freeForOthers);

    element.Process(0, nullptr);
    element.ServiceMailbox();
    host.EndProcessCall();
    EXPECT_EQ(log.ExecutionOrder(), (std::vector<int>{1, 2}));
    EXPECT_EQ(log.destroyed.load(), 2);
    EXPECT_EQ(host.InFlightCount(), 0u);
}

// The control side executes a queued command itself once audio has stopped;
// when that throws, the host still hears of the command before it is
// deleted, so its list of commands in flight holds no dangling pointer.
TEST_F(ElementMailbox, CommandThrowingInTheControlSideDrainIsRetired) {
    host.BeginProcessCall();
    auto command = makeCommand(log, 1);
    command->onExecute = [] {
        throw std::runtime_error("boom");
    };
    element.PostCommand(std::move(command));
    host.EndProcessCall();
    // Stopped after the post, so the command is already queued and ServiceMailbox is the one that
    // runs it and meets the exception.
    host.StopProcessing();
    EXPECT_THROW(element.ServiceMailbox(), std::runtime_error);
    EXPECT_EQ(log.destroyed.load(), 1);
    EXPECT_EQ(host.RetiredCount(), 1u);
    EXPECT_EQ(host.InFlightCount(), 0u);
}

TEST_F(ElementMailbox, ChildrenAreDrainedAndServicedBeforeTheirParent) {
    std::vector<String> trace;
    PlainTestElement first(&host, 48000.0f, 1, 1, "First");
    PlainTestElement second(&host, 48000.0f, 1, 1, "Second");
    element.AddChild(&first);
    element.AddChild(&second);
    // The three elements write their names into one list from Idle, which shows the order across
    // the tree.
    element.idleTrace = first.idleTrace = second.idleTrace = &trace;

    Drain();
    // Children come in the order they were added, then the parent, whose default name is "Test".
    EXPECT_EQ(trace, (std::vector<String>{"First", "Second", "Test"}));

    element.ServiceMailbox();
    EXPECT_EQ(first.servicedCount.load(), 1);
    EXPECT_EQ(second.servicedCount.load(), 1);
}

// Two threads: the control thread posts while the processing thread runs
// blocks. Every command runs once, in order, and is retired once.
TEST_F(ElementMailbox, CommandsCrossBetweenTwoThreads) {
    constexpr int kCommands = 3000;
    // One process call spans the whole test. The host stays active, so the posting thread queues
    // its commands and does not execute them itself.
    host.BeginProcessCall();
    std::atomic<bool> stop{false};
    std::thread processing([&] {
        while (!stop) {
            element.Process(0, nullptr);
        }
        // One more drain after the stop flag is seen, for commands posted since the last pass of
        // the loop.
        element.Process(0, nullptr);
    });
    for (int i = 0; i < kCommands; ++i) {
        element.PostCommand(makeCommand(log, i));
        // Servicing at 0, 64, 128 and so on empties the UI FIFO while the other thread fills it.
        if (i % 64 == 0) {
            element.ServiceMailbox();
        }
    }
    stop = true;
    processing.join();
    // Whatever the processing thread left behind (a full UI FIFO stops a
    // drain) comes through in a few more rounds.
    for (int round = 0; round < 100 && log.destroyed.load() < kCommands; ++round) {
        // After the join this thread plays both sides in turn. The limit of 100 rounds lets a lost
        // command fail the checks below instead of hanging the test.
        element.ServiceMailbox();
        element.Process(0, nullptr);
    }
    element.ServiceMailbox();
    host.EndProcessCall();

    const std::vector<int> order = log.ExecutionOrder();
    ASSERT_EQ(order.size(), std::size_t(kCommands));
    for (int i = 0; i < kCommands; ++i) {
        ASSERT_EQ(order[std::size_t(i)], i);
    }
    EXPECT_EQ(host.InFlightCount(), 0u);
}
