#include "kvbase/util/FileStream.h"

#include "kvbase/util/DataStreamIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace Util {

namespace {

// The source position every file-stream exception reports.
constexpr const char* kSourceFile = "frameworks/kvbase/src/kvbase/util/filestream";

[[noreturn]] void fail(int line, int systemErrorCode, String message) {
    Exception::DataStreamIO exception(std::move(message));
    exception.setThrowSite(String(kSourceFile), line, systemErrorCode);
    throw exception;
}

// Fills "%1" and "%2" in one pass. Filling them one after the other would
// let a value whose text holds a placeholder (a String such as "50%2", the
// character '%' before a digit) capture the file message.
String fill(const char* format, const String& first, const String& second) {
    std::string text;
    for (const char* c = format; *c != '\0'; ++c) {
        if (c[0] == '%' && (c[1] == '1' || c[1] == '2')) {
            text += (c[1] == '1' ? first : second).toStdString();
            ++c;
        } else {
            text += *c;
        }
    }
    return String(text);
}

// The errno the failed file call left, when one failed, else the thread's.
int systemErrorCodeOf(const FileError& error) {
    return error.systemCode().valid ? error.systemCode().value : errno;
}

// %1 the first text, %2 the file error's message.
[[noreturn]] void failWith(int line, const char* format, const String& first, const FileError& error) {
    fail(line, systemErrorCodeOf(error), fill(format, first, error.message()));
}

// A value's text as String::arg of its kind gives it: characters as
// themselves, signed and unsigned chars and all integers in decimal,
// floating-point values with no precision and no format letter.
template <typename ShownAs, typename T>
String shown(T value) {
    if constexpr (std::is_same_v<ShownAs, unsigned char> || std::is_same_v<ShownAs, signed char>)
        return String("%1").arg(static_cast<int>(value));
    else
        return String("%1").arg(static_cast<ShownAs>(value));
}

} // namespace

FileStream::FileStream(const String& path, unsigned int openFlags) {
    auto file = std::make_unique<File>(path);
    Result<> opened = file->open(openFlags);
    if (!opened.ok()) {
        const FileError error = opened.error();
        fail(__LINE__, systemErrorCodeOf(error), fill("Can't open file: %1", error.message(), String()));
    }
    m_file = std::move(file);
}

FileStream::~FileStream() {
    static_cast<void>(m_file->close());
}

template <typename ShownAs, typename T>
DataStream& FileStream::extractValue(T& value) {
    std::uint8_t bytes[sizeof(T)];
    Result<> got = m_file->read(bytes, sizeof(T));
    if (!got.ok()) {
        // The message shows what the target held before the read.
        failWith(__LINE__, "Can't extract %1: %2", shown<ShownAs>(value), got.error());
    }
    value = fromStreamOrder<T>(bytes, m_byteOrder);
    return *this;
}

template <typename ShownAs, typename T>
DataStream& FileStream::insertValue(T value) {
    std::uint8_t bytes[sizeof(T)];
    toStreamOrder(value, m_byteOrder, bytes);
    Result<> written = m_file->write(bytes, sizeof(T));
    if (!written.ok()) {
        failWith(__LINE__, "Can't insert %1: %2", shown<ShownAs>(value), written.error());
    }
    return *this;
}

DataStream& FileStream::extract(std::vector<std::uint8_t>& bytes) {
    Result<> got = m_file->read(bytes);
    if (!got.ok()) {
        failWith(__LINE__, "Can't extract %1 bytes: %2",
                 String::number(static_cast<unsigned long long>(bytes.size())), got.error());
    }
    return *this;
}

DataStream& FileStream::extract(String& text) {
    unsigned int length = 0;
    extract(length);
    if (length > kMaxStringLength)
        fail(__LINE__, errno, String("Improbable string length %1").arg(length));
    if (length == 0) {
        text = String();
        return *this;
    }
    std::vector<char> buffer(length + 1, '\0');
    Result<> got = m_file->read(buffer.data(), length);
    if (!got.ok()) {
        failWith(__LINE__, "Can't extract string: %2", String(), got.error());
    }
    text = String(buffer.data());
    return *this;
}

DataStream& FileStream::extract(double& value) {
    return extractValue<double>(value);
}

DataStream& FileStream::extract(float& value) {
    return extractValue<float>(value);
}

DataStream& FileStream::extractULong(std::uint32_t& value) {
    return extractValue<unsigned long>(value);
}

DataStream& FileStream::extractLong(std::int32_t& value) {
    return extractValue<long>(value);
}

DataStream& FileStream::extract(unsigned long long& value) {
    return extractValue<unsigned long long>(value);
}

DataStream& FileStream::extract(long long& value) {
    return extractValue<long long>(value);
}

DataStream& FileStream::extract(unsigned int& value) {
    return extractValue<unsigned int>(value);
}

DataStream& FileStream::extract(int& value) {
    return extractValue<int>(value);
}

DataStream& FileStream::extract(unsigned short& value) {
    return extractValue<unsigned short>(value);
}

DataStream& FileStream::extract(short& value) {
    return extractValue<short>(value);
}

DataStream& FileStream::extract(unsigned char& value) {
    return extractValue<unsigned char>(value);
}

DataStream& FileStream::extract(signed char& value) {
    return extractValue<signed char>(value);
}

DataStream& FileStream::extract(char& value) {
    return extractValue<char>(value);
}

void FileStream::read(unsigned int count, void* destination) {
    if (count == 0)
        return;
    Result<> got = m_file->read(destination, count);
    if (!got.ok()) {
        failWith(__LINE__, "Can't read %1 bytes: %2", String::number(count), got.error());
    }
}

DataStream& FileStream::insert(const std::vector<std::uint8_t>& bytes) {
    // A single file write takes a 32-bit count; a larger vector goes in parts.
    constexpr std::size_t kPart = std::size_t{1} << 30;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kPart) {
        const auto count = static_cast<unsigned int>(std::min(kPart, bytes.size() - offset));
        Result<> written = m_file->write(bytes.data() + offset, count);
        if (!written.ok()) {
            failWith(__LINE__, "Can't insert %1 bytes: %2",
                     String::number(static_cast<unsigned long long>(bytes.size())), written.error());
        }
    }
    return *this;
}

DataStream& FileStream::insert(const String& text) {
    const unsigned int length = text.length();
    if (m_stringLengthPrefix)
        insert(length);
    if (length == 0)
        return *this;
    Result<> written = m_file->write(text.c_str(), length);
    if (!written.ok()) {
        failWith(__LINE__, "Can't insert %1: %2", text, written.error());
    }
    return *this;
}

DataStream& FileStream::insert(double value) {
    return insertValue<double>(value);
}

DataStream& FileStream::insert(float value) {
    return insertValue<float>(value);
}

DataStream& FileStream::insertULong(std::uint32_t value) {
    return insertValue<unsigned long>(value);
}

DataStream& FileStream::insertLong(std::int32_t value) {
    return insertValue<long>(value);
}

DataStream& FileStream::insert(unsigned long long value) {
    return insertValue<unsigned long long>(value);
}

DataStream& FileStream::insert(long long value) {
    return insertValue<long long>(value);
}

DataStream& FileStream::insert(unsigned int value) {
    return insertValue<unsigned int>(value);
}

DataStream& FileStream::insert(int value) {
    return insertValue<int>(value);
}

DataStream& FileStream::insert(unsigned short value) {
    return insertValue<unsigned short>(value);
}

DataStream& FileStream::insert(short value) {
    return insertValue<short>(value);
}

DataStream& FileStream::insert(unsigned char value) {
    return insertValue<unsigned char>(value);
}

DataStream& FileStream::insert(signed char value) {
    return insertValue<signed char>(value);
}

DataStream& FileStream::insert(char value) {
    return insertValue<char>(value);
}

void FileStream::write(unsigned int count, const void* source) {
    if (count == 0)
        return;
    Result<> written = m_file->write(source, count);
    if (!written.ok()) {
        failWith(__LINE__, "Can't write %1 bytes: %2", String::number(count), written.error());
    }
}

bool FileStream::atEnd() const {
    return m_file->atEnd();
}

std::uint64_t FileStream::position() const {
    return static_cast<std::uint64_t>(m_file->position().valueOr(0));
}

std::uint64_t FileStream::size() const {
    return static_cast<std::uint64_t>(m_file->size().valueOr(0));
}

std::uint64_t FileStream::remaining() const {
    return size() - position();
}

void FileStream::seek(std::uint64_t position) {
    Result<> moved = m_file->seek(position);
    if (!moved.ok()) {
        failWith(__LINE__, "Can't seek to %1: %2", String::number(static_cast<unsigned long long>(position)),
                 moved.error());
    }
}

Result<std::vector<std::uint8_t>> readFileContents(const String& path) {
    File file(path);
    Result<> opened = file.open(File::Read);
    if (!opened.ok())
        return opened.error();
    Result<std::vector<std::uint8_t>> contents = file.readRemaining();
    if (!contents.ok())
        return contents;
    Result<> closed = file.close();
    if (!closed.ok())
        return closed.error();
    return contents;
}

} // namespace Util
