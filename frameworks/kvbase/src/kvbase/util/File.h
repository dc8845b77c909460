#pragma once

#include "kvbase/util/FileError.h"
#include "kvbase/util/Result.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace Util {

// One file on disk: created for a path, opened in a mode, read, written and
// positioned with 64-bit offsets through a buffered C stream, and closed.
// Fallible operations return a Result whose error carries the message, the
// path and errno; queries without an answer give an invalid checked_value.
// Nothing throws. Text mode reads and writes the bytes as they are: this
// system has no line-end translation.
//
// Used by one thread at a time. Several objects may open the same path.
class File {
public:
    using Error = FileError;

    enum OpenMode : unsigned int {
        Read = 0x02,
        Write = 0x04,
        ReadWrite = 0x08, // without Read, the file is emptied
        Append = 0x10,
        Truncate = 0x20,
        Text = 0x40,
        NewOnly = 0x80,
        // With Read alone: the plug-in's own file (the undo history), read
        // only when it is the user's and nobody else may change it, and
        // through no link but the user's own, as it is written
        // (Platform::RegularFile::Origin::PluginsOwn).
        PluginsOwn = 0x100
    };

    // The pair a utime call takes, in its order.
    struct Times {
        std::uint32_t lastAccess = 0;
        std::uint32_t lastModification = 0;
    };

    explicit File(String path);
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes an open file; a close error is dropped here, so call close()
    // first when it matters.
    ~File();

    const String& path() const { return m_path; }
    bool isOpen() const { return m_open; }
    unsigned int mode() const { return m_mode; }

    // An open file is closed first; when that close fails, its error is the
    // result and the file stays closed.
    Result<> open(unsigned int mode);
    Result<> close();

    // Exactly count bytes, or an error; bytes that did arrive stay in the
    // buffer. A count of 0 or a null buffer succeeds at once.
    Result<> read(void* buffer, unsigned int count);
    // Fills the whole vector.
    Result<> read(std::vector<std::uint8_t>& bytes);
    Result<> write(const void* buffer, unsigned int count);
    Result<> seek(std::uint64_t offset);

    checked_value<std::int64_t> position() const;
    // Set only after a read has tried to go past the end.
    bool atEnd() const;
    // From the open file (written bytes included), else from the path.
    checked_value<std::int64_t> size() const;
    // 0 when the position lies beyond the end.
    checked_value<std::uint64_t> bytesRemaining() const;
    Result<std::vector<std::uint8_t>> readRemaining();

    // Read from the path whether the file is open or not.
    Result<Times> modificationTime() const;

    bool exists() const;
    bool isReadable() const;
    bool isWritable() const;

private:
    Result<> readBytes(void* buffer, std::uint64_t count);
    std::string nativePath() const;

    String m_path;
    std::FILE* m_stream = nullptr;
    unsigned int m_mode = 0;
    bool m_open = false;
};

// The modification time alone, or a copy of the error.
Result<std::uint32_t> modificationTimeOf(const Result<File::Times>& times);

} // namespace Util
