#include "platform/BufferedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::FILE* openBufferedFile(const std::string& path, const FileOpenFlags& flags,
                            const char* streamMode) noexcept {
    int openFlags = O_CLOEXEC;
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
    if (flags.exclusive)
        openFlags |= O_CREAT | O_EXCL;

    const int descriptor = ::open(path.c_str(), openFlags, 0666);
    if (descriptor < 0)
        return nullptr;

    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        errno = EISDIR;
        return nullptr;
    }

    std::FILE* stream = ::fdopen(descriptor, streamMode);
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

std::int64_t bufferedFilePosition(std::FILE* stream) noexcept {
    return static_cast<std::int64_t>(::ftello(stream));
}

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
    return FileTimestamps{static_cast<std::int64_t>(status.st_atime),
                          static_cast<std::int64_t>(status.st_mtime)};
}

bool fileAccessAllowed(const std::string& path, FileAccess access) noexcept {
    int test = F_OK;
    if (access == FileAccess::Readable)
        test = R_OK;
    else if (access == FileAccess::Writable)
        test = W_OK;
    return ::access(path.c_str(), test) == 0;
}

} // namespace Platform
