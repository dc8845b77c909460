/*
 * Reads and writes a byte vector through one shared position. Every read first asks available()
 * and then copies with take(); every write goes through store(), which grows the vector as needed.
 * Both move the position on, so a buffer just written has to be rewound with seek() before it can
 * be read back. Failures are reported through fail() before any stream byte or the position
 * changes.
 */
#include "kvbase/util/ByteStream.h"

#include <cstring>
#include <utility>

namespace Util {

namespace {

// The source position every memory-stream exception reports.
constexpr const char* kByteStreamSource = "frameworks/kvbase/src/kvbase/util/bytestream";

} // namespace

ByteStream::ByteStream(unsigned int reserve)
    : DataStream(kByteStreamSource) {
    if (reserve != 0)
        m_bytes.reserve(reserve);
}

ByteStream::ByteStream(unsigned int size, const void* bytes)
    : DataStream(kByteStreamSource) {
    if (size != 0) {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        m_bytes.assign(first, first + size);
    }
}

ByteStream::ByteStream(std::vector<std::uint8_t>&& bytes)
    : DataStream(kByteStreamSource) {
    // Checked before the move, so a vector that is too large stays with the caller.
    if (bytes.size() > kMaxSize)
        fail(__LINE__, String("Can't take %1 bytes: a memory stream holds at most 4294967295 bytes")
                           .arg(static_cast<unsigned long long>(bytes.size())));
    m_bytes = std::move(bytes);
    // A moved-from vector is only promised to be valid, not empty; clear() makes it empty for
    // certain.
    bytes.clear();
}

ByteStream::~ByteStream() = default;

bool ByteStream::available(std::uint64_t count) const {
    const std::uint64_t size = m_bytes.size();
    // Comparing count with size first keeps size - count from wrapping, and no sum is formed that
    // could overflow. With 10 bytes and position 8, a count of 2 passes (8 <= 8) and 3 fails (8 >
    // 7). A position beyond the end fails even for a count of 0.
    return count <= size && m_position <= size - count;
}

void ByteStream::take(void* destination, std::uint64_t count) {
    std::memcpy(destination, m_bytes.data() + m_position, static_cast<std::size_t>(count));
    m_position += static_cast<std::uint32_t>(count);
}

void ByteStream::store(const void* source, std::uint64_t count) {
    // Added in 64 bits, as a 32-bit sum could wrap and pass the limit check.
    const std::uint64_t end = std::uint64_t{m_position} + count;
    if (end > kMaxSize)
        fail(__LINE__,
             String("Can't write %1 bytes at position %2: a memory stream holds at most 4294967295 bytes")
                 .arg(static_cast<unsigned long long>(count))
                 .arg(m_position));
    if (end > m_bytes.size())
        m_bytes.resize(static_cast<std::size_t>(end));
    std::memcpy(m_bytes.data() + m_position, source, static_cast<std::size_t>(count));
    m_position = static_cast<std::uint32_t>(end);
}

void ByteStream::readValueBytes(std::uint8_t* bytes, unsigned int count, const ShownValue&) {
    if (!available(count))
        fail(__LINE__, String("Can't extract %1 bytes at position %2, total size %3")
                           .arg(count)
                           .arg(m_position)
                           .arg(static_cast<unsigned int>(m_bytes.size())));
    take(bytes, count);
}

void ByteStream::writeValueBytes(const void* bytes, unsigned int count, const ShownValue&) {
    store(bytes, count);
}

void ByteStream::readTextBytes(char* text, unsigned int count) {
    if (!available(count))
        fail(__LINE__, String("Can't read string of length %1").arg(count));
    take(text, count);
}

// The vector's size on entry is the number of bytes to read, so the caller sizes it first; an
// empty one reads nothing.
DataStream& ByteStream::extract(std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return *this;
    if (!available(bytes.size())) {
        // Saved before clear(), since the message needs the size that was asked for.
        const auto requested = static_cast<unsigned long long>(bytes.size());
        bytes.clear();
        fail(__LINE__, String("Can't read %1 bytes").arg(requested));
    }
    take(bytes.data(), bytes.size());
    return *this;
}

DataStream& ByteStream::extract(String& text) {
    text = String();
    return DataStream::extract(text);
}

void ByteStream::read(unsigned int count, void* destination) {
    // A null destination does not skip bytes: the position stays where it was.
    if (count == 0 || destination == nullptr)
        return;
    if (!available(count))
        fail(__LINE__, String("Can't read %1 bytes").arg(count));
    take(destination, count);
}

DataStream& ByteStream::insert(const std::vector<std::uint8_t>& bytes) {
    // Without bytes nothing happens at all, so a gap before the position is not filled either.
    if (!bytes.empty())
        store(bytes.data(), bytes.size());
    return *this;
}

void ByteStream::write(unsigned int count, const void* source) {
    if (count == 0 || source == nullptr)
        return;
    store(source, count);
}

bool ByteStream::atEnd() const {
    return m_position >= m_bytes.size();
}

std::uint64_t ByteStream::position() const {
    return m_position;
}

std::uint64_t ByteStream::size() const {
    return static_cast<std::uint32_t>(m_bytes.size());
}

std::uint64_t ByteStream::remaining() const {
    // With 10 bytes and position 12 this gives 4294967294, not 0, so ask atEnd() before using it
    // as a count.
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(m_bytes.size()) - m_position);
}

void ByteStream::seek(std::uint64_t position) {
    if (position > kMaxSize)
        fail(__LINE__, String("Can't seek to %1: a memory stream holds at most 4294967295 bytes")
                           .arg(static_cast<unsigned long long>(position)));
    // Moves only the position; the vector grows at the next write that carries bytes.
    m_position = static_cast<std::uint32_t>(position);
}

} // namespace Util
