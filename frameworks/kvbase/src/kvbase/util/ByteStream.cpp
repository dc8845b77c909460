#include "kvbase/util/ByteStream.h"

#include "kvbase/util/DataStreamIO.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace Util {

namespace {

// The source position every memory-stream exception reports.
constexpr const char* kByteStreamSource = "frameworks/kvbase/src/kvbase/util/bytestream";

[[noreturn]] void fail(int line, String message) {
    const int systemErrorCode = errno;
    Exception::DataStreamIO exception(std::move(message));
    exception.setThrowSite(String(kByteStreamSource), line, systemErrorCode);
    throw exception;
}

} // namespace

ByteStream::ByteStream(unsigned int reserve) {
    if (reserve != 0)
        m_bytes.reserve(reserve);
}

ByteStream::ByteStream(unsigned int size, const void* bytes) {
    if (size != 0) {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        m_bytes.assign(first, first + size);
    }
}

ByteStream::ByteStream(std::vector<std::uint8_t>&& bytes) {
    if (bytes.size() > kMaxSize)
        fail(__LINE__, String("Can't take %1 bytes: a memory stream holds at most 4294967295 bytes")
                           .arg(static_cast<unsigned long long>(bytes.size())));
    m_bytes = std::move(bytes);
    bytes.clear();
}

ByteStream::~ByteStream() = default;

bool ByteStream::available(std::uint64_t count) const {
    const std::uint64_t size = m_bytes.size();
    return count <= size && m_position <= size - count;
}

void ByteStream::store(const void* source, std::uint64_t count) {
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

template <typename T>
DataStream& ByteStream::extractValue(T& value) {
    if (!available(sizeof(T)))
        fail(__LINE__, String("Can't extract %1 bytes at position %2, total size %3")
                           .arg(static_cast<unsigned int>(sizeof(T)))
                           .arg(m_position)
                           .arg(static_cast<unsigned int>(m_bytes.size())));
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, m_bytes.data() + m_position, sizeof(T));
    m_position += sizeof(T);
    value = fromStreamOrder<T>(bytes, m_byteOrder);
    return *this;
}

template <typename T>
DataStream& ByteStream::insertValue(T value) {
    std::uint8_t bytes[sizeof(T)];
    toStreamOrder(value, m_byteOrder, bytes);
    store(bytes, sizeof(T));
    return *this;
}

DataStream& ByteStream::extract(std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return *this;
    if (!available(bytes.size())) {
        const auto requested = static_cast<unsigned long long>(bytes.size());
        bytes.clear();
        fail(__LINE__, String("Can't read %1 bytes").arg(requested));
    }
    std::memcpy(bytes.data(), m_bytes.data() + m_position, bytes.size());
    m_position += static_cast<std::uint32_t>(bytes.size());
    return *this;
}

DataStream& ByteStream::extract(String& text) {
    text = String();
    unsigned int length = 0;
    extract(length);
    if (length > kMaxStringLength)
        fail(__LINE__, String("Improbable string length %1").arg(length));
    if (length == 0)
        return *this;
    if (!available(length))
        fail(__LINE__, String("Can't read string of length %1").arg(length));
    std::vector<char> buffer(length + 1, '\0');
    std::memcpy(buffer.data(), m_bytes.data() + m_position, length);
    m_position += length;
    text = String(buffer.data());
    return *this;
}

DataStream& ByteStream::extract(double& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(float& value) {
    return extractValue(value);
}

DataStream& ByteStream::extractULong(std::uint32_t& value) {
    return extractValue(value);
}

DataStream& ByteStream::extractLong(std::int32_t& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(unsigned long long& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(long long& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(unsigned int& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(int& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(unsigned short& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(short& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(unsigned char& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(signed char& value) {
    return extractValue(value);
}

DataStream& ByteStream::extract(char& value) {
    return extractValue(value);
}

void ByteStream::read(unsigned int count, void* destination) {
    if (count == 0 || destination == nullptr)
        return;
    if (!available(count))
        fail(__LINE__, String("Can't read %1 bytes").arg(count));
    std::memcpy(destination, m_bytes.data() + m_position, count);
    m_position += count;
}

DataStream& ByteStream::insert(const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty())
        store(bytes.data(), bytes.size());
    return *this;
}

DataStream& ByteStream::insert(const String& text) {
    const unsigned int length = text.length();
    if (m_stringLengthPrefix)
        insert(length);
    if (length != 0)
        store(text.c_str(), length);
    return *this;
}

DataStream& ByteStream::insert(double value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(float value) {
    return insertValue(value);
}

DataStream& ByteStream::insertULong(std::uint32_t value) {
    return insertValue(value);
}

DataStream& ByteStream::insertLong(std::int32_t value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(unsigned long long value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(long long value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(unsigned int value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(int value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(unsigned short value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(short value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(unsigned char value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(signed char value) {
    return insertValue(value);
}

DataStream& ByteStream::insert(char value) {
    return insertValue(value);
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
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(m_bytes.size()) - m_position);
}

void ByteStream::seek(std::uint64_t position) {
    if (position > kMaxSize)
        fail(__LINE__, String("Can't seek to %1: a memory stream holds at most 4294967295 bytes")
                           .arg(static_cast<unsigned long long>(position)));
    m_position = static_cast<std::uint32_t>(position);
}

} // namespace Util
