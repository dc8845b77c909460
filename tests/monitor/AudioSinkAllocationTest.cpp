#include "AllocationCounter.h"
#include "AudioLinkFixture.h"

#include <cstdlib>

namespace {

// The counter must see what it is meant to see, or a zero below proves nothing.
TEST(AllocationCounter, SeesMallocAndNew) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    AllocationCounter::start();
    // Volatile, so that the compiler cannot drop an allocation it sees freed.
    void* volatile block = std::malloc(64);
    int* volatile object = new int(7);
    const std::uint64_t counted = AllocationCounter::stop();
    delete object;
    std::free(block);
    EXPECT_EQ(counted, 2u);
}

// Once the first refill has brought the rings to their target, the audio
// thread's part, pump and pull, allocates nothing: not for requests going
// out, not for replies coming in, not inside ZeroMQ.
TEST_F(AudioLinkTest, PumpAndPullAllocateNothingOnceTheRingsReachTheirTarget) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    auto sink = makeSink();
    const Request first = connectSink(*sink, 512);
    peer.reply(first, audioReply(512, static_cast<std::uint32_t>(9600 / 512)));

    std::vector<float> left(512);
    std::vector<float> right(512);
    float* buffers[] = {left.data(), right.data()};
    std::uint64_t allocations = 0;
    std::uint64_t requests = 0;
    std::uint64_t shortfalls = 0;
    for (int block = 0; block < 3000; ++block) {
        // The editor's side is not measured.
        if (auto request = peer.receive(0)) {
            std::string error;
            const auto asked = TestEditor::parseAudioRequest(request->frames.at(1), error);
            ASSERT_TRUE(asked) << error;
            peer.reply(*request, audioReply(512, static_cast<std::uint32_t>(asked->blocks)));
            ++requests;
        }
        // A few hundred blocks let ZeroMQ's pipes settle into reusing their storage.
        const bool measured = block >= 500;
        if (measured)
            AllocationCounter::start();
        sink->pump();
        const std::uint64_t pulled = sink->pull(512, buffers);
        if (measured)
            allocations += AllocationCounter::stop();
        shortfalls += pulled < 512;
        ASSERT_LE(sink->bufferedFrames(), 9600u);
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(shortfalls, 0u);
    EXPECT_GT(requests, 500u) << "requests must have gone out while measured";
}

} // namespace
