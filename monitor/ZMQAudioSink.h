#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "monitor/AudioLinkProtocol.h"
#include "monitor/AudioRing.h"
#include "monitor/HostPace.h"
#include "monitor/ZMQContext.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace Corvel::DriverBridge::ZMQ {

// The client half of the audio link: a REQ socket to the companion editor
// and one ring of float samples per channel. A small state machine driven by
// connect (start or restart the exchange) and pump (advance it without ever
// waiting); the host's audio thread takes the audio out with pull (zeros where
// it runs short). Like the "Lazy Pirate" client, it never waits for a reply: a
// request that stays unanswered for more than 4 s, and any reply it cannot
// use, costs the socket, and a new one asks again: at once after a
// connection that stood for a time-out or longer, otherwise once a time-out
// has passed since its connect request (see reconnectAfterFault).
//
// While no connection to the editor stands, the connect request is not sent
// at all: it waits on a socket that queues nothing for a connection that is
// not there, and that never carries a request (see openSocket). Once that
// socket can send, the request goes out on the link's own socket, which
// takes its place, and its reply time-out runs from then; a request still
// waiting 4 s after the socket was opened or last connected gives up the
// connection, whatever ZeroMQ's own attempt is doing (it stops for good
// after a peer that fails the handshake, such as another program on the
// port), and the same socket, which has sent nothing, connects again.
// ZeroMQ makes one attempt per connection: every later one is the link's.
// However the connection breaks, and whatever the editor sends, the replies
// that arrived whole before are read whole. A call that a signal interrupts
// (EINTR) is made again: it is no fault.
//
// Threads: two sides that share only atomics. The link side (connect, pump,
// socket) belongs to one thread at a time: the monitor element's link thread
// (AudioLinkThread), and the control thread for the first connect before that
// thread starts. The audio side (beginHostCall, pull, endHostCall,
// noteHostBlock) belongs to the host's audio thread: it copies from rings the
// link side made (and hands over, AudioRings), reads the clock (Util::currentTimeSeconds, which
// never blocks) to time the pull, and publishes what it took and when through
// atomics; it never touches the socket, locks or allocates. Its one system
// call is a non-blocking write to the start signal, at the first pull after a
// pause, and only while the link thread sleeps without expecting the host (at
// most once per plan of that thread, see armStartSignal). hostBlockHintChanged
// writes to the same signal from whichever thread the host announces its
// block size on. state(),
// bufferedFrames(), consumedFrames(), hostBlockFrames(), scheduleBlockFrames(),
// hostPace(), thresholds() and the constant accessors may be
// called from any thread. The link side allocates only inside ZeroMQ, and for
// a new socket after a fault or a time-out.
//
// What a peer sends is bounded: block sizes above kMaxBlockSize are refused,
// and so is one the rings cannot grow for (the connection is then dropped
// and asked for again after the time-out); no frame may be larger than
// kMaxFrameBytes (ZeroMQ drops the connection before it takes in such a
// frame), nor than one channel's ring (but 64 KiB are always allowed), as the
// rings were when the socket was opened. A reply is read up to the first
// frame it may not have (see step()), after which the socket goes and
// ZeroMQ's own threads free the rest; at most kMaxChannels channels are kept;
// and the rings take at most max(4 x target, 1 s, target + one editor block)
// frames, groups that would overflow that being dropped whole. A sample that
// is not finite (NaN, an infinity) is taken into the rings as 0. The rings
// are made for the host's blocks and grown on the link side, at
// "CONNECT_OK", to hold the largest target and one editor block more
// (AudioRings hands the larger ones to the audio side without a lock; a
// connection opened before is then opened again, at once, for the larger
// frames), so that a request asks for one block at least and its reply
// always fits. The groups of one reply reach the audio side together, once
// the link has read the reply as far as it goes.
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

    // A connect reply may carry a few trailing frames after its payload
    // (fields a later editor may add): this many, and this many bytes in all.
    static constexpr int kMaxTrailingFrames = 16;
    static constexpr std::uint64_t kMaxTrailingBytes = 4096;
    // An audio reply is read up to this many rings' worth of samples; an
    // editor may send more than was asked (what does not fit is dropped), but
    // not without end.
    static constexpr std::uint64_t kMaxReplyRings = 4;
    // A pace measured over less than this does not move the thresholds: a
    // host's calls may come in bursts.
    static constexpr double kPaceSecondsForThresholds = 0.01;

    // Sends nothing. channelConfig is a channel-layout code (1, stereo, for
    // the monitor). largestHostBlock is the longest block the host may hand
    // the element at once: the thresholds grow with the blocks the host
    // actually plays (noteHostBlock), up to that, and the rings are made
    // large enough for it. Throws std::bad_alloc when the rings cannot be made.
    ZMQAudioSink(std::shared_ptr<ZMQContext> context, String endpoint, String clientName, float sampleRate,
                 std::uint32_t channelConfig, AudioThresholds thresholds, std::uint32_t largestHostBlock = 0);
    ~ZMQAudioSink();

    ZMQAudioSink(const ZMQAudioSink&) = delete;
    ZMQAudioSink& operator=(const ZMQAudioSink&) = delete;

    // Link side. Opens a new socket (the old one is closed, dropping what it
    // held) and sends "CONNECT_REQUEST". Neither the rings nor the block size
    // are touched. When ZeroMQ fails, the sink is left without a socket and
    // in the state it was in (Connecting when the system was short of
    // descriptors or threads); pump tries again after the time-out.
    void connect() noexcept;

    // Link side. Advances the exchange as far as it can go without waiting:
    // takes a reply that has arrived, sends the next request when the rings
    // run low, reconnects after a fault or a time-out.
    void pump() noexcept;

    // Link side. The socket to wait on (ZeroMQ's poll): for a reply, or,
    // while awaitsConnection(), until it can send; null while there is none.
    void* socket() const noexcept { return m_socket.get(); }

    // Link side. Whether the socket's connect request waits for a connection
    // to the editor: the socket is then to be waited on until it can send
    // (ZMQ_POLLOUT), not for a reply, until the time-out.
    bool awaitsConnection() const noexcept { return m_socket && m_requestWaiting; }

    // Link side. When pump next has a time-out to act on: the request in
    // flight gives up, a busy editor is asked again, a failed connect is
    // tried again, a request waiting for a connection gives up. None while
    // idle or connected with nothing outstanding.
    checked_value<double> timeoutAt() const noexcept;

    // Audio side. The pulls until endHostCall are one call of the host (the
    // sub-blocks of one long block): its pace is measured in calls.
    void beginHostCall() noexcept;
    void endHostCall() noexcept;

    // Audio side. Copies up to frames buffered frames per channel into
    // buffers (one pointer per channel, each with room for frames samples),
    // fills the rest with zeros and returns the number of frames copied. The
    // pull is timed for hostPace(), whatever the rings held.
    std::uint64_t pull(std::uint64_t frames, float* const* buffers) noexcept;

    // Control side, before the link thread starts: where the link reads the
    // block size the host announced (a hint it may give at any time), which
    // raises the thresholds as a noted block does, also before the host's
    // first block. Called on the link thread; must not block.
    void setHostBlockHint(std::function<std::uint32_t()> hint) { m_hostBlockHint = std::move(hint); }
    // Any thread: the host announced another block size. The link is woken
    // through the start signal, so that a link asleep on a long look asks
    // for the larger blocks before the host's first one rather than after.
    void hostBlockHintChanged() noexcept;

    // Audio side. Tells the link how long the host's blocks are, so that the
    // buffer never holds less than the next two of them when it asks for
    // more, nor aims at less than three. Longer blocks than largestHostBlock
    // count as that.
    void noteHostBlock(std::uint32_t frames) noexcept;

    // The frames buffered (a snapshot; 0 without channels).
    std::uint64_t bufferedFrames() const noexcept;
    // The frames the audio side has taken since the sink was made (a
    // snapshot; 0 without channels): what the link predicts the host's
    // consumption from.
    std::uint64_t consumedFrames() const noexcept;
    // The pace and time of the host's pulls, on Util::currentTimeSeconds's
    // clock: what the link predicts the host's consumption from.
    const HostPace& hostPace() const noexcept { return m_hostPace; }
    // The longest host block noted so far, up to largestHostBlock.
    std::uint32_t hostBlockFrames() const noexcept { return m_hostBlock.load(std::memory_order_relaxed); }
    // What the host takes at once, for planning when it crosses the low
    // water: the longest host block or host call, whichever is longer (up to
    // kMaxBlockSize).
    std::uint32_t scheduleBlockFrames() const noexcept;

    // Link side. A descriptor (an eventfd) that becomes readable when the
    // host begins to pull after a pause while the signal is armed, and when
    // it announces another block size; -1 when the system gave none (the
    // link then only sees either when it looks).
    int startSignal() const noexcept { return m_startSignal; }
    // Link side, before the link reads the host's pulls to plan its wait:
    // the next start of the host signals. Sequentially consistent with the
    // audio side's pull, so that a start is either seen by that plan or
    // signalled.
    void armStartSignal() noexcept;
    // Link side: empties the start signal once it was seen.
    void drainStartSignal() noexcept;
    // The starts of the host (first pulls after a pause) so far.
    std::uint64_t hostStarts() const noexcept { return m_hostStarts.load(); }
    std::int32_t state() const noexcept { return m_state.load(std::memory_order_acquire); }
    std::uint32_t channelCount() const noexcept { return m_channelCount; }
    float sampleRate() const noexcept { return m_sampleRate; }
    // The thresholds the next request is judged by: the rate's, as much
    // longer as the host's pace (measured over kPaceSecondsForThresholds at
    // least) is faster than the sample rate, so that a request still leaves
    // the editor the same time to answer (within half the rings), and raised
    // for the longest host block noted so far.
    AudioThresholds thresholds() const noexcept;
    // Link side: the most frames the rings accept at the thresholds in force.
    std::uint64_t ringLimit() const noexcept;

    String clientName() const;

private:
    struct SocketCloser {
        void operator()(void* socket) const noexcept;
    };
    class Frame;
    enum class Received { Frame, Nothing, Failed };
    enum class SocketRole { Waiter, Link };
    enum class Sent { Done, Dropped, Failed };

    bool openConnection() noexcept;
    void* openSocket(SocketRole role) noexcept;
    void reconnectAfterFault() noexcept;
    void noteConnectAttempt() noexcept;
    bool growRingsFor(std::uint32_t blockSize) noexcept;
    std::uint64_t ringCapacityFor(std::uint32_t blockSize) const noexcept;
    bool connectAgain() noexcept;
    bool sendWaitingRequest() noexcept;
    Sent sendConnectRequest() noexcept;
    bool step(double now);
    bool timedOut(double now) const noexcept;
    bool requestAudio();
    void handleConnectReply(Frame& first);
    void handleAudioReply(Frame& first);
    bool writeAudioGroups(std::uint64_t allowance) noexcept;
    Received receive(Frame& frame) noexcept;
    bool discardRestOfReply(bool more, int frames, std::uint64_t bytes) noexcept;
    Sent sendWord(std::string_view word) noexcept;
    Sent sendBytes(const void* bytes, std::size_t size, int flags = 0) noexcept;
    Sent sendConnectPayload() noexcept;
    void signalStart() noexcept;
    void writeStartSignal() noexcept;
    void setState(std::int32_t state) noexcept { m_state.store(state, std::memory_order_release); }

    // Declared first so that it goes last: the socket must be closed before
    // the context's release can terminate it.
    std::shared_ptr<ZMQContext> m_context;
    String m_endpoint;
    String m_clientName;
    float m_sampleRate;
    std::uint32_t m_channelCount;
    AudioThresholds m_rateThresholds;
    std::uint64_t m_oneSecond;
    std::uint32_t m_largestHostBlock;
    AudioRings m_rings;
    // The rings' capacity as first made, which bounds the pace's factor.
    std::uint64_t m_baseCapacity;
    // Written by the audio side only, on a cache line of its own: the link
    // side writes m_state whenever a request goes out.
    alignas(64) std::atomic<std::uint32_t> m_hostBlock{0};
    HostPace m_hostPace;
    // The audio side's own: inside a host call, and a start seen in it, to
    // be signalled when the call ends.
    bool m_inHostCall = false;
    bool m_startPending = false;
    std::atomic<std::uint64_t> m_hostStarts{0};
    // The start signal: armed by the link side, disarmed by whichever side
    // takes it.
    alignas(64) std::atomic<bool> m_startArmed{false};
    int m_startSignal = -1;
    alignas(64) std::atomic<std::int32_t> m_state{Idle};

    // The link side's own.
    std::uint32_t m_blockSize = 0;
    std::unique_ptr<void, SocketCloser> m_socket;
    // The largest frame the socket's connection takes in.
    std::int64_t m_frameLimit = 0;
    // The socket's connect request has not gone out for want of a connection.
    bool m_requestWaiting = false;
    checked_value<double> m_lastRequestTime;
    // When the socket's connect request went out (or the last attempt at
    // one failed): a connection that fails sooner than a time-out after it
    // is not made again before then.
    checked_value<double> m_connectRequestTime;
    std::function<std::uint32_t()> m_hostBlockHint;
};

} // namespace Corvel::DriverBridge::ZMQ
