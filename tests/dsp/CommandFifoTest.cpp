/*
 * Tests the ring buffer that carries command pointers between threads, and the service that
 * settles commands coming back. The ring is tried at a fixed size and growing, on one thread and
 * then with a pusher and a popper running together. Those tests use made-up addresses, as only
 * order and identity matter there; the mailbox test uses real commands, because it checks which
 * ones get deleted.
 */
#include "ElementTestSupport.h"

#include "dsp/commands/CommandFifo.h"
#include "dsp/commands/CommandMailboxPair.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using DSP::CommandFifo;
using DSP::DSPCommand;

namespace {

// Commands are only compared by address here; they are never executed.
std::vector<DSPCommand*> fakeCommands(std::size_t count) {
    std::vector<DSPCommand*> commands(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Distinct, non-null addresses 16 bytes apart: index 0 gives 0x1000 and index 1 gives
        // 0x1010. They must not be dereferenced or deleted.
        commands[i] = reinterpret_cast<DSPCommand*>(std::uintptr_t(0x1000 + 16 * i));
    }
    return commands;
}

} // namespace

// One slot stays unused, so 512 slots take 511 commands. A fixed FIFO then refuses the next push
// instead of growing.
TEST(CommandFifo, FixedFifoHoldsOneLessThanItsSlots) {
    CommandFifo fifo("Test UI FIFO", 512, false);
    const auto commands = fakeCommands(512);
    for (std::size_t i = 0; i < 511; ++i) {
        ASSERT_TRUE(fifo.Push(commands[i])) << i;
    }
    EXPECT_TRUE(fifo.IsFull());
    EXPECT_FALSE(fifo.Push(commands[511]));
    EXPECT_EQ(fifo.GetSlotCount(), 512u);

    DSPCommand* out = nullptr;
    for (std::size_t i = 0; i < 511; ++i) {
        ASSERT_TRUE(fifo.Pop(out));
        EXPECT_EQ(out, commands[i]);
    }
    EXPECT_TRUE(fifo.IsEmpty());
}

TEST(CommandFifo, GrowableFifoDoublesAndKeepsTheOrder) {
    CommandFifo fifo("Test Process FIFO", 512, true);
    const auto commands = fakeCommands(700);
    // Start the ring part-way round, so the growth has to unwrap it.
    DSPCommand* out = nullptr;
    // Each push and pop moves both indices on by one, so the ring is empty again but starts at
    // slot 100. The 511 commands that follow run past the last slot and wrap.
    for (std::size_t i = 0; i < 100; ++i) {
        fifo.Push(commands[0]);
        fifo.Pop(out);
    }
    for (std::size_t i = 0; i < 511; ++i) {
        ASSERT_TRUE(fifo.Push(commands[i]));
    }
    EXPECT_EQ(fifo.GetSlotCount(), 512u);
    // The ring already holds 511 commands, so this push has to double the slots first.
    ASSERT_TRUE(fifo.Push(commands[511]));
    EXPECT_EQ(fifo.GetSlotCount(), 1024u);
    // Growth left readIndex 0 and writeIndex 511; the new command went there.
    EXPECT_EQ(fifo.GetReadIndex(), 0u);
    EXPECT_EQ(fifo.GetWriteIndex(), 512u);
    for (std::size_t i = 512; i < 700; ++i) {
        ASSERT_TRUE(fifo.Push(commands[i]));
    }
    // The first 511 commands were moved by the growth and the rest were pushed afterwards; the
    // order must hold across that seam.
    for (std::size_t i = 0; i < 700; ++i) {
        ASSERT_TRUE(fifo.Pop(out));
        ASSERT_EQ(out, commands[i]) << i;
    }
}

TEST(CommandFifo, PopFromAnEmptyFifoLeavesTheOutValue) {
    CommandFifo fifo("Test", 512, false);
    DSPCommand* out = fakeCommands(1)[0];
    EXPECT_FALSE(fifo.Pop(out));
    // The address depends only on the index, so a second call gives the same value to compare
    // with.
    EXPECT_EQ(out, fakeCommands(1)[0]);
}

TEST(CommandFifo, IndicesWrapAroundInOrder) {
    CommandFifo fifo("Test", 512, false);
    const auto commands = fakeCommands(600);
    DSPCommand* out = nullptr;
    for (std::size_t i = 0; i < 600; ++i) {
        ASSERT_TRUE(fifo.Push(commands[i]));
        ASSERT_TRUE(fifo.Pop(out));
        ASSERT_EQ(out, commands[i]);
    }
    // After 600 pops the read index has passed the end once and stands at 600 - 512 = 88.
    EXPECT_EQ(fifo.GetReadIndex(), 600u % 512u);
}

TEST(CommandFifo, LockNamesFollowTheFifoName) {
    CommandFifo fifo("Gain Process FIFO", 512, true);
    EXPECT_EQ(fifo.GetName(), String("Gain Process FIFO"));
    EXPECT_EQ(fifo.GetWriteLock().name(), String("Gain Process FIFO Write Lock"));
}

// One pusher and one popper on two threads, with growth on the way: every
// command arrives once and in order.
TEST(CommandFifo, OnePusherAndOnePopperSeeEveryCommandInOrder) {
    // Four slots hold only three commands, so the ring must grow as soon as the pusher gets
    // further ahead than that.
    CommandFifo fifo("Test", 4, true);
    constexpr std::size_t kCount = 20000;
    const auto commands = fakeCommands(kCount);
    std::thread popper([&] {
        std::size_t next = 0;
        DSPCommand* out = nullptr;
        while (next < kCount) {
            if (fifo.Pop(out)) {
                ASSERT_EQ(out, commands[next]) << next;
                ++next;
            } else {
                // Empty only means that the pusher is behind, so the popper gives way and tries
                // again.
                std::this_thread::yield();
            }
        }
    });
    for (std::size_t i = 0; i < kCount; ++i) {
        fifo.Push(commands[i]);
    }
    // Joining first makes sure the popper has finished before the FIFO is checked for leftovers.
    popper.join();
    EXPECT_TRUE(fifo.IsEmpty());
}

// The mailbox-pair service settles what came back: finished and one-shot
// commands are deleted (no host is told), recurring ones go back.
TEST(CommandMailboxPair, SettlesReturnedCommands) {
    CommandFifo processFifo("Pair Process FIFO", 512, true);
    CommandFifo uiFifo("Pair UI FIFO", 512, false);
    // Declared before the commands, so it outlives them and can still record their destruction.
    DSPTest::CommandLog log;
    auto oneShot = DSPTest::makeCommand(log, 1);
    auto recurring = DSPTest::makeCommand(log, 2, true, true);
    auto finishedRecurring = DSPTest::makeCommand(log, 3, true, true);
    finishedRecurring->Finish();
    // Taken before release() empties the unique_ptr; it is needed later to recognise the command
    // and delete it.
    DSPCommand* recurringAddress = recurring.get();
    // The FIFO holds raw pointers, so release() gives up ownership here and the service decides
    // what happens to each command.
    uiFifo.Push(oneShot.release());
    uiFifo.Push(recurring.release());
    uiFifo.Push(finishedRecurring.release());

    DSP::CommandMailboxPair pair(processFifo, uiFifo);
    pair.Service();

    EXPECT_TRUE(uiFifo.IsEmpty());
    // The one-shot command and the finished recurring one; the recurring one still running must
    // survive.
    EXPECT_EQ(log.destroyed.load(), 2);
    DSPCommand* out = nullptr;
    ASSERT_TRUE(processFifo.Pop(out));
    EXPECT_EQ(out, recurringAddress);
    EXPECT_FALSE(processFifo.Pop(out));
    // Popping took the command out of the FIFO, so the test has to delete it.
    delete recurringAddress;
}
