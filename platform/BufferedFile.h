#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The C library calls under Util::File that the C standard leaves out:
// opening a descriptor with open flags and wrapping it in a buffered stream,
// 64-bit positioning, and status and access queries. Reading, writing and
// closing the stream are plain C (fread, fwrite, fclose) and stay with the
// caller. Paths are UTF-8 in the native form.
//
// Every function reports a failure through its result and leaves errno
// telling why; none throws. Any thread may call them on its own streams.
namespace Platform {

// The open(2) flags of one open request.
struct FileOpenFlags {
    bool read = false;
    bool write = false;
    bool append = false;
    bool create = false;
    bool truncate = false;
    bool exclusive = false;
    // A request that only reads opens only a file of the plug-in's own
    // (RegularFile::Origin::PluginsOwn).
    bool pluginsOwn = false;
};

// Opens the file with the flags and close-on-exec (a child process started by
// the host must not inherit our files), a created file readable and writable
// as far as the umask allows, then wraps the descriptor in a buffered stream
// with the mode text ("r", "w+b", ...). A folder is refused with EISDIR, as
// the file calls the framework was written against refuse one. Nothing waits
// for another process: a request that only reads opens regular files alone
// (RegularFile), and one that writes, creates or empties refuses a FIFO or a
// socket with EINVAL. Null on failure; no descriptor is left open then.
std::FILE* openBufferedFile(const std::string& path, const FileOpenFlags& flags,
                            const char* streamMode) noexcept;

// Positions the stream at a 64-bit offset from the start of the file.
bool seekBufferedFile(std::FILE* stream, std::int64_t offset) noexcept;

// The stream's 64-bit offset; -1 when it cannot be told.
std::int64_t bufferedFilePosition(std::FILE* stream) noexcept;

// The size of the open file, counting output that still waits in the
// stream's buffer (which is flushed for the purpose); nothing when the
// flush or the status call fails.
std::optional<std::int64_t> bufferedFileSize(std::FILE* stream) noexcept;

// The size of the file at the path; nothing when its status cannot be read.
std::optional<std::int64_t> fileSizeAtPath(const std::string& path) noexcept;

// Seconds since 1970-01-01 UTC.
struct FileTimestamps {
    std::int64_t lastAccess = 0;
    std::int64_t lastModification = 0;
};

std::optional<FileTimestamps> fileTimesAtPath(const std::string& path) noexcept;

enum class FileAccess { Exists, Readable, Writable };

// access(2) for the calling user.
bool fileAccessAllowed(const std::string& path, FileAccess access) noexcept;

} // namespace Platform
