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
    using DataStream::insert;

    DataStream& extract(std::vector<std::uint8_t>& bytes) override;

    void read(unsigned int count, void* destination) override;

    DataStream& insert(const std::vector<std::uint8_t>& bytes) override;

    void write(unsigned int count, const void* source) override;

    // The file's end-of-file indicator: set only after a read tried to go
    // past the end.
    bool atEnd() const override;
    // 0 when the file cannot tell.
    std::uint64_t position() const override;
    // 0 when the file cannot tell; bytes written so far count.
    std::uint64_t size() const override;
    void seek(std::uint64_t position) override;

protected:
    // A failure's message shows the value, as it was before a read.
    void readValueBytes(std::uint8_t* bytes, unsigned int count, const ShownValue& before) override;
    void writeValueBytes(const void* bytes, unsigned int count, const ShownValue& value) override;
    void readTextBytes(char* text, unsigned int count) override;

private:
    // %1 the first text, %2 the file error's message, filled in one pass.
    [[noreturn]] void failWith(int line, const char* format, const String& first,
                               const FileError& error) const;

    std::unique_ptr<File> m_file;
};

// The whole file at the path, or the error of the first step that failed
// (open, read, close).
Result<std::vector<std::uint8_t>> readFileContents(const String& path);

} // namespace Util
