/*
 * Holds the parts of typed binary streaming that do not depend on where the bytes live. Numbers
 * pass through the header's templates, which convert the byte order and call the derived stream's
 * readValueBytes or writeValueBytes; strings and bools are built here from those operations. The
 * extractions that return a value wrap the ones that fill a reference, and errors found here leave
 * through fail as an exception.
 */
#include "kvbase/util/DataStream.h"

#include "kvbase/util/DataStreamIO.h"

#include <cerrno>
#include <utility>

namespace Util {

DataStream::DataStream(const char* throwSource)
    : m_throwSource(throwSource) {}

DataStream::~DataStream() = default;

void DataStream::fail(int line, String message) const {
    // Saved before anything else here can change errno.
    const int systemErrorCode = errno;
    fail(line, systemErrorCode, std::move(message));
}

void DataStream::fail(int line, int systemErrorCode, String message) const {
    Exception::DataStreamIO exception(std::move(message));
    exception.setThrowSite(String(m_throwSource), line, systemErrorCode);
    throw exception;
}

DataStream& DataStream::extract(String& text) {
    unsigned int length = 0;
    extract(length);
    if (length > kMaxStringLength)
        fail(__LINE__, String("Improbable string length %1").arg(length));
    if (length == 0) {
        text = String();
        return *this;
    }
    // The extra byte stays zero and ends the text, since readTextBytes fills only length bytes.
    // The destination is assigned after that read, so a throw leaves it as it was.
    std::vector<char> buffer(length + 1, '\0');
    readTextBytes(buffer.data(), length);
    text = String(buffer.data());
    return *this;
}

DataStream& DataStream::insert(const String& text) {
    const unsigned int length = text.length();
    // Without the prefix extract(String&) cannot read the text back, as it expects a length first.
    // An empty string with the prefix is just a length of 0.
    if (m_stringLengthPrefix)
        insert(length);
    if (length != 0)
        writeValueBytes(text.c_str(), length, ShownValue(text));
    return *this;
}

DataStream& DataStream::extract(bool& value) {
    signed char byte = 0;
    extract(byte);
    value = byte != 0;
    return *this;
}

DataStream& DataStream::insert(bool value) {
    return insert(static_cast<signed char>(value ? 1 : 0));
}

namespace {

template <typename T>
T extractedBy(DataStream& stream) {
    // Must be initialized: extractValue hands the old value to the stream, which may show it in an
    // error message.
    T value{};
    stream.extract(value);
    return value;
}

} // namespace

double DataStream::extractDouble() {
    return extractedBy<double>(*this);
}

float DataStream::extractFloat() {
    return extractedBy<float>(*this);
}

// The 4-byte "long" kinds have their own names instead of an extract overload, so they cannot go
// through extractedBy.
std::uint32_t DataStream::extractULong() {
    std::uint32_t value = 0;
    extractULong(value);
    return value;
}

std::int32_t DataStream::extractLong() {
    std::int32_t value = 0;
    extractLong(value);
    return value;
}

unsigned long long DataStream::extractULongLong() {
    return extractedBy<unsigned long long>(*this);
}

long long DataStream::extractLongLong() {
    return extractedBy<long long>(*this);
}

unsigned int DataStream::extractUInt() {
    return extractedBy<unsigned int>(*this);
}

int DataStream::extractInt() {
    return extractedBy<int>(*this);
}

unsigned short DataStream::extractUShort() {
    return extractedBy<unsigned short>(*this);
}

short DataStream::extractShort() {
    return extractedBy<short>(*this);
}

unsigned char DataStream::extractUChar() {
    return extractedBy<unsigned char>(*this);
}

signed char DataStream::extractSChar() {
    return extractedBy<signed char>(*this);
}

char DataStream::extractChar() {
    return extractedBy<char>(*this);
}

bool DataStream::extractBool() {
    return extractedBy<bool>(*this);
}

std::uint64_t DataStream::remaining() const {
    // A position beyond the end wraps round to a huge number: size 10 at position 12 gives 2^64 -
    // 2.
    return size() - position();
}

void DataStream::skip(unsigned int count) {
    seek(position() + count);
}

} // namespace Util
