/*
 * Opens files as stdio streams and answers questions about their size, times and access.
 * openBufferedFile picks one of two ways to a descriptor: RegularFile for flags that only read,
 * openToChange for the rest, and then wraps it with fdopen. Failures come back as null, false, -1
 * or an empty optional.
 */
#include "platform/BufferedFile.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool onlyReads(const FileOpenFlags& flags) {
    return !flags.write && !flags.append && !flags.create && !flags.truncate && !flags.exclusive;
}

// Opened to write, create or empty the file, without waiting: a FIFO would
// hold open(2) until a reader came, and a write into it until the reader
// took the bytes. FIFOs and sockets are refused; a device (the null device,
// say) takes writes as it always did.
int openToChange(const std::string& path, const FileOpenFlags& flags) noexcept {
    int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (flags.read && flags.write)
        openFlags |= O_RDWR;
    else if (flags.write)
        openFlags |= O_WRONLY;
    else
        openFlags |= O_RDONLY;
    if (flags.append)
        openFlags |= O_APPEND;
    if (flags.create)
        openFlags |= O_CREAT;
    if (flags.truncate)
        openFlags |= O_TRUNC;
    // O_EXCL is defined only together with O_CREAT, so exclusive alone also creates the file; an
    // existing path then fails with EEXIST.
    if (flags.exclusive)
        openFlags |= O_CREAT | O_EXCL;

    const int descriptor = ::open(path.c_str(), openFlags, 0666);
    if (descriptor < 0)
        return -1;
    struct stat status {};
    // The kind is checked on the open descriptor, not the path, so the file cannot be swapped in
    // between. Once accepted, O_NONBLOCK is cleared again and later writes wait as usual.
    int refusal = 0;
    if (::fstat(descriptor, &status) != 0)
        refusal = errno;
    else if (S_ISDIR(status.st_mode))
        refusal = EISDIR;
    else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        refusal = EINVAL;
    else if (const int mode = ::fcntl(descriptor, F_GETFL);
             mode < 0 || ::fcntl(descriptor, F_SETFL, mode & ~O_NONBLOCK) != 0)
        refusal = errno;
    if (refusal != 0) {
        ::close(descriptor);
        // close may overwrite errno, so the reason is put back for the caller.
        errno = refusal;
        return -1;
    }
    return descriptor;
}

} // namespace

std::FILE* openBufferedFile(const std::string& path, const FileOpenFlags& flags,
                            const char* streamMode) noexcept {
    const int descriptor =
        onlyReads(flags) ? RegularFile::openForReading(path, RegularFile::kAnySize,
                                                       flags.pluginsOwn ? RegularFile::Origin::PluginsOwn
                                                                        : RegularFile::Origin::Anyone)
                               .release()
                         : openToChange(path, flags);
    if (descriptor < 0)
        return nullptr;

    std::FILE* stream = ::fdopen(descriptor, streamMode);
    // A failed fdopen leaves the descriptor open and it must be closed here; after success the
    // stream owns it and fclose closes it.
    if (stream == nullptr) {
        const int reason = errno;
        ::close(descriptor);
        errno = reason;
    }
    return stream;
}

bool seekBufferedFile(std::FILE* stream, std::int64_t offset) noexcept {
    return ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// A failure of ftello comes through as -1.
std::int64_t bufferedFilePosition(std::FILE* stream) noexcept {
    return static_cast<std::int64_t>(::ftello(stream));
}

// With 10 bytes on disk and 5 more appended but still buffered, the flush runs first and the
// answer is 15.
std::optional<std::int64_t> bufferedFileSize(std::FILE* stream) noexcept {
    // The descriptor's size does not know about bytes still in the stream's
    // buffer; without the flush a freshly written file would report 0.
    if (::__fpending(stream) > 0 && std::fflush(stream) != 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(::fileno(stream), &status) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(status.st_size);
}

// Counts only what has reached the file, not bytes waiting in an open stream.
std::optional<std::int64_t> fileSizeAtPath(const std::string& path) noexcept {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(status.st_size);
}

std::optional<FileTimestamps> fileTimesAtPath(const std::string& path) noexcept {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // Whole seconds since the epoch; fractions are dropped.
    return FileTimestamps{static_cast<std::int64_t>(status.st_atime),
                          static_cast<std::int64_t>(status.st_mtime)};
}

// Any other access value tests only that the path exists. access checks with the real user ID, and
// a later open can still fail.
bool fileAccessAllowed(const std::string& path, FileAccess access) noexcept {
    int test = F_OK;
    if (access == FileAccess::Readable)
        test = R_OK;
    else if (access == FileAccess::Writable)
        test = W_OK;
    return ::access(path.c_str(), test) == 0;
}

} // namespace Platform
