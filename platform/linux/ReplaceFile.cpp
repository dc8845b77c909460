#include "platform/ReplaceFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes nothing would never end; the disk is full then.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions the new file ends with, or -1 for those open(2) gave it
// (0666 less the umask, or what the folder's default ACL says). Judged by
// the name itself (lstat): a link's target is never asked about.
int finalMode(const struct stat& old, bool replacing, FileMode mode) {
    if (mode == FileMode::Private)
        return 0600;
    if (replacing && S_ISREG(old.st_mode))
        return static_cast<int>(old.st_mode & 0777);
    return -1;
}

} // namespace

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool nameIsTaken(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::lstat(path.c_str(), &status) == 0;
}

bool replaceFile(const std::string& path, std::string_view bytes, FileMode mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat old {};
    const bool replacing = ::lstat(path.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // A FIFO would hold a writer until a reader came, a device would take
    // bytes meant for a file: neither is replaced by a file either.
    if (replacing && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const std::string temporary = path + ".tmp";
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode == FileMode::Private ? 0600 : 0666);
    if (fd < 0)
        return false;
    const int permissions = finalMode(old, replacing, mode);
    // The close is checked too: it can be the first news of a failed write.
    bool ok = (permissions < 0 || ::fchmod(fd, static_cast<mode_t>(permissions)) == 0) && writeAll(fd, bytes) &&
              ::fsync(fd) == 0;
    int reason = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = reason;
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

} // namespace Platform
