#include "monitor/AudioLinkProtocol.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <msgpack.hpp>

namespace Corvel::DriverBridge::ZMQ {

namespace {

// msgpack's parser keeps one stack entry per open array or map; a peer could
// nest them as deep as its frame is long. Nothing the editor sends needs more
// than two levels.
constexpr std::uint32_t kMaxPayloadDepth = 32;

std::uint64_t truncateToFrames(float frames) noexcept {
    if (!std::isfinite(frames) || !(frames >= 0.0f))
        return 0;
    if (frames >= 18446744073709551615.0f)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

// Walks a whole payload (so a truncated or broken one is rejected as msgpack
// rejects it) and notes what the first element of the top-level array is.
// Texts are looked at in place and never copied.
class FirstElementVisitor : public msgpack::null_visitor {
public:
    enum class Kind { None, Unsigned, Negative, Text, Other };

    bool visit_nil() { return note(Kind::Other); }
    bool visit_boolean(bool) { return note(Kind::Other); }
    bool visit_positive_integer(std::uint64_t v) { return note(Kind::Unsigned, v); }
    // msgpack reports every signed encoding here, non-negative values included.
    bool visit_negative_integer(std::int64_t v) {
        return v >= 0 ? note(Kind::Unsigned, static_cast<std::uint64_t>(v)) : note(Kind::Negative);
    }
    bool visit_float32(float) { return note(Kind::Other); }
    bool visit_float64(double) { return note(Kind::Other); }
    bool visit_str(const char*, std::uint32_t) { return note(Kind::Text); }
    bool visit_bin(const char*, std::uint32_t) { return note(Kind::Text); }
    bool visit_ext(const char*, std::uint32_t) { return note(Kind::Other); }

    bool start_array(std::uint32_t) {
        if (m_depth == 0)
            m_topIsArray = true;
        else
            note(Kind::Other);
        return enter();
    }
    bool start_array_item() {
        if (m_depth == 1 && !m_firstItemStarted) {
            m_firstItemStarted = true;
            m_awaitingFirst = true;
        }
        return true;
    }
    bool end_array() {
        --m_depth;
        return true;
    }
    bool start_map(std::uint32_t) {
        if (m_depth == 0)
            return false; // not an array: no need to read further
        note(Kind::Other);
        return enter();
    }
    bool end_map() {
        --m_depth;
        return true;
    }

    // True when the whole payload parsed and its top level is an array.
    bool wellFormed(bool parsed) const { return parsed && m_topIsArray && !m_tooDeep; }
    Kind firstKind() const { return m_kind; }
    std::uint64_t firstValue() const { return m_value; }

private:
    bool note(Kind kind, std::uint64_t value = 0) {
        if (m_awaitingFirst && m_depth == 1) {
            m_kind = kind;
            m_value = value;
            m_awaitingFirst = false;
        }
        return true;
    }
    bool enter() {
        if (++m_depth > kMaxPayloadDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    std::uint32_t m_depth = 0;
    bool m_topIsArray = false;
    bool m_firstItemStarted = false;
    bool m_awaitingFirst = false;
    bool m_tooDeep = false;
    Kind m_kind = Kind::None;
    std::uint64_t m_value = 0;
};

// Returns whether the payload is a well-formed array; fills the visitor.
bool readFirstElement(const void* payload, std::size_t bytes, FirstElementVisitor& visitor) noexcept {
    if (!payload || bytes == 0)
        return false;
    try {
        std::size_t offset = 0;
        const bool parsed = msgpack::parse(static_cast<const char*>(payload), bytes, offset, visitor);
        return visitor.wellFormed(parsed);
    } catch (...) {
        // The parser's nesting stack can fail to grow; that is a payload we cannot read.
        return false;
    }
}

// A packer target over a fixed array: the audio request is packed on the
// audio thread, where nothing may allocate.
class FixedWriter {
public:
    explicit FixedWriter(std::array<char, kAudioRequestMaxBytes>& out)
        : m_out(out) {}
    void write(const char* bytes, std::size_t count) {
        const std::size_t room = m_out.size() - m_size;
        const std::size_t n = count < room ? count : room;
        std::memcpy(m_out.data() + m_size, bytes, n);
        m_size += n;
    }
    std::size_t size() const { return m_size; }

private:
    std::array<char, kAudioRequestMaxBytes>& m_out;
    std::size_t m_size = 0;
};

// msgpack-c packs a float or double that holds a whole number as an integer;
// the protocol fixes float 32 for the rate and float 64 for the due time, so
// these two are written by hand, big-endian as msgpack orders them.
template <typename Stream>
void writeFloat32(Stream& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const char bytes[5] = {static_cast<char>(0xca), static_cast<char>(bits >> 24),
                           static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                           static_cast<char>(bits)};
    out.write(bytes, sizeof bytes);
}

template <typename Stream>
void writeFloat64(Stream& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[9] = {static_cast<char>(0xcb)};
    for (int i = 0; i < 8; ++i)
        bytes[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
    out.write(bytes, sizeof bytes);
}

} // namespace

const char* defaultEndpoint() noexcept {
    return "tcp://127.0.0.1:26264";
}

AudioThresholds audioThresholds(float sampleRate) noexcept {
    const float target = sampleRate * 0.2f;
    const float lowWater = sampleRate * 0.15f;
    return {truncateToFrames(lowWater), truncateToFrames(target)};
}

void packConnectRequest(msgpack::sbuffer& out, std::string_view clientName, float sampleRate,
                        std::uint32_t channelCount) {
    msgpack::packer<msgpack::sbuffer> packer(out);
    packer.pack_array(3);
    packer.pack_str(static_cast<std::uint32_t>(clientName.size()));
    packer.pack_str_body(clientName.data(), static_cast<std::uint32_t>(clientName.size()));
    writeFloat32(out, sampleRate);
    packer.pack_uint32(channelCount);
}

std::size_t packAudioRequest(std::uint32_t blocks, double dueSeconds,
                             std::array<char, kAudioRequestMaxBytes>& out) noexcept {
    FixedWriter writer(out);
    msgpack::packer<FixedWriter> packer(writer);
    packer.pack_array(2);
    packer.pack_uint32(blocks);
    writeFloat64(writer, dueSeconds);
    return writer.size();
}

checked_value<std::uint32_t> readBlockSize(const void* payload, std::size_t bytes) noexcept {
    FirstElementVisitor visitor;
    if (!readFirstElement(payload, bytes, visitor))
        return {};
    if (visitor.firstKind() != FirstElementVisitor::Kind::Unsigned)
        return {};
    const std::uint64_t blockSize = visitor.firstValue();
    if (blockSize == 0 || blockSize > kMaxBlockSize)
        return {};
    return static_cast<std::uint32_t>(blockSize);
}

bool isValidBusyPayload(const void* payload, std::size_t bytes) noexcept {
    FirstElementVisitor visitor;
    if (!readFirstElement(payload, bytes, visitor))
        return false;
    const auto kind = visitor.firstKind();
    return kind == FirstElementVisitor::Kind::None || kind == FirstElementVisitor::Kind::Text;
}

} // namespace Corvel::DriverBridge::ZMQ
