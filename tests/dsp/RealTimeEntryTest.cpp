/*
 * Exercises the path from a host's Process call down to an element's ProcessBlock, using a fake
 * host and an element that records each block it gets. A call passes through the mailbox and idle
 * work, is cut into blocks, and reports its offsets to the host. The tests look at the recorded
 * frames, pointers, markers and counters. Tests that reuse an element must allow for its counters
 * carrying on from call to call.
 */
#include "ElementTestSupport.h"

#include "dsp/element/BlockRebuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using DSPTest::CommandLog;
using DSPTest::FakeElementHost;
using DSPTest::PlainTestElement;

namespace {

struct StereoBuffer {
    explicit StereoBuffer(unsigned frames)
        : left(frames, 1.0f)
        , right(frames, 1.0f) {}
    // Sets both entries on each call, so the caller gets the start of the channels. The array
    // belongs to this object and must not outlive it.
    float** Pointers() {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left;
    std::vector<float> right;
    float* pointers[2] = {};
};

} // namespace

// One host call longer than the host's block is cut into sub-blocks, with
// the pointers moved on and the offset reported after each.
TEST(RealTimeEntry, LongCallIsSplitIntoHostSizedSubBlocks) {
    FakeElementHost host;
    host.SetMaxBlockSize(4096);
    PlainTestElement element(&host);
    StereoBuffer buffer(10000);

    element.Process(10000, buffer.Pointers());

    ASSERT_EQ(element.blockCount.load(), 3);
    // 10000 frames at 4096 per block leave 10000 - 8192 = 1808 for the last one.
    const unsigned expectedFrames[] = {4096, 4096, 1808};
    const unsigned expectedStart[] = {0, 4096, 8192};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(element.blocks[i].frames, expectedFrames[i]);
        EXPECT_EQ(element.blocks[i].first, buffer.left.data() + expectedStart[i]);
        EXPECT_EQ(element.blocks[i].second, buffer.right.data() + expectedStart[i]);
    }
    // Three blocks give four reports: 0 at the start, then the running total after each block, up
    // to 10000.
    EXPECT_EQ(host.BlockOffsets(), (std::vector<std::int64_t>{0, 4096, 8192, 10000}));
}

TEST(RealTimeEntry, CallWithinTheHostBlockIsOneBlockAtOffsetZero) {
    FakeElementHost host;
    host.SetMaxBlockSize(4096);
    PlainTestElement element(&host);
    // 4096 is the limit itself and must still fit into one block.
    for (unsigned frames : {1u, 512u, 4096u}) {
        StereoBuffer buffer(frames);
        // Host and element are reused, so the count and the recorded offsets are cleared before
        // each size.
        element.blockCount = 0;
        host.BlockOffsets().clear();
        element.Process(frames, buffer.Pointers());
        EXPECT_EQ(element.blockCount.load(), 1) << frames;
        EXPECT_EQ(element.blocks[0].frames, frames);
        // A call that isn't split reports only its starting offset, not its end.
        EXPECT_EQ(host.BlockOffsets(), std::vector<std::int64_t>{0}) << frames;
    }
}

TEST(RealTimeEntry, ProcessesInPlace) {
    FakeElementHost host;
    PlainTestElement element(&host);
    element.gain = 3.0f;
    StereoBuffer buffer(64);
    element.Process(64, buffer.Pointers());
    EXPECT_EQ(buffer.left[63], 3.0f);
    EXPECT_EQ(buffer.right[0], 3.0f);
}

TEST(RealTimeEntry, StereoElementGivenAMonoCallProcessesOneChannel) {
    FakeElementHost host;
    PlainTestElement element(&host);
    element.gain = 2.0f;
    std::vector<float> mono(32, 1.0f);
    // A null second channel marks the call as mono, although the element is stereo.
    float* pointers[] = {mono.data(), nullptr};
    element.Process(32, pointers);
    ASSERT_EQ(element.blockCount.load(), 1);
    EXPECT_EQ(element.blocks[0].second, nullptr);
    EXPECT_EQ(mono[31], 2.0f);
}

TEST(RealTimeEntry, EmptyCallStillDrainsTheMailbox) {
    FakeElementHost host;
    PlainTestElement element(&host);
    CommandLog log;
    host.BeginProcessCall();
    // Posted once before three calls that each lack frames, buffers or both. The first call has to
    // run it, and the later ones must not run it again.
    element.PostCommand(DSPTest::makeCommand(log, 1));
    element.Process(0, nullptr);
    StereoBuffer buffer(16);
    element.Process(16, nullptr);
    element.Process(0, buffer.Pointers());
    host.EndProcessCall();
    EXPECT_EQ(log.executedCount.load(), 1);
    // Idle work happens in each of the three calls, while ProcessBlock is reached in none of them.
    EXPECT_EQ(element.idleCount.load(), 3);
    EXPECT_EQ(element.blockCount.load(), 0);
}

TEST(RealTimeEntry, InstanceBeyondTheCountIsIgnored) {
    FakeElementHost host;
    // The last argument is the number of instances, so 0 and 1 are valid and 2 is the first one
    // outside.
    PlainTestElement element(&host, 48000.0f, 1, 2);
    StereoBuffer buffer(16);
    element.Process(2, 16, buffer.Pointers());
    // An instance out of range is turned away before the idle work, not just before processing.
    EXPECT_EQ(element.idleCount.load(), 0);
    EXPECT_EQ(element.blockCount.load(), 0);

    element.Process(1, 16, buffer.Pointers());
    ASSERT_EQ(element.blockCount.load(), 1);
    EXPECT_EQ(element.blocks[0].instance, 1u);
    EXPECT_EQ(element.idleCount.load(), 1);
}

// The host's per-call flag puts both region markers at offset 0.
TEST(RealTimeEntry, CallStartFlagResetsTheMarkers) {
    FakeElementHost host;
    PlainTestElement element(&host);
    StereoBuffer buffer(16);
    element.Process(16, buffer.Pointers());
    // Without the flag, a block carries no valid marker.
    EXPECT_FALSE(element.blocks[0].startMarker.valid);

    // The second argument is the call-start flag.
    host.BeginProcessCall(false, true);
    element.Process(16, buffer.Pointers());
    host.EndProcessCall();
    // The value 0 alone proves little, so the comparison includes the valid flag as well.
    EXPECT_EQ(element.blocks[1].startMarker, (checked_value<unsigned>{0, true}));
    EXPECT_EQ(element.blocks[1].endMarker, (checked_value<unsigned>{0, true}));

    element.Reset();
    // Runs after the flagged call has ended and the element was reset, so the markers must not
    // linger.
    element.Process(16, buffer.Pointers());
    EXPECT_FALSE(element.blocks[2].startMarker.valid);
}

// Whatever a block takes from the host's pool allocator is given back at
// its end.
TEST(RealTimeEntry, PoolAllocatorIsRewoundAfterEveryBlock) {
    FakeElementHost host(64 * 1024);
    host.SetMaxBlockSize(256);
    PlainTestElement element(&host);
    // 1024 frames in blocks of 256 make four blocks, which take 4000 bytes between them.
    element.poolBytesPerBlock = 1000;
    const auto before = host.GetPoolAllocator().mark();
    StereoBuffer buffer(1024);
    element.Process(1024, buffer.Pointers());
    EXPECT_EQ(element.blockCount.load(), 4);
    // An equal mark means that the allocator is back at its earlier position.
    EXPECT_EQ(host.GetPoolAllocator().mark(), before);
}

TEST(RealTimeEntry, ResetCallsOnResetOnlyWhenSomethingWasProcessed) {
    FakeElementHost host;
    PlainTestElement element(&host);
    element.Reset();
    // A new element counts as not yet reset, so the first call reaches OnReset even though nothing
    // was processed.
    EXPECT_EQ(element.resets.load(), 1);
    element.Reset();
    EXPECT_EQ(element.resets.load(), 1) << "clean since the last reset";

    StereoBuffer buffer(8);
    element.Process(8, buffer.Pointers());
    element.Reset();
    EXPECT_EQ(element.resets.load(), 2);

    element.ResetAndClear();
    EXPECT_EQ(element.resets.load(), 3) << "ResetAndClear always resets";

    element.ClearBuffers();
    EXPECT_EQ(element.clears.load(), 1);
}

// A fixed block size set by the element gives B - 1 frames of latency through
// the whole entry.
TEST(RealTimeEntry, FixedBlockElementDelaysByOneBlockLessOneFrame) {
    FakeElementHost host;
    PlainTestElement element(&host, 48000.0f, 0);
    // The element now gets blocks of exactly 64 frames, whatever the length of the host's call.
    element.GetRebuffer(0).SetBlockSize(64);
    element.gain = 2.0f;

    std::vector<float> first(100);
    std::iota(first.begin(), first.end(), 1.0f);
    float* pointers[] = {first.data()};
    element.Process(100, pointers);
    // Only one full block of 64 fits into 100 frames; the other 36 input frames wait for a later
    // call.
    EXPECT_EQ(element.blockCount.load(), 1);
    EXPECT_EQ(first[62], 0.0f);
    EXPECT_EQ(first[63], 2.0f);
    // With 63 frames of latency, output 99 is input 36, whose ramp value is 37, times the gain of
    // 2. Output 63 is likewise the first input value, 1, doubled.
    EXPECT_EQ(first[99], 74.0f);
    // The report at 64 marks the point where the block was completed, and the 36 frames after it
    // add no further entry.
    EXPECT_EQ(host.BlockOffsets(), (std::vector<std::int64_t>{0, 64}));
}

namespace {

// Records the auxiliary input pointers of every block it processes.
class AuxInputElement : public PlainTestElement {
public:
    explicit AuxInputElement(DSP::ElementHost* host)
        : PlainTestElement(host, 48000.0f, 1, 1, "Aux", 1) {}

    float* auxSeen[2] = {};
    float** auxBuffers = nullptr;

protected:
    // Called for the auxiliary channels of a call; null means that the call has none.
    float** GetAuxInputBuffers() override { return auxBuffers; }
    void ProcessBlock(unsigned instance, unsigned frames, float** buffers) override {
        // The auxiliary channels follow the two main ones in the element's array, so these indices
        // hold only for a stereo main bus with one stereo auxiliary bus.
        auxSeen[0] = buffers[2];
        auxSeen[1] = buffers[3];
        // The base class still records the block and applies the gain, so its counters work as in
        // the other tests.
        PlainTestElement::ProcessBlock(instance, frames, buffers);
    }
};

} // namespace

// The host's array holds only the main channels. An element with an
// auxiliary input bus and no auxiliary buffers in a call sees null auxiliary
// channels, never what lies behind the host's array.
TEST(RealTimeEntry, AuxiliaryInputsWithoutBuffersAreNull) {
    FakeElementHost host;
    AuxInputElement element(&host);
    StereoBuffer main(16);
    float behind = 0.0f;
    // The two extra entries stand for memory behind a host's two-channel array. If the entry code
    // read four pointers from here, auxSeen would hold the address of behind instead of null.
    float* pointers[4] = {main.left.data(), main.right.data(), &behind, &behind};
    element.Process(16, pointers);
    ASSERT_EQ(element.blockCount.load(), 1);
    EXPECT_EQ(element.blocks[0].first, main.left.data());
    EXPECT_EQ(element.auxSeen[0], nullptr);
    EXPECT_EQ(element.auxSeen[1], nullptr);

    StereoBuffer aux(16);
    element.auxBuffers = aux.Pointers();
    // This time the array really has only two entries, and the auxiliary pointers must come from
    // GetAuxInputBuffers.
    element.Process(16, main.Pointers());
    EXPECT_EQ(element.auxSeen[0], aux.left.data());
    EXPECT_EQ(element.auxSeen[1], aux.right.data());
}
