#pragma once

#include "kvbase/util/DataStream.h"
#include "kvbase/util/File.h"
#include "kvbase/util/Result.h"

#include <memory>

namespace Util {

// A typed stream over a file that it opens on construction and closes on
// destruction: the stream of the system's own binary files. Every failure of
// the file becomes a thrown Util::Exception::DataStreamIO whose message
// carries the file error's message. Position, size and mode live in the
// file; offsets are 64-bit.
//
// Used by one thread at a time; the file belongs to the stream alone.
class FileStream : public DataStream {
public:
    // openFlags are those of Util::File::open: Util::File::Read to read an
    // existing file, Util::File::Write to create or truncate one. Throws
    // "Can't open file: %1" when the file cannot be opened.
    FileStream(const String& path, unsigned int openFlags);
    // Closes the file; a close error is dropped.
    ~FileStream() override;

    using DataStream::extract;
    using DataStream::extractLong;
    using DataStream::extractULong;
    using DataStream::insert;

    ByteOrder byteOrder() const override { return m_byteOrder; }
    void setByteOrder(ByteOrder order) override { m_byteOrder = order; }
    bool stringLengthPrefix() const override { return m_stringLengthPrefix; }
    void setStringLengthPrefix(bool prefixed) override { m_stringLengthPrefix = prefixed; }

    DataStream& extract(std::vector<std::uint8_t>& bytes) override;
    DataStream& extract(String& text) override;
    DataStream& extract(double& value) override;
    DataStream& extract(float& value) override;
    DataStream& extractULong(std::uint32_t& value) override;
    DataStream& extractLong(std::int32_t& value) override;
    DataStream& extract(unsigned long long& value) override;
    DataStream& extract(long long& value) override;
    DataStream& extract(unsigned int& value) override;
    DataStream& extract(int& value) override;
    DataStream& extract(unsigned short& value) override;
    DataStream& extract(short& value) override;
    DataStream& extract(unsigned char& value) override;
    DataStream& extract(signed char& value) override;
    DataStream& extract(char& value) override;

    void read(unsigned int count, void* destination) override;

    DataStream& insert(const std::vector<std::uint8_t>& bytes) override;
    DataStream& insert(const String& text) override;
    DataStream& insert(double value) override;
    DataStream& insert(float value) override;
    DataStream& insertULong(std::uint32_t value) override;
    DataStream& insertLong(std::int32_t value) override;
    DataStream& insert(unsigned long long value) override;
    DataStream& insert(long long value) override;
    DataStream& insert(unsigned int value) override;
    DataStream& insert(int value) override;
    DataStream& insert(unsigned short value) override;
    DataStream& insert(short value) override;
    DataStream& insert(unsigned char value) override;
    DataStream& insert(signed char value) override;
    DataStream& insert(char value) override;

    void write(unsigned int count, const void* source) override;

    // The file's end-of-file indicator: set only after a read tried to go
    // past the end.
    bool atEnd() const override;
    // 0 when the file cannot tell.
    std::uint64_t position() const override;
    // 0 when the file cannot tell; bytes written so far count.
    std::uint64_t size() const override;
    std::uint64_t remaining() const override;
    void seek(std::uint64_t position) override;

private:
    // A failure's message shows the value as a ShownAs; the text is made only
    // when the file operation fails.
    template <typename ShownAs, typename T>
    DataStream& extractValue(T& value);
    template <typename ShownAs, typename T>
    DataStream& insertValue(T value);

    std::unique_ptr<File> m_file;
    ByteOrder m_byteOrder = Native;
    bool m_stringLengthPrefix = true;
};

// The whole file at the path, or the error of the first step that failed
// (open, read, close).
Result<std::vector<std::uint8_t>> readFileContents(const String& path);

} // namespace Util
