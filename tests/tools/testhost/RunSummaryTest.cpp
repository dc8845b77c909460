#include "RunSummary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A recorded run: blocks of two channels, then the states read after them.
struct Block {
    std::vector<float> left;
    std::vector<float> right;
};

TEST(RunSummary, CountsAudioAndTheSilenceAfterTheFirstAudio) {
    const std::vector<Block> blocks = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},          // before the first audio: not counted as silence
        {{0, 0, 0.5f, 0}, {0, 0, 0, -0.5f}},   // audio starts at frame 2; one channel is enough
        {{0.1f, 0, 0, 0.2f}, {0.1f, 0, 0, 0}}, // a gap of two frames
        {{0, 0}, {0, 0}},                      // a short last block of silence
    };
    TestHost::RunSummary summary;
    for (const Block& block : blocks) {
        const float* channels[] = {block.left.data(), block.right.data()};
        summary.addBlock(channels, 2, static_cast<std::uint32_t>(block.left.size()));
    }
    EXPECT_EQ(summary.blocks(), 4u);
    EXPECT_EQ(summary.frames(), 14u);
    EXPECT_EQ(summary.audioFrames(), 4u);
    EXPECT_EQ(summary.silenceAfterFirstAudio(), 2u + 2u);
}

TEST(RunSummary, CountsChangesBackToConnectingAsReconnects) {
    const struct {
        std::vector<std::int32_t> states;
        std::vector<bool> changes;
        std::uint64_t reconnects;
    } cases[] = {
        // the first connect, streaming with requests in between: no reconnect
        {{0, 1, 1, 4, 3, 3, 4}, {true, true, false, true, true, false, true}, 0},
        // busy, then connecting again; exhausted, then a time-out's reconnect
        {{1, 2, 1, 3, 4, 5, 1, 1, 3}, {true, true, true, true, true, true, true, false, true}, 2},
        // a new element after a re-setup starts from Disconnected: not a reconnect
        {{1, 3, 0, 1, 3}, {true, true, true, true, true}, 0},
    };
    for (const auto& c : cases) {
        TestHost::RunSummary summary;
        for (std::size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(summary.addState(c.states[i]), c.changes[i]) << "state " << i;
        EXPECT_EQ(summary.reconnects(), c.reconnects);
    }
}

TEST(RunSummary, SaysItInOneLine) {
    TestHost::RunSummary summary;
    std::vector<float> sound(512, 0.25f), silence(512, 0.0f);
    const float* audio[] = {sound.data(), sound.data()};
    const float* quiet[] = {silence.data(), silence.data()};
    summary.addBlock(audio, 2, 512);
    summary.addBlock(quiet, 2, 512);
    summary.addBlock(audio, 2, 256);
    summary.addState(1);
    summary.addState(3);
    summary.addState(1);
    EXPECT_EQ(
        summary.text(48000.0),
        "Summary: 3 blocks, 1280 frames (0.027 s at 48000 Hz), 768 frames of audio, 512 frames of silence "
        "after the first audio, 1 reconnect");
    EXPECT_EQ(
        TestHost::RunSummary().text(44100.0),
        "Summary: 0 blocks, 0 frames (0.000 s at 44100 Hz), 0 frames of audio, 0 frames of silence after "
        "the first audio, 0 reconnects");
}

} // namespace
