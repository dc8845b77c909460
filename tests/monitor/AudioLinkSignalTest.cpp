#include "AudioLinkFixture.h"
#include "support/Flag.h"
#include "support/SignalStorm.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <unistd.h>

// Named, not anonymous: the test sources share unity batches.
namespace AudioLinkSignalTesting {

constexpr std::uint32_t kBlock = 512;

// The link side pumped on a thread of its own, as the link thread pumps it,
// and played on the same thread, while the host's own signal timer fires at
// that thread 20,000 times a second (a handler without SA_RESTART, as
// sampling profilers install theirs) and the editor answers every request:
// no interrupted call is taken for a fault, so the sink keeps its first
// connection and plays the editor's stream with nothing left out.
TEST_F(AudioLinkTest, SignalsThatInterruptTheLinksCallsCostNoAudio) {
    auto sink = makeSink();
    const Request first = connectSink(*sink, kBlock);
    peer.reply(first, audioReply(kBlock, 4));

    std::atomic<pid_t> linkThread{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> faulted{false};
    std::atomic<bool> gap{false};
    std::atomic<std::uint64_t> played{0};
    TestSupport::Flag started;
    std::thread link([&] {
        linkThread = gettid();
        started.raise();
        std::uint64_t next = 0;
        while (!stop.load()) {
            sink->pump();
            if (sink->state() == Sink::Connecting)
                faulted = true;
            const Pulled pulled = pull(*sink, 64);
            for (std::uint64_t i = 0; i < pulled.count; ++i, ++next) {
                if (pulled.channels[0][i] != counterValue(next, 0) ||
                    pulled.channels[1][i] != counterValue(next, 1))
                    gap = true;
            }
            played = next;
        }
    });
    ASSERT_TRUE(started.wait());
    TestSupport::SignalStorm storm(linkThread.load(), std::chrono::microseconds(50));
    EXPECT_TRUE(storm.armed());

    int connects = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end && !faulted.load()) {
        const std::optional<Request> request = peer.receive(10);
        if (!request || request->frames.size() != 2)
            continue;
        if (request->frames.front() == "CONNECT_REQUEST") {
            ++connects;
            peer.reply(*request, TestEditor::connectOkReply(kBlock));
            continue;
        }
        std::string error;
        const auto asked = TestEditor::parseAudioRequest(request->frames.at(1), error);
        const std::uint64_t blocks = asked ? std::max<std::uint64_t>(asked->blocks, 1) : 1;
        peer.reply(*request, audioReply(kBlock, static_cast<std::uint32_t>(blocks)));
    }
    storm.stop();
    stop = true;
    link.join();

    EXPECT_GT(TestSupport::SignalStorm::delivered(), 0u) << "no signal reached the link's thread";
    EXPECT_FALSE(faulted.load()) << "an interrupted call cost the socket";
    EXPECT_EQ(connects, 0) << "the sink connected again";
    EXPECT_FALSE(gap.load()) << "the played stream left frames out or took them out of order";
    EXPECT_GT(played.load(), std::uint64_t{4 * kBlock}) << "no more than the first reply was played";
}

} // namespace AudioLinkSignalTesting
