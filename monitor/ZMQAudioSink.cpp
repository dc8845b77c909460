#include "monitor/ZMQAudioSink.h"

#include "dsp/ChannelConfig.h"
#include "kvbase/util/Time.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <zmq.h>

namespace Corvel::DriverBridge::ZMQ {

namespace {

// A guard, not a rate: a normal pump takes three turns at most (a reply, the
// next request, an empty receive). It keeps a peer that answers faster than
// the pump can loop from holding the audio thread.
constexpr int kMaxTurnsPerPump = 16;

// Frames read and dropped after a reply's useful part; more than this and the
// socket is dropped instead, which discards the rest at once.
constexpr int kMaxDiscardedFrames = 1024;

std::uint64_t saturatingTimes4(std::uint64_t frames) noexcept {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return frames > most / 4 ? most : frames * 4;
}

std::uint64_t oneSecondOfFrames(float sampleRate) noexcept {
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0f))
        return 0;
    return static_cast<std::uint64_t>(sampleRate);
}

void freePayload(void* data, void*) noexcept {
    std::free(data);
}

// Copies count samples between a ring's logical positions [start, start +
// count) and contiguous memory, in at most two pieces since the samples may
// wrap around the end of the ring's storage.
template <typename Copy>
void forEachPiece(boost::circular_buffer<float>& ring, std::size_t start, std::size_t count, Copy copy) {
    const auto one = ring.array_one();
    const auto two = ring.array_two();
    std::size_t done = 0;
    if (start < one.second) {
        done = std::min(count, one.second - start);
        copy(one.first + start, 0, done);
        start = 0;
    } else {
        start -= one.second;
    }
    if (done < count)
        copy(two.first + start, done, count - done);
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
                           float sampleRate, std::uint32_t channelConfig, AudioThresholds thresholds)
    : m_context(std::move(context))
    , m_endpoint(std::move(endpoint))
    , m_clientName(std::move(clientName))
    , m_sampleRate(sampleRate)
    , m_channelCount(std::min(DSP::channelCount(channelConfig), kMaxChannels))
    , m_lowWater(thresholds.lowWater)
    , m_target(thresholds.target)
    , m_ringLimit(std::max(saturatingTimes4(thresholds.target), oneSecondOfFrames(sampleRate))) {
    m_rings.reserve(m_channelCount);
    for (std::uint32_t c = 0; c < m_channelCount; ++c)
        m_rings.emplace_back(static_cast<std::size_t>(m_target));
}

ZMQAudioSink::~ZMQAudioSink() = default;

void ZMQAudioSink::connect() noexcept {
    openConnection();
}

std::uint64_t ZMQAudioSink::pull(std::uint64_t frames, float* const* buffers) noexcept {
    if (m_rings.empty() || !buffers)
        return 0;
    std::uint64_t most = 0;
    for (std::uint32_t c = 0; c < m_channelCount; ++c) {
        auto& ring = m_rings[c];
        const std::size_t copied = static_cast<std::size_t>(std::min<std::uint64_t>(frames, ring.size()));
        if (float* out = buffers[c]) {
            forEachPiece(ring, 0, copied, [out](float* piece, std::size_t offset, std::size_t count) {
                std::memcpy(out + offset, piece, count * sizeof(float));
            });
            std::fill(out + copied, out + frames, 0.0f);
        }
        ring.erase_begin(copied);
        most = std::max<std::uint64_t>(most, copied);
    }
    return most;
}

void ZMQAudioSink::pump() noexcept {
    if (m_state == Idle)
        return;
    const double now = Util::currentTimeSeconds();
    for (int turn = 0; turn < kMaxTurnsPerPump; ++turn) {
        bool goOn = false;
        try {
            goOn = step(now);
        } catch (...) {
            // Only a ring that cannot grow throws; a new exchange starts from what is buffered.
            goOn = openConnection();
        }
        if (!goOn)
            return;
    }
}

std::uint64_t ZMQAudioSink::bufferedFrames() const noexcept {
    return m_rings.empty() ? 0 : m_rings.front().size();
}

std::int32_t ZMQAudioSink::state() const noexcept {
    return m_state;
}

std::uint32_t ZMQAudioSink::channelCount() const noexcept {
    return m_channelCount;
}

float ZMQAudioSink::sampleRate() const noexcept {
    return m_sampleRate;
}

String ZMQAudioSink::clientName() const {
    return m_clientName;
}

// One turn of the exchange. Returns whether another turn may find more to do
// in this pump.
bool ZMQAudioSink::step(double now) {
    if (m_state == Idle)
        return false;
    // A sink whose last connect failed has no socket in whatever state it
    // was; like a busy editor, it is asked again after the time-out.
    if (!m_socket || m_state == Busy)
        return timedOut(now) && openConnection();
    if (m_state == Connected)
        return requestAudio();

    Frame first;
    switch (receive(first)) {
    case Received::Nothing:
        return timedOut(now) && openConnection();
    case Received::Failed:
        openConnection();
        return true;
    case Received::Frame:
        break;
    }
    if (m_state == Connecting)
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
    m_socket.reset(m_context ? zmq_socket(m_context->handle(), ZMQ_REQ) : nullptr);
    bool opened = m_socket != nullptr;
    if (opened) {
        const std::int64_t maxFrameBytes = kMaxFrameBytes;
        opened = zmq_setsockopt(m_socket.get(), ZMQ_MAXMSGSIZE, &maxFrameBytes, sizeof maxFrameBytes) == 0;
    }
    if (opened)
        opened = zmq_connect(m_socket.get(), m_endpoint.c_str()) == 0;
    if (opened) {
        const int linger = 0;
        opened = zmq_setsockopt(m_socket.get(), ZMQ_LINGER, &linger, sizeof linger) == 0;
    }
    if (opened) {
        // An EAGAIN send counts as sent: the request then simply goes unanswered.
        switch (sendWord(kConnectRequestWord)) {
        case Sent::Failed:
            opened = false;
            break;
        case Sent::Dropped:
            break;
        case Sent::Done:
            opened = sendConnectPayload() != Sent::Failed;
            break;
        }
    }
    // A failed attempt is timed like a request, so that it is retried every
    // 4 s and not on every block.
    m_lastRequestTime = Util::currentTimeSeconds();
    if (!opened) {
        m_socket.reset();
        return false;
    }
    m_state = Connecting;
    return true;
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
    if (zmq_msg_send(&message, m_socket.get(), ZMQ_DONTWAIT) >= 0)
        return Sent::Done;
    const int error = zmq_errno();
    zmq_msg_close(&message);
    return error == EAGAIN ? Sent::Dropped : Sent::Failed;
}

bool ZMQAudioSink::requestAudio() {
    const std::uint64_t buffered = bufferedFrames();
    if (buffered >= m_lowWater)
        return false;
    const std::uint64_t missing = m_target > buffered ? m_target - buffered : 0;
    const std::uint64_t blocks = missing / m_blockSize;
    const auto blocksSent = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(blocks, std::numeric_limits<std::uint32_t>::max()));
    const double due = Util::currentTimeSeconds() + static_cast<float>(buffered) / m_sampleRate;

    std::array<char, kAudioRequestMaxBytes> payload;
    const std::size_t payloadSize = packAudioRequest(blocksSent, due, payload);
    Sent sent = sendWord(kSinkRequestAudioWord);
    if (sent == Sent::Done)
        sent = sendBytes(payload.data(), payloadSize);
    if (sent == Sent::Failed) {
        openConnection();
        return true;
    }
    m_lastRequestTime = Util::currentTimeSeconds();
    m_state = AwaitingAudio;
    return true;
}

void ZMQAudioSink::handleConnectReply(Frame& first) {
    const bool ok = first.is(kConnectOkWord);
    const bool busy = first.is(kConnectBusyWord);
    Frame payload;
    if ((!ok && !busy) || !first.more() || receive(payload) != Received::Frame) {
        openConnection();
        return;
    }
    if (ok) {
        const checked_value<std::uint32_t> blockSize = readBlockSize(payload.data(), payload.size());
        if (!blockSize || !discardRestOfReply(payload.more())) {
            openConnection();
            return;
        }
        m_blockSize = blockSize.value;
        m_state = Connected;
        return;
    }
    if (!isValidBusyPayload(payload.data(), payload.size()) || !discardRestOfReply(payload.more())) {
        openConnection();
        return;
    }
    m_state = Busy;
}

void ZMQAudioSink::handleAudioReply(Frame& first) {
    if (!first.is(kSinkAudioWord)) {
        openConnection();
        return;
    }
    // A bare "SINK_AUDIO" is a whole reply; the next receive on the REQ
    // socket then fails and the pump reconnects.
    if (!first.more())
        return;
    if (m_rings.empty()) {
        if (discardRestOfReply(true))
            m_state = Connected;
        else
            openConnection();
        return;
    }

    const std::uint64_t frameBytes = std::uint64_t{m_blockSize} * sizeof(float);
    Frame slots[kMaxChannels];
    bool more = true;
    while (more) {
        for (std::uint32_t c = 0; c < m_channelCount; ++c) {
            if (receive(slots[c]) != Received::Frame) {
                openConnection();
                return;
            }
            more = slots[c].more();
            const bool lastChannel = c + 1 == m_channelCount;
            if (slots[c].size() != frameBytes || (!more && !lastChannel)) {
                // Nothing of a malformed group is kept; dropping the socket
                // drops the rest of the reply with it.
                openConnection();
                return;
            }
        }
        if (!fitsInRings(m_blockSize)) {
            if (discardRestOfReply(more))
                m_state = Connected;
            else
                openConnection();
            return;
        }
        // Every ring gets its room before any is written, so that a failure
        // to grow leaves the channels the same length.
        for (auto& ring : m_rings) {
            const std::size_t needed = ring.size() + m_blockSize;
            if (needed > ring.capacity()) {
                const std::uint64_t grown =
                    std::max<std::uint64_t>(needed, std::uint64_t{ring.capacity()} * 2);
                ring.set_capacity(static_cast<std::size_t>(std::min(grown, m_ringLimit)));
            }
        }
        for (std::uint32_t c = 0; c < m_channelCount; ++c)
            appendBlock(m_rings[c], slots[c].data(), m_blockSize);
        m_state = Connected;
    }
}

bool ZMQAudioSink::fitsInRings(std::uint64_t frames) const noexcept {
    return bufferedFrames() + frames <= m_ringLimit;
}

void ZMQAudioSink::appendBlock(boost::circular_buffer<float>& ring, const void* bytes, std::uint64_t frames) {
    const std::size_t start = ring.size();
    const auto count = static_cast<std::size_t>(frames);
    ring.resize(start + count, 0.0f);
    // Received frames need not be aligned for float.
    const auto* source = static_cast<const unsigned char*>(bytes);
    forEachPiece(ring, start, count, [source](float* piece, std::size_t offset, std::size_t n) {
        std::memcpy(piece, source + offset * sizeof(float), n * sizeof(float));
    });
}

ZMQAudioSink::Received ZMQAudioSink::receive(Frame& frame) noexcept {
    if (!m_socket)
        return Received::Failed;
    if (zmq_msg_recv(frame.get(), m_socket.get(), ZMQ_DONTWAIT) >= 0)
        return Received::Frame;
    return zmq_errno() == EAGAIN ? Received::Nothing : Received::Failed;
}

bool ZMQAudioSink::discardRestOfReply(bool more) noexcept {
    Frame frame;
    for (int discarded = 0; more; ++discarded) {
        if (discarded == kMaxDiscardedFrames || receive(frame) != Received::Frame)
            return false;
        more = frame.more();
    }
    return true;
}

ZMQAudioSink::Sent ZMQAudioSink::sendWord(std::string_view word) noexcept {
    return sendBytes(word.data(), word.size(), ZMQ_SNDMORE);
}

ZMQAudioSink::Sent ZMQAudioSink::sendBytes(const void* bytes, std::size_t size, int flags) noexcept {
    if (zmq_send(m_socket.get(), bytes, size, flags | ZMQ_DONTWAIT) >= 0)
        return Sent::Done;
    return zmq_errno() == EAGAIN ? Sent::Dropped : Sent::Failed;
}

} // namespace Corvel::DriverBridge::ZMQ
