#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "monitor/AudioLinkProtocol.h"
#include "monitor/ZMQContext.h"

#include <boost/circular_buffer.hpp>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Corvel::DriverBridge::ZMQ {

// The client half of the audio link: one REQ socket to the companion editor
// and one ring of float samples per channel. A small state machine driven by
// three calls: connect (start or restart the exchange), pump (advance it
// without ever waiting) and pull (hand buffered audio to the host's buffers,
// zeros where it runs short). Like the "Lazy Pirate" client, it never waits
// for a reply: a request that stays unanswered for more than 4 s, and any
// reply it cannot use, costs the socket, and a new one asks again.
//
// Threads: no lock and no thread of its own; one caller at a time. The
// monitor element calls pump and pull on the host's audio thread, connect on
// its re-setup path while the audio thread is held off. pump and pull never
// block: every receive uses ZeroMQ's don't-wait flag, nothing is logged, and
// nothing is allocated once the rings have been filled to the target (their
// capacity starts there). Reconnecting makes a new socket, which does
// allocate; that happens only after a fault or a time-out.
//
// What a peer sends is bounded: block sizes above kMaxBlockSize are refused,
// each ring holds at most max(4 x target, 1 s) frames (groups that would
// overflow it are dropped whole) and at most kMaxChannels channels are kept.
class ZMQAudioSink {
public:
    // The values of state().
    enum State : std::int32_t {
        Idle = 0,         // built, never connected; pump does nothing
        Connecting = 1,   // "CONNECT_REQUEST" sent, reply awaited
        Busy = 2,         // the editor answered "CONNECT_BUSY"
        Connected = 3,    // block size known, no request outstanding
        AwaitingAudio = 4 // "SINK_REQUEST_AUDIO" sent, reply awaited
    };

    // Sends nothing. channelConfig is a channel-layout code (1, stereo, for
    // the monitor); the rings start with room for thresholds.target frames.
    ZMQAudioSink(std::shared_ptr<ZMQContext> context, String endpoint, String clientName, float sampleRate,
                 std::uint32_t channelConfig, AudioThresholds thresholds);
    virtual ~ZMQAudioSink();

    ZMQAudioSink(const ZMQAudioSink&) = delete;
    ZMQAudioSink& operator=(const ZMQAudioSink&) = delete;

    // Opens a new socket (the old one is closed, dropping what it held) and
    // sends "CONNECT_REQUEST". Neither the rings nor the block size are
    // touched. When ZeroMQ fails, the sink is left without a socket and in
    // the state it was in; pump tries again after the time-out.
    virtual void connect() noexcept;

    // Copies up to frames buffered frames per channel into buffers (one
    // pointer per channel, each with room for frames samples), fills the
    // rest with zeros and returns the number of frames copied.
    virtual std::uint64_t pull(std::uint64_t frames, float* const* buffers) noexcept;

    // Advances the exchange as far as it can go without waiting: takes a
    // reply that has arrived, sends the next request when the rings run low,
    // reconnects after a fault or a time-out. Once per audio block.
    virtual void pump() noexcept;

    // The frames in the first channel's ring (0 without channels).
    virtual std::uint64_t bufferedFrames() const noexcept;
    virtual std::int32_t state() const noexcept;
    virtual std::uint32_t channelCount() const noexcept;
    virtual float sampleRate() const noexcept;

    String clientName() const;

private:
    struct SocketCloser {
        void operator()(void* socket) const noexcept;
    };
    class Frame;
    enum class Received { Frame, Nothing, Failed };
    enum class Sent { Done, Dropped, Failed };

    bool openConnection() noexcept;
    bool step(double now);
    bool timedOut(double now) const noexcept;
    bool requestAudio();
    void handleConnectReply(Frame& first);
    void handleAudioReply(Frame& first);
    bool fitsInRings(std::uint64_t frames) const noexcept;
    void appendBlock(boost::circular_buffer<float>& ring, const void* bytes, std::uint64_t frames);
    Received receive(Frame& frame) noexcept;
    bool discardRestOfReply(bool more) noexcept;
    Sent sendWord(std::string_view word) noexcept;
    Sent sendBytes(const void* bytes, std::size_t size, int flags = 0) noexcept;
    Sent sendConnectPayload() noexcept;

    // Declared first so that it goes last: the socket must be closed before
    // the context's release can terminate it.
    std::shared_ptr<ZMQContext> m_context;
    String m_endpoint;
    String m_clientName;
    float m_sampleRate;
    std::uint32_t m_channelCount;
    std::uint64_t m_lowWater;
    std::uint64_t m_target;
    std::uint64_t m_ringLimit;
    std::uint32_t m_blockSize = 0;
    std::unique_ptr<void, SocketCloser> m_socket;
    std::vector<boost::circular_buffer<float>> m_rings;
    checked_value<double> m_lastRequestTime;
    std::int32_t m_state = Idle;
};

} // namespace Corvel::DriverBridge::ZMQ
