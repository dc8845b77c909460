/*
 * Carries data-stream reads and writes over to a File that the constructor opens and the
 * destructor closes. Each transfer or seek checks the Result of the file call and, on failure,
 * passes the line, the system error code and a filled message to fail(), which reports by
 * exception. The queries for end, position and size do not report failures this way.
 * readFileContents() uses no stream: it reads a whole file and returns errors as a Result.
 */
#include "kvbase/util/FileStream.h"

#include "kvbase/util/DataStreamIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Util {

namespace {

// The source position every file-stream exception reports.
constexpr const char* kSourceFile = "frameworks/kvbase/src/kvbase/util/filestream";

// Fills "%1" and "%2" in one pass. Filling them one after the other would
// let a value whose text holds a placeholder (a String such as "50%2", the
// character '%' before a digit) capture the file message.
String fill(const char* format, const String& first, const String& second) {
    std::string text;
    for (const char* c = format; *c != '\0'; ++c) {
        // Looking at c[1] stays within the string, because a final '%' is followed by the
        // terminator. The text put in is not scanned again: "Can't extract %1: %2" with "50%2" and
        // "Read failed" gives "Can't extract 50%2: Read failed".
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

} // namespace

FileStream::FileStream(const String& path, unsigned int openFlags)
    : DataStream(kSourceFile) {
    // Held locally until the open succeeds. When fail() throws, this pointer frees the File, and
    // the destructor, which uses m_file unchecked, does not run for the unfinished object.
    auto file = std::make_unique<File>(path);
    Result<> opened = file->open(openFlags);
    if (!opened.ok()) {
        const FileError error = opened.error();
        fail(__LINE__, systemErrorCodeOf(error), fill("Can't open file: %1", error.message(), String()));
    }
    m_file = std::move(file);
}

FileStream::~FileStream() {
    // A close error is dropped here, since a destructor must not throw.
    static_cast<void>(m_file->close());
}

// The file's own message always fills "%2", and first fills "%1". Callers pass __LINE__ themselves
// so that the exception names the failing call and not this helper.
void FileStream::failWith(int line, const char* format, const String& first, const FileError& error) const {
    fail(line, systemErrorCodeOf(error), fill(format, first, error.message()));
}

// The text of the value is formed only on failure, so a successful read does not pay for it.
void FileStream::readValueBytes(std::uint8_t* bytes, unsigned int count, const ShownValue& before) {
    Result<> got = m_file->read(bytes, count);
    if (!got.ok())
        failWith(__LINE__, "Can't extract %1: %2", before.text(), got.error());
}

void FileStream::writeValueBytes(const void* bytes, unsigned int count, const ShownValue& value) {
    Result<> written = m_file->write(bytes, count);
    if (!written.ok())
        failWith(__LINE__, "Can't insert %1: %2", value.text(), written.error());
}

void FileStream::readTextBytes(char* text, unsigned int count) {
    Result<> got = m_file->read(text, count);
    // This format has no "%1", so the empty first text goes nowhere.
    if (!got.ok())
        failWith(__LINE__, "Can't extract string: %2", String(), got.error());
}

// Reads as many bytes as the vector already holds and never resizes it, so the caller must size it
// first. An empty vector reads nothing and succeeds.
DataStream& FileStream::extract(std::vector<std::uint8_t>& bytes) {
    Result<> got = m_file->read(bytes);
    if (!got.ok()) {
        failWith(__LINE__, "Can't extract %1 bytes: %2",
                 String::number(static_cast<unsigned long long>(bytes.size())), got.error());
    }
    return *this;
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
        // The minimum never exceeds 2^30, so the cast loses nothing. A vector of 2.5 GiB goes out
        // as 1, 1 and 0.5 GiB; an empty one skips the loop.
        const auto count = static_cast<unsigned int>(std::min(kPart, bytes.size() - offset));
        Result<> written = m_file->write(bytes.data() + offset, count);
        if (!written.ok()) {
            // Gives the size of the whole vector, not of the failed part. Parts already written
            // stay in the file.
            failWith(__LINE__, "Can't insert %1 bytes: %2",
                     String::number(static_cast<unsigned long long>(bytes.size())), written.error());
        }
    }
    return *this;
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
    // A position that cannot be read comes back as 0, which looks the same as the start of the
    // file; size() treats an unknown size likewise.
    return static_cast<std::uint64_t>(m_file->position().valueOr(0));
}

std::uint64_t FileStream::size() const {
    return static_cast<std::uint64_t>(m_file->size().valueOr(0));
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
    // An early return from here on leaves closing to the destructor of file.
    Result<std::vector<std::uint8_t>> contents = file.readRemaining();
    if (!contents.ok())
        return contents;
    Result<> closed = file.close();
    // A failed close discards the bytes already read and returns its error instead.
    if (!closed.ok())
        return closed.error();
    return contents;
}

} // namespace Util
