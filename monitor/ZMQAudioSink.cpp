#include "monitor/ZMQAudioSink.h"

#include "dsp/element/ChannelConfig.h"
#include "kvbase/util/Time.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>

namespace Corvel::DriverBridge::ZMQ {

namespace {

// A guard, not a rate: a normal pump takes three turns at most (a reply, the
// next request, an empty receive). It keeps a peer that answers faster than
// the pump can loop from holding the link thread.
constexpr int kMaxTurnsPerPump = 16;

// ZeroMQ makes no attempts of its own after a connection's first: it stops
// them for good after a peer that fails the handshake (another program on
// the port), and the link's 4 s time-out connects again whatever happened.
constexpr int kNoReconnect = -1;
// The same for the link's own socket, which may not give its connection up
// (see openSocket): its next attempt would come after 24 days.
constexpr int kReconnectNever = std::numeric_limits<int>::max();

// The smallest frame a peer may always send, whatever the rings hold: room
// for any connect reply's payload.
constexpr std::int64_t kMinFrameLimitBytes = 64 * 1024;

std::uint64_t saturatingTimes(std::uint64_t frames, std::uint64_t factor) noexcept {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return frames > most / factor ? most : frames * factor;
}

std::uint64_t oneSecondOfFrames(float sampleRate) noexcept {
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0f))
        return 0;
    return static_cast<std::uint64_t>(sampleRate);
}

// What the rings must hold before the editor's block size is known:
// max(4 x target, 1 s) for the largest target the host's blocks can raise it
// to.
std::uint64_t ringCapacity(AudioThresholds thresholds, std::uint32_t largestHostBlock, float sampleRate) {
    const std::uint64_t target = std::max(thresholds.target, saturatingTimes(largestHostBlock, 3));
    return std::max(saturatingTimes(target, 4), oneSecondOfFrames(sampleRate));
}

void freePayload(void* data, void*) noexcept {
    std::free(data);
}

// A signal that a handler of the host's takes (one installed without
// SA_RESTART: a sampling profiler, a timer-driven host) fails the ZeroMQ call
// it interrupts with EINTR. A send, a receive, a connect and a look at the
// socket's events read the socket's command mailbox before anything else and
// give up there, having done nothing: the call is made again, never taken
// for a broken link.
template <typename Call>
int retriedAfterSignals(Call&& call) noexcept {
    for (;;) {
        const int result = call();
        if (result >= 0 || zmq_errno() != EINTR)
            return result;
    }
}

} // namespace

// One received or sent ZeroMQ message part; closed when it goes.
class ZMQAudioSink::Frame {
public:
    Frame() noexcept { zmq_msg_init(&m_message); }
    ~Frame() { zmq_msg_close(&m_message); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    zmq_msg_t* get() noexcept { return &m_message; }
    std::size_t size() noexcept { return zmq_msg_size(&m_message); }
    const void* data() noexcept { return zmq_msg_data(&m_message); }
    bool more() noexcept { return zmq_msg_more(&m_message) != 0; }
    bool is(std::string_view word) noexcept {
        return size() == word.size() && std::memcmp(data(), word.data(), word.size()) == 0;
    }

private:
    zmq_msg_t m_message;
};

void ZMQAudioSink::SocketCloser::operator()(void* socket) const noexcept {
    // Set again here because a socket whose connect failed never got it, and
    // a lingering socket would hold up the context's termination.
    const int linger = 0;
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(socket);
}

ZMQAudioSink::ZMQAudioSink(std::shared_ptr<ZMQContext> context, String endpoint, String clientName,
                           float sampleRate, std::uint32_t channelConfig, AudioThresholds thresholds,
                           std::uint32_t largestHostBlock)
    : m_context(std::move(context))
    , m_endpoint(std::move(endpoint))
    , m_clientName(std::move(clientName))
    , m_sampleRate(sampleRate)
    , m_channelCount(std::min(DSP::channelCount(channelConfig), kMaxChannels))
    , m_rateThresholds(thresholds)
    , m_oneSecond(oneSecondOfFrames(sampleRate))
    , m_largestHostBlock(std::min(largestHostBlock, kMaxBlockSize))
    , m_rings(m_channelCount, ringCapacity(thresholds, m_largestHostBlock, sampleRate))
    , m_baseCapacity(m_rings.capacity())
    , m_hostPace(sampleRate) {
    // Without it a start is seen at the link's next look only.
    m_startSignal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ZMQAudioSink::~ZMQAudioSink() {
    if (m_startSignal >= 0)
        close(m_startSignal);
}

void ZMQAudioSink::connect() noexcept {
    openConnection();
}

void ZMQAudioSink::beginHostCall() noexcept {
    m_hostPace.beginCall();
    m_inHostCall = true;
}

void ZMQAudioSink::endHostCall() noexcept {
    m_hostPace.endCall();
    m_inHostCall = false;
    if (m_startPending) {
        m_startPending = false;
        signalStart();
    }
}

std::uint64_t ZMQAudioSink::pull(std::uint64_t frames, float* const* buffers) noexcept {
    const bool starts = m_hostPace.note(frames, Util::currentTimeSeconds());
    const std::uint64_t copied = m_channelCount == 0 || !buffers ? 0 : m_rings.read(frames, buffers);
    // Once the call's frames are taken: the link then sees what is left.
    if (starts) {
        if (m_inHostCall)
            m_startPending = true;
        else
            signalStart();
    }
    return copied;
}

void ZMQAudioSink::signalStart() noexcept {
    // Published before the signal is looked at: the link either plans with
    // this start or is signalled (see armStartSignal).
    m_hostStarts.fetch_add(1);
    if (m_startArmed.exchange(false))
        writeStartSignal();
}

void ZMQAudioSink::hostBlockHintChanged() noexcept {
    writeStartSignal();
}

void ZMQAudioSink::writeStartSignal() noexcept {
    if (m_startSignal < 0)
        return;
    const std::uint64_t one = 1;
    // Fails only when the counter is full: the link is woken then anyway.
    [[maybe_unused]] const ssize_t written = write(m_startSignal, &one, sizeof one);
}

void ZMQAudioSink::noteHostBlock(std::uint32_t frames) noexcept {
    const std::uint32_t block = std::min(frames, m_largestHostBlock);
    // Only this thread writes it: a plain compare, no read-modify-write.
    if (block > m_hostBlock.load(std::memory_order_relaxed))
        m_hostBlock.store(block, std::memory_order_relaxed);
}

void ZMQAudioSink::pump() noexcept {
    if (state() == Idle)
        return;
    m_rings.reclaim();
    const double now = Util::currentTimeSeconds();
    for (int turn = 0; turn < kMaxTurnsPerPump; ++turn) {
        if (!step(now))
            return;
    }
}

std::uint32_t ZMQAudioSink::scheduleBlockFrames() const noexcept {
    const std::uint64_t call = std::min<std::uint64_t>(m_hostPace.longestCallFrames(), kMaxBlockSize);
    return std::max(hostBlockFrames(), static_cast<std::uint32_t>(call));
}

void ZMQAudioSink::armStartSignal() noexcept {
    m_startArmed.store(true);
    // Read back in the same order the audio side writes: a start counted
    // before the arming is seen in the pulls the link reads next.
    [[maybe_unused]] const std::uint64_t starts = m_hostStarts.load();
}

void ZMQAudioSink::drainStartSignal() noexcept {
    if (m_startSignal < 0)
        return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_startSignal, &count, sizeof count);
}

std::uint64_t ZMQAudioSink::bufferedFrames() const noexcept {
    return m_channelCount == 0 ? 0 : m_rings.bufferedFrames();
}

std::uint64_t ZMQAudioSink::consumedFrames() const noexcept {
    return m_channelCount == 0 ? 0 : m_rings.readFrames();
}

checked_value<double> ZMQAudioSink::timeoutAt() const noexcept {
    const std::int32_t current = state();
    if (current == Idle || (m_socket && current == Connected))
        return {};
    if (!m_lastRequestTime.valid)
        return 0.0;
    return m_lastRequestTime.value + kReplyTimeoutSeconds;
}

AudioThresholds ZMQAudioSink::thresholds() const noexcept {
    std::uint64_t block = m_hostBlock.load(std::memory_order_relaxed);
    if (m_hostBlockHint)
        block = std::max<std::uint64_t>(block, std::min(m_hostBlockHint(), m_largestHostBlock));
    AudioThresholds levels = m_rateThresholds;
    // A host faster than real time is given the same time of its own pace
    // to answer in, as far as half the rings hold.
    const double pace = m_hostPace.framesPerSecond();
    const double rate = static_cast<double>(m_sampleRate);
    if (rate > 0.0 && pace > rate && levels.target > 0 &&
        m_hostPace.measuredSeconds() >= kPaceSecondsForThresholds) {
        const double roomFactor =
            static_cast<double>(m_baseCapacity / 2) / static_cast<double>(levels.target);
        const double factor = std::min(pace / rate, roomFactor);
        if (factor > 1.0) {
            levels.lowWater = static_cast<std::uint64_t>(static_cast<double>(levels.lowWater) * factor);
            levels.target = static_cast<std::uint64_t>(static_cast<double>(levels.target) * factor);
        }
    }
    return {std::max(levels.lowWater, block * 2), std::max(levels.target, block * 3)};
}

std::uint64_t ZMQAudioSink::ringLimit() const noexcept {
    const std::uint64_t target = thresholds().target;
    return std::min(m_rings.capacity(),
                    std::max({saturatingTimes(target, 4), m_oneSecond, target + m_blockSize}));
}

// The largest target the thresholds can reach (the pace's factor is bounded
// by the rings as first made) and one editor block on top: a request below the
// low water asks for a block at least, which must fit.
std::uint64_t ZMQAudioSink::ringCapacityFor(std::uint32_t blockSize) const noexcept {
    const std::uint64_t largestTarget =
        std::max({m_rateThresholds.target, m_baseCapacity / 2, saturatingTimes(m_largestHostBlock, 3)});
    return std::max(m_baseCapacity, largestTarget + blockSize);
}

String ZMQAudioSink::clientName() const {
    return m_clientName;
}

// One turn of the exchange. Returns whether another turn may find more to do
// in this pump. "4 s" is more than kReplyTimeoutSeconds since the last
// request (or connect attempt); a new socket always starts with
// "CONNECT_REQUEST" and the state Connecting.
//
//   State          Event                                         Next
//   Idle           connect()                                     Connecting
//   Connecting     no connection yet: the request waits, and is  Connecting
//                  sent once the socket can send
//                  "CONNECT_OK" [block size, ...]                Connected
//                  "CONNECT_BUSY" [text or nothing, ...]         Busy
//                  4 s                                           new socket
//                  4 s while the request waits for a connection  new connection,
//                                                                same socket
//                  any other reply (no usable block size, one    fault
//                  the rings cannot grow for...), a failed
//                  receive
//   Busy           4 s                                           new socket
//   Connected      buffered < low water: "SINK_REQUEST_AUDIO"    AwaitingAudio
//                  a failed send                                 fault
//   AwaitingAudio  "SINK_AUDIO" + groups (surplus dropped)       Connected
//                  4 s                                           new socket
//                  a malformed group or reply, a failed receive  fault
//   (no socket)    4 s after the last connect request or the     new socket
//                  attempt that failed
//
// A fault costs the socket: a new one is opened at once when the connect
// request of the one that failed went out more than 4 s before, otherwise
// the sink waits without a socket, Connecting, until then.
//
// A reply ends at the first frame it may not have: a frame beyond the
// trailing allowance of a connect reply, or beyond kMaxReplyRings rings'
// worth of an audio reply, costs the socket like a malformed one.
bool ZMQAudioSink::step(double now) {
    const std::int32_t current = state();
    if (current == Idle)
        return false;
    // A sink whose last connect failed has no socket in whatever state it
    // was; like a busy editor, it is asked again after the time-out.
    if (!m_socket || current == Busy)
        return timedOut(now) && openConnection();
    if (current == Connected)
        return requestAudio();
    // A request that waits for a connection times out like a sent one:
    // ZeroMQ may have given up connecting (a peer that failed the handshake).
    if (m_requestWaiting)
        return sendWaitingRequest() || (timedOut(now) && connectAgain());

    Frame first;
    switch (receive(first)) {
    case Received::Nothing:
        return timedOut(now) && openConnection();
    case Received::Failed:
        reconnectAfterFault();
        return true;
    case Received::Frame:
        break;
    }
    if (current == Connecting)
        handleConnectReply(first);
    else
        handleAudioReply(first);
    return true;
}

bool ZMQAudioSink::timedOut(double now) const noexcept {
    return !m_lastRequestTime.valid || now > m_lastRequestTime.value + kReplyTimeoutSeconds;
}

bool ZMQAudioSink::openConnection() noexcept {
    // The old socket goes first, with whatever it still held.
    m_socket.reset();
    m_socket.reset(openSocket(SocketRole::Waiter));
    const bool opened = m_socket != nullptr;
    // Passing: descriptors and threads come free again, so even a first
    // attempt is repeated after the time-out.
    const bool shortOfResources =
        !opened && m_context && (errno == EMFILE || errno == ENFILE || errno == EAGAIN);
    m_requestWaiting = opened;
    // A failed attempt is timed like a request, so that it is retried every
    // 4 s and not on every block.
    noteConnectAttempt();
    if (!opened) {
        if (shortOfResources)
            setState(Connecting);
        return false;
    }
    setState(Connecting);
    // A connection that stands at once (inproc) takes the request now.
    sendWaitingRequest();
    return true;
}

// The link's sockets are of two kinds, because ZeroMQ cannot give one socket
// both of what the link needs. ZMQ_IMMEDIATE makes a connection queue nothing
// until it stands, so that a connect request waits for the editor rather than
// costing a socket every 4 s. But a socket connected so drops its pipe as soon
// as it hears that the connection broke, and it hears that from its command
// mailbox, which a receive reads every so many frames: in the middle of a
// reply, too, and libzmq 4.3 then aborts the process at the next receive
// ("!_more", fq.cpp). So a socket of that kind (the waiter) only waits until
// it can send, and never carries a request; the link's own socket, opened
// once the waiter could send, connects without it and keeps what arrived
// whole when its connection breaks, to be read. Both make one attempt at
// their connection. A waiter gives it up when it fails (ZMQ_RECONNECT_IVL
// -1); the link's own socket cannot, as ZeroMQ gives a connection up by
// dropping its pipe in the same way, so its next attempt is put off for good.
void* ZMQAudioSink::openSocket(SocketRole role) noexcept {
    std::unique_ptr<void, SocketCloser> socket(m_context ? m_context->socket(ZMQ_REQ) : nullptr);
    if (!socket)
        return nullptr;
    // One frame carries one channel of a group: larger than a ring, it
    // could never be kept. ZeroMQ takes a reply in before the link reads
    // it, so the bound must be in force before the editor's block size is
    // known: the rings as they are now.
    const std::uint64_t ringBytes = saturatingTimes(m_rings.capacity(), sizeof(float));
    const auto frameLimit =
        static_cast<std::int64_t>(std::clamp<std::uint64_t>(ringBytes, kMinFrameLimitBytes, kMaxFrameBytes));
    const bool waiter = role == SocketRole::Waiter;
    const int immediate = waiter ? 1 : 0;
    const int reconnect = waiter ? kNoReconnect : kReconnectNever;
    const int linger = 0;
    if (zmq_setsockopt(socket.get(), ZMQ_MAXMSGSIZE, &frameLimit, sizeof frameLimit) != 0 ||
        zmq_setsockopt(socket.get(), ZMQ_IMMEDIATE, &immediate, sizeof immediate) != 0 ||
        zmq_setsockopt(socket.get(), ZMQ_RECONNECT_IVL, &reconnect, sizeof reconnect) != 0 ||
        retriedAfterSignals([&] { return zmq_connect(socket.get(), m_endpoint.c_str()); }) != 0 ||
        zmq_setsockopt(socket.get(), ZMQ_LINGER, &linger, sizeof linger) != 0) {
        const int error = errno;
        socket.reset();
        errno = error;
        return nullptr;
    }
    if (!waiter)
        m_frameLimit = frameLimit;
    return socket.release();
}

// A request that never went out has left its waiter as it was made: only
// the connection is made again, a new attempt on the same socket. Without
// the editor this comes every 4 s, and a socket's close and opening would
// cost ZeroMQ's threads several wake-ups each time. ZeroMQ ends a
// connection it gives up by the endpoint's name, in a command to the socket
// that the link thread's wait reads long before the time-out; only one sent
// after this attempt (a connection broken in the last moment) ends the new
// attempt too, and the next time-out makes another.
bool ZMQAudioSink::connectAgain() noexcept {
    // Fails when ZeroMQ has already ended the connection's attempts: nothing
    // is left to end.
    retriedAfterSignals([&] { return zmq_disconnect(m_socket.get(), m_endpoint.c_str()); });
    if (retriedAfterSignals([&] { return zmq_connect(m_socket.get(), m_endpoint.c_str()); }) != 0)
        return openConnection();
    noteConnectAttempt();
    sendWaitingRequest();
    return true;
}

// The connect request that waited for a connection: once the waiter can
// send, the link's own socket takes the waiter's place and the request.
// Returns whether it went.
bool ZMQAudioSink::sendWaitingRequest() noexcept {
    int events = 0;
    std::size_t size = sizeof events;
    const int looked =
        retriedAfterSignals([&] { return zmq_getsockopt(m_socket.get(), ZMQ_EVENTS, &events, &size); });
    if (looked != 0 || !(events & ZMQ_POLLOUT))
        return false;
    m_socket.reset(openSocket(SocketRole::Link));
    m_requestWaiting = false;
    noteConnectAttempt();
    // The link's socket queues its request whether its connection stands
    // yet or not: a refusal is a fault. Like a connect that failed, it is
    // tried again with a new socket after the time-out.
    if (!m_socket || sendConnectRequest() != Sent::Done) {
        m_socket.reset();
        return false;
    }
    return true;
}

ZMQAudioSink::Sent ZMQAudioSink::sendConnectRequest() noexcept {
    const Sent word = sendWord(kConnectRequestWord);
    if (word != Sent::Done)
        return word;
    // The word went, so the rest of the message is taken too.
    return sendConnectPayload() == Sent::Failed ? Sent::Failed : Sent::Done;
}

ZMQAudioSink::Sent ZMQAudioSink::sendConnectPayload() noexcept {
    zmq_msg_t message;
    bool packed = false;
    try {
        msgpack::sbuffer buffer(kConnectPayloadReserve);
        packConnectRequest(buffer, std::string_view(m_clientName.c_str(), m_clientName.length()),
                           m_sampleRate, m_channelCount);
        if (zmq_msg_init_data(&message, buffer.data(), buffer.size(), freePayload, nullptr) == 0) {
            buffer.release();
            packed = true;
        }
    } catch (...) {
    }
    if (!packed)
        zmq_msg_init(&message); // the request goes out with an empty payload; the editor refuses it
    if (retriedAfterSignals([&] { return zmq_msg_send(&message, m_socket.get(), ZMQ_DONTWAIT); }) >= 0)
        return Sent::Done;
    const int error = zmq_errno();
    zmq_msg_close(&message);
    return error == EAGAIN ? Sent::Dropped : Sent::Failed;
}

bool ZMQAudioSink::requestAudio() {
    const std::uint64_t buffered = bufferedFrames();
    const AudioThresholds levels = thresholds();
    if (buffered >= levels.lowWater)
        return false;
    const std::uint64_t missing = levels.target > buffered ? levels.target - buffered : 0;
    // One block at least: a request for none would be answered with
    // nothing, at once, for as long as the rings stay low.
    const std::uint64_t blocks = std::max<std::uint64_t>(missing / m_blockSize, 1);
    const auto blocksSent = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(blocks, std::numeric_limits<std::uint32_t>::max()));
    const double due = Util::currentTimeSeconds() + static_cast<float>(buffered) / m_sampleRate;

    std::array<char, kAudioRequestMaxBytes> payload;
    const std::size_t payloadSize = packAudioRequest(blocksSent, due, payload);
    Sent sent = sendWord(kSinkRequestAudioWord);
    if (sent == Sent::Done)
        sent = sendBytes(payload.data(), payloadSize);
    if (sent == Sent::Failed) {
        reconnectAfterFault();
        return true;
    }
    m_lastRequestTime = Util::currentTimeSeconds();
    setState(AwaitingAudio);
    return true;
}

void ZMQAudioSink::handleConnectReply(Frame& first) {
    const bool ok = first.is(kConnectOkWord);
    const bool busy = first.is(kConnectBusyWord);
    Frame payload;
    if ((!ok && !busy) || !first.more() || receive(payload) != Received::Frame) {
        reconnectAfterFault();
        return;
    }
    const bool rest = discardRestOfReply(payload.more(), kMaxTrailingFrames, kMaxTrailingBytes);
    if (ok) {
        const checked_value<std::uint32_t> blockSize = readBlockSize(payload.data(), payload.size());
        if (!rest || !blockSize || !growRingsFor(blockSize.value)) {
            reconnectAfterFault();
            return;
        }
        m_blockSize = blockSize.value;
        // The rings grew past what this socket's connection lets a frame
        // carry: asked again, at once, on a socket whose bound is the grown
        // rings' (once per larger block size: the rings never shrink).
        if (saturatingTimes(m_blockSize, sizeof(float)) > static_cast<std::uint64_t>(m_frameLimit)) {
            openConnection();
            return;
        }
        setState(Connected);
        return;
    }
    if (!isValidBusyPayload(payload.data(), payload.size()) || !rest) {
        reconnectAfterFault();
        return;
    }
    setState(Busy);
}

// An editor whose answer cannot start streaming (no block size, 0, one too
// large to hold, a malformed reply), or whose stream breaks at once, would
// do the same again at once: the socket goes, and the next is opened one
// time-out after this one's connect request, as for a busy editor, not in a
// loop as fast as the editor replies. A connection that stood for longer
// than that is asked again at once. The state is Connecting meanwhile.
void ZMQAudioSink::reconnectAfterFault() noexcept {
    if (!m_connectRequestTime.valid ||
        Util::currentTimeSeconds() > m_connectRequestTime.value + kReplyTimeoutSeconds) {
        openConnection();
        return;
    }
    m_socket.reset();
    m_requestWaiting = false;
    m_lastRequestTime = m_connectRequestTime;
    setState(Connecting);
}

void ZMQAudioSink::noteConnectAttempt() noexcept {
    m_lastRequestTime = Util::currentTimeSeconds();
    m_connectRequestTime = m_lastRequestTime;
}

bool ZMQAudioSink::growRingsFor(std::uint32_t blockSize) noexcept {
    if (m_channelCount == 0)
        return true;
    try {
        m_rings.grow(ringCapacityFor(blockSize));
        return true;
    } catch (...) {
        return false;
    }
}

void ZMQAudioSink::handleAudioReply(Frame& first) {
    if (!first.is(kSinkAudioWord)) {
        reconnectAfterFault();
        return;
    }
    // A bare "SINK_AUDIO" is a whole reply; the next receive on the REQ
    // socket then fails and the pump reconnects.
    if (!first.more())
        return;
    // What the whole reply may still carry, in bytes of samples.
    std::uint64_t allowance = saturatingTimes(
        saturatingTimes(m_rings.capacity(), std::uint64_t{std::max<std::uint32_t>(m_channelCount, 1)}),
        kMaxReplyRings * sizeof(float));
    if (m_channelCount == 0) {
        if (discardRestOfReply(true, std::numeric_limits<int>::max(), allowance))
            setState(Connected);
        else
            reconnectAfterFault();
        return;
    }

    // The groups are written as they are read and published together once
    // the reply has been read as far as it goes: a pull meanwhile finds the
    // delivery whole or not at all, never its first groups with a gap of
    // silence before the rest. The groups ahead of a malformed one are kept.
    const bool whole = writeAudioGroups(allowance);
    m_rings.publish();
    if (whole)
        setState(Connected);
    else
        reconnectAfterFault();
}

// Writes the groups that follow "SINK_AUDIO" into the rings, unpublished.
// False when the reply has a malformed group or more than allowance bytes, or
// a receive fails: the socket must then go, and the rest of the reply with it.
bool ZMQAudioSink::writeAudioGroups(std::uint64_t allowance) noexcept {
    const std::uint64_t frameBytes = std::uint64_t{m_blockSize} * sizeof(float);
    Frame slots[kMaxChannels];
    const void* sources[kMaxChannels];
    bool more = true;
    while (more) {
        for (std::uint32_t c = 0; c < m_channelCount; ++c) {
            if (receive(slots[c]) != Received::Frame)
                return false;
            more = slots[c].more();
            const bool lastChannel = c + 1 == m_channelCount;
            // Nothing of a malformed group is kept.
            if (slots[c].size() != frameBytes || (!more && !lastChannel) || frameBytes > allowance)
                return false;
            allowance -= frameBytes;
            sources[c] = slots[c].data();
        }
        if (bufferedFrames() + m_rings.unpublishedFrames() + m_blockSize > ringLimit())
            return discardRestOfReply(more, std::numeric_limits<int>::max(), allowance);
        // The audio thread only ever empties the rings, so the room checked
        // above is still there.
        m_rings.write(sources, m_blockSize);
    }
    return true;
}

ZMQAudioSink::Received ZMQAudioSink::receive(Frame& frame) noexcept {
    if (!m_socket)
        return Received::Failed;
    if (retriedAfterSignals([&] { return zmq_msg_recv(frame.get(), m_socket.get(), ZMQ_DONTWAIT); }) >= 0)
        return Received::Frame;
    return zmq_errno() == EAGAIN ? Received::Nothing : Received::Failed;
}

// Reads and drops what is left of a reply, up to frames frames of bytes
// bytes in all. False when the reply has more than that, or a receive fails:
// the caller then drops the socket, and ZeroMQ frees the rest.
bool ZMQAudioSink::discardRestOfReply(bool more, int frames, std::uint64_t bytes) noexcept {
    Frame frame;
    for (int discarded = 0; more; ++discarded) {
        if (discarded == frames || receive(frame) != Received::Frame || frame.size() > bytes)
            return false;
        bytes -= frame.size();
        more = frame.more();
    }
    return true;
}

ZMQAudioSink::Sent ZMQAudioSink::sendWord(std::string_view word) noexcept {
    return sendBytes(word.data(), word.size(), ZMQ_SNDMORE);
}

ZMQAudioSink::Sent ZMQAudioSink::sendBytes(const void* bytes, std::size_t size, int flags) noexcept {
    if (retriedAfterSignals([&] { return zmq_send(m_socket.get(), bytes, size, flags | ZMQ_DONTWAIT); }) >= 0)
        return Sent::Done;
    return zmq_errno() == EAGAIN ? Sent::Dropped : Sent::Failed;
}

} // namespace Corvel::DriverBridge::ZMQ
