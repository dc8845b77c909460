#pragma once

#include "EditorProtocol.h"
#include "ScriptedPeer.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The editor's end of the audio link in the benchmarks: a scripted peer on
// the plug-in side's own ZeroMQ context over inproc, answering between the
// timed parts, so every send has arrived before the call returns. It plays a
// constant stereo block (0.25 left, -0.25 right).
//
// Threads: the benchmark's thread only.
class LinkPeer {
public:
    LinkPeer(void* context, const std::string& endpoint, std::uint32_t blockFrames)
        : m_peer(context, endpoint)
        , m_blockFrames(blockFrames)
        , m_left(blockFrames, 0.25f)
        , m_right(blockFrames, -0.25f) {}

    // Answers the connect request waiting at the peer with the block size;
    // false when none came within a second.
    bool acceptConnect() {
        const auto request = m_peer.receive(1000);
        if (!request)
            return false;
        m_peer.reply(*request, TestEditor::connectOkReply(m_blockFrames));
        return true;
    }

    // Answers the audio request waiting at the peer with groups stereo
    // blocks; false when none came within waitMilliseconds.
    bool answerAudio(std::uint32_t groups, int waitMilliseconds = 1000) {
        const auto request = m_peer.receive(waitMilliseconds);
        if (!request)
            return false;
        TestEditor::Message reply{"SINK_AUDIO"};
        for (std::uint32_t g = 0; g < groups; ++g) {
            reply.push_back(TestEditor::sampleFrame(m_left.data(), m_blockFrames));
            reply.push_back(TestEditor::sampleFrame(m_right.data(), m_blockFrames));
        }
        m_peer.reply(*request, reply);
        return true;
    }

private:
    TestEditor::ScriptedPeer m_peer;
    std::uint32_t m_blockFrames;
    std::vector<float> m_left;
    std::vector<float> m_right;
};

// The wall-clock nanoseconds since start, as the benchmarks time by hand.
inline double nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}
