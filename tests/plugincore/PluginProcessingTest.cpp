/*
 * Drives whole host blocks through a real plugin instance and checks what its recording transform
 * and elements saw. Most tests set config() first, then call create(), then send audio through
 * processBlock() or a selector through call(), and last read the records in transform(),
 * recorder() or events(). A host block longer than 8192 frames reaches the transform as several
 * sub-blocks, so many buffer lengths here are chosen to force a split. Time-dependent tests
 * install a manual clock before create(). Others provoke exceptions, exhausted scratch memory and
 * heap use during processing.
 */
#include "PluginFixture.h"

#include "support/AllocationCounter.h"

#include "console/profiler/BufferProfiler.h"
#include "kvbase/util/CriticalSection.h"
#include "plugincore/ThreadController.h"

namespace PluginTest {
namespace {

using PluginProcessing = PluginFixture;

// 20000 frames split into 8192 + 8192 + 3616. Each sub-block's position is the host's 1000 plus
// the frames already handled: 1000, 1000 + 8192 = 9192, then 9192 + 8192 = 17384.
TEST_F(PluginProcessing, TwentyThousandFramesSplitIntoMaximumBlocksWithAdvancingPosition) {
    create();
    StereoBuffers buffers(20000);
    TransportInfo host = transportAt(1000.0);

    ASSERT_EQ(processBlock(20000, buffers.pointers, &host), HostCallbackOk);

    ASSERT_EQ(transform().subBlockCount.load(), 3);
    const std::uint32_t frames[] = {8192, 8192, 3616};
    const std::int64_t positions[] = {1000, 9192, 17384};
    for (int i = 0; i < 3; ++i) {
        const SubBlock& block = transform().subBlocks[static_cast<std::size_t>(i)];
        EXPECT_EQ(block.frames, frames[i]) << i;
        // The sub-block must point into the host's own buffer at its frame offset, so this also
        // fails if the audio was copied elsewhere first.
        EXPECT_EQ(block.first, buffers.left.data() + 8192 * i) << i;
        ASSERT_TRUE(block.position.valid) << i;
        EXPECT_EQ(block.position.value, positions[i]) << i;
    }
    // The host's own record is never written.
    EXPECT_EQ(host.samplePosition, 1000.0);
    // The instance's copy of the transport exists only during the call; afterwards there is none
    // to read.
    EXPECT_EQ(m_plugin->transportCopy(), nullptr);
}

// Covers one frame, an exact maximum, one frame past it and an exact multiple. 8193 must leave a
// last block of 1, and 16384 must give two full blocks with no empty third.
TEST_F(PluginProcessing, BlockLengthsAroundTheMaximum) {
    struct Case {
        std::int32_t frames;
        std::vector<std::uint32_t> subBlocks;
    };
    const Case cases[] = {{1, {1}}, {8192, {8192}}, {8193, {8192, 1}}, {16384, {8192, 8192}}};
    create();
    StereoBuffers buffers(16384);
    for (const Case& c : cases) {
        // Zeroed before each case so that the count asserted below belongs to this call alone.
        transform().subBlockCount.store(0);
        ASSERT_EQ(processBlock(c.frames, buffers.pointers), HostCallbackOk);
        ASSERT_EQ(transform().subBlockCount.load(), static_cast<int>(c.subBlocks.size())) << c.frames;
        for (std::size_t i = 0; i < c.subBlocks.size(); ++i)
            EXPECT_EQ(transform().subBlocks[i].frames, c.subBlocks[i]) << c.frames;
    }
}

TEST_F(PluginProcessing, APositionWithoutItsFlagIsNeitherAdvancedNorReported) {
    create();
    StereoBuffers buffers(9000);
    // The position value is present but its flag is off. With 9000 frames there is a second
    // sub-block, where a wrongly advanced position would show.
    TransportInfo host = transportAt(1000.0, false);
    ASSERT_EQ(processBlock(9000, buffers.pointers, &host), HostCallbackOk);
    ASSERT_EQ(transform().subBlockCount.load(), 2);
    EXPECT_FALSE(transform().subBlocks[0].position.valid);
    EXPECT_FALSE(transform().subBlocks[1].position.valid);
}

TEST_F(PluginProcessing, ANullTransportMeansNoTransport) {
    create();
    StereoBuffers buffers(64);
    ASSERT_EQ(processBlock(64, buffers.pointers, nullptr), HostCallbackOk);
    EXPECT_FALSE(transform().subBlocks[0].position.valid);
    EXPECT_FALSE(transform().subBlocks[0].tempo.valid);
    // A call without a transport must leave no host pointer behind for later readers.
    EXPECT_EQ(m_plugin->lastHostTransport(), nullptr);
}

TEST_F(PluginProcessing, EveryElementDrainsItsMailboxOncePerHostBlockBeforeAnyAudio) {
    config().secondElement = true;
    create();
    StereoBuffers buffers(20000);
    // Baselines are taken after create(), so drains made while the instance was being set up do
    // not count.
    const int drainsBefore = recorder().drains.load();
    const int secondBefore = transform().set().second->drains.load();
    for (int block = 0; block < 3; ++block)
        ASSERT_EQ(processBlock(20000, buffers.pointers), HostCallbackOk);
    // Three host blocks of 20000 frames make nine sub-blocks, so a drain for each sub-block would
    // give 9 here instead of 3.
    EXPECT_EQ(recorder().drains.load() - drainsBefore, 3);
    EXPECT_EQ(transform().set().second->drains.load() - secondBefore, 3);
}

TEST_F(PluginProcessing, TheInstancesDrainComesBeforeTheElementsFirstAudio) {
    config().runElements = true;
    create();
    // Read after create() and before the block, so the two drains expected below both belong to
    // this one call.
    const int drainsBefore = recorder().drains.load();
    StereoBuffers buffers(256);
    ASSERT_EQ(processBlock(256, buffers.pointers), HostCallbackOk);
    // The instance's pass, then the real-time entry's own drain; had the
    // instance drained after the audio, only the second would have run.
    EXPECT_EQ(recorder().drainsAtFirstBlock.load(), drainsBefore + 2);
}

TEST_F(PluginProcessing, AuxiliaryBusEdgeCases) {
    create();
    StereoBuffers buffers(9000);
    // 9000 frames give sub-blocks of 8192 and 808, so the bus pointers are checked both at offset
    // 0 and after they have moved on.
    std::vector<float> a(9000), b(9000), c(9000), d(9000);
    float* missingSecond[2] = {a.data(), nullptr};
    float* missingFirst[2] = {nullptr, b.data()};
    float* complete[2] = {c.data(), d.data()};
    float** buses[4] = {missingSecond, missingFirst, complete, nullptr};
    const std::int32_t counts[4] = {2, 2, 2, 2};

    ASSERT_EQ(processBlock(9000, buffers.pointers, nullptr, 4, buses, counts), HostCallbackOk);

    ASSERT_EQ(transform().subBlockCount.load(), 2);
    for (int i = 0; i < 2; ++i) {
        const SubBlock& block = transform().subBlocks[static_cast<std::size_t>(i)];
        // The second sub-block expects every present channel pointer moved by 8192 samples. A
        // missing one must stay null in both passes, which fails if the offset is added without a
        // null test.
        const std::size_t offset = 8192u * static_cast<std::size_t>(i);
        EXPECT_EQ(block.busCount, 4);
        // Second pointer missing: a one-channel bus with the first.
        EXPECT_EQ(block.busChannels[0], 1);
        EXPECT_EQ(block.busFirst[0], a.data() + offset);
        EXPECT_EQ(block.busSecond[0], nullptr);
        // First pointer missing: no pointers, the given count.
        EXPECT_EQ(block.busChannels[1], 2);
        EXPECT_EQ(block.busFirst[1], nullptr);
        EXPECT_EQ(block.busSecond[1], nullptr);
        EXPECT_EQ(block.busFirst[2], c.data() + offset);
        EXPECT_EQ(block.busSecond[2], d.data() + offset);
        // No pointer array at all: empty table, the given count.
        EXPECT_EQ(block.busChannels[3], 2);
        EXPECT_EQ(block.busFirst[3], nullptr);
    }
    // Outside a block nothing is published.
    EXPECT_EQ(m_plugin->auxiliaryBusCount(), 0);
    EXPECT_EQ(m_plugin->auxiliaryBus(0), nullptr);
}

// Twenty buses of thirty channels exceed both tables. The expected counts are the table sizes, so
// nothing may be stored past their ends.
TEST_F(PluginProcessing, BusAndChannelCountsBeyondTheTablesAreClamped) {
    create();
    StereoBuffers buffers(64);
    std::vector<std::vector<float>> storage(30, std::vector<float>(64));
    std::vector<float*> channels;
    for (auto& channel : storage)
        channels.push_back(channel.data());
    // All twenty buses share one channel array; only the counts matter here, so distinct storage
    // is not needed.
    std::vector<float**> buses(20, channels.data());
    std::vector<std::int32_t> counts(20, 30);

    {
        // process() is called directly instead of through processBlock(), so the test itself holds
        // the critical section of thread controller 0 for the call.
        Atomic::CriticalSection::ScopedLock lock(m_plugin->threadController().get(0));
        m_plugin->process(64, buffers.pointers, nullptr, false, false, 20, buses.data(), counts.data());
    }
    ASSERT_EQ(transform().subBlockCount.load(), 1);
    EXPECT_EQ(transform().subBlocks[0].busCount, Plugin::kMaxAuxiliaryBuses);
    EXPECT_EQ(transform().subBlocks[0].busChannels[0], Plugin::kMaxChannels);
}

TEST_F(PluginProcessing, IsBetweenBlocksFollowsTheInjectedTick) {
    ManualCounter clock;
    // Installed before create(), so the instance sees the manual time from its start.
    Util::setPerformanceCounter(&clock);
    create();
    StereoBuffers buffers(64);
    EXPECT_FALSE(m_plugin->isBetweenBlocks());
    ASSERT_EQ(processBlock(64, buffers.pointers), HostCallbackOk);
    EXPECT_TRUE(m_plugin->isBetweenBlocks());
    // The limit is 2500 ms after the last block: at 2499 the instance still counts as between
    // blocks, and one more millisecond ends it.
    clock.milliseconds += 2499;
    EXPECT_TRUE(m_plugin->isBetweenBlocks());
    clock.milliseconds += 1;
    EXPECT_FALSE(m_plugin->isBetweenBlocks());
    EXPECT_FALSE(m_plugin->IsProcessingActive());

    // A fresh block makes the state true again, so the false after the stop record comes from that
    // record and not from the elapsed time.
    ASSERT_EQ(processBlock(64, buffers.pointers), HostCallbackOk);
    EXPECT_TRUE(m_plugin->isBetweenBlocks());
    ProcessingModesRecord stop{0, 0};
    ASSERT_EQ(call(20, 1, &stop), HostCallbackOk);
    EXPECT_FALSE(m_plugin->isBetweenBlocks());
    EXPECT_FALSE(m_plugin->IsProcessingActive());
}

// Zero is a legitimate clock reading. An instance that used a stamp of 0 to mean that no block had
// run yet would fail both expectations.
TEST_F(PluginProcessing, ABlockStampedAtTickZeroStillCounts) {
    ManualCounter clock;
    clock.milliseconds = 0;
    Util::setPerformanceCounter(&clock);
    create();
    StereoBuffers buffers(64);
    ASSERT_EQ(processBlock(64, buffers.pointers), HostCallbackOk);
    EXPECT_TRUE(m_plugin->isBetweenBlocks());
    EXPECT_TRUE(m_plugin->IsProcessingActive());
}

TEST_F(PluginProcessing, SettleFromTheInterfaceContextRunsBusyUnderTheProcessingLock) {
    create();
    // The first field is the mode passed on to the transform; a second field of 0 asks for a
    // settle, and 1 suppresses it, as the last call shows.
    ProcessingModesRecord settle{1, 0};
    ASSERT_EQ(call(20, 1, &settle), HostCallbackOk);
    EXPECT_EQ(transform().settles.load(), 1);
    EXPECT_TRUE(transform().settleBusy);
    EXPECT_FALSE(transform().settleOffThread);
    EXPECT_FALSE(m_plugin->IsBusy());
    EXPECT_EQ(transform().interfaceModes, std::vector<bool>{true});

    // The same record sent with context 0 goes to the processing side: it settles again, this time
    // without the busy mark.
    ASSERT_EQ(call(20, 0, &settle), HostCallbackOk);
    EXPECT_EQ(transform().settles.load(), 2);
    EXPECT_FALSE(transform().settleBusy);
    EXPECT_EQ(transform().processingModes, std::vector<bool>{true});

    ProcessingModesRecord noSettle{1, 1};
    ASSERT_EQ(call(20, 1, &noSettle), HostCallbackOk);
    // Still 2 after the third call, because that record suppressed the settle.
    EXPECT_EQ(transform().settles.load(), 2);
}

TEST_F(PluginProcessing, AThrowingTransformLeavesNoBlockMarked) {
    create();
    StereoBuffers buffers(64);
    // The exception must not reach the host: the call still reports success, the thread mark is
    // taken back, and the block counts as finished for isBetweenBlocks().
    config().throwInProcess = true;
    EXPECT_EQ(processBlock(64, buffers.pointers), HostCallbackOk);
    EXPECT_TRUE(m_plugin->IsOffProcessingThread());
    EXPECT_TRUE(m_plugin->isBetweenBlocks());
    EXPECT_EQ(m_plugin->auxiliaryBusCount(), 0);
}

TEST_F(PluginProcessing, AuxiliaryProcessingMarksTheThreadOnlyForTheCall) {
    ManualCounter clock;
    Util::setPerformanceCounter(&clock);
    create();
    AuxiliaryProcessRecord record{};
    record.value = 3;
    ASSERT_EQ(call(23, 0, &record), HostCallbackOk);
    // The thread is no longer marked after the call, yet the call left a time stamp just as an
    // audio block does.
    EXPECT_TRUE(m_plugin->IsOffProcessingThread());
    EXPECT_TRUE(m_plugin->isBetweenBlocks());
    // This thread processed last, so it may touch processing state.
    EXPECT_TRUE(m_plugin->CanTouchProcessingState());
}

TEST_F(PluginProcessing, TransformCommandIsFollowedByAfterStateChange) {
    create();
    TransformCommandRecord record{};
    record.value = 1;
    ASSERT_EQ(call(32, 1, &record), HostCallbackOk);
    EXPECT_EQ(record.failed, 0);
    // Guards the index below; with fewer than two events, size() - 2 would wrap to a huge value.
    ASSERT_GE(events().size(), 2u);
    // Looks only at the last two events, so whatever create() logged earlier does not matter.
    EXPECT_EQ(events()[events().size() - 2], "command 1");
    EXPECT_EQ(events().back(), "afterStateChange");
}

// An element that takes more scratch in one block than the pool's store and
// its record of heap fallbacks hold: the rest is refused (null, never a
// throw on the processing thread), the refusals show in the profiler, and
// the block gives back every fallback block it took.
TEST_F(PluginProcessing, ScratchThePoolCannotGiveIsRefusedAndCountedNotThrown) {
    config().runElements = true;
    // 64 blocks fill the 256 KiB store, 256 more the fallback record.
    config().poolBlocksPerBlock = 64 + 256 + 10;
    create();
    StereoBuffers buffers(512);
    TransportInfo host = transportAt(0.0);
    // The second block shows that everything was returned. It must again refuse exactly 10
    // requests; if the 256 fallback records were still taken, it would refuse 266.
    for (int block = 1; block <= 2; ++block) {
        ASSERT_EQ(processBlock(512, buffers.pointers, &host), HostCallbackOk);
        EXPECT_EQ(recorder().refusedScratch.load(), 10 * block);
        EXPECT_EQ(m_plugin->GetPoolAllocator().refusals(), 10u * block);
        EXPECT_EQ(m_plugin->profiler()->refusedAllocations(), 10u * block);
        EXPECT_EQ(m_plugin->GetPoolAllocator().heapBlocksInUse(), 0u);
    }
}

TEST_F(PluginProcessing, SteadyBlocksAllocateNothingOnTheProcessingThread) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    config().runElements = true;
    config().secondElement = true;
    create();
    StereoBuffers buffers(512);
    TransportInfo host = transportAt(0.0);
    // Twenty uncounted blocks come first, so that anything allocated on first use is already in
    // place when counting starts.
    for (int block = 0; block < 20; ++block)
        ASSERT_EQ(processBlock(512, buffers.pointers, &host), HostCallbackOk);

    AllocationCounter::start();
    for (int block = 0; block < 200; ++block) {
        // Moves the position on by one block length, as a playing host would, so the transport
        // path is exercised with changing values.
        host.samplePosition += 512.0;
        processBlock(512, buffers.pointers, &host);
    }
    EXPECT_EQ(AllocationCounter::stop(), 0u);
}

} // namespace
} // namespace PluginTest
