#include "platform/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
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

// Eight letters no other writer of the same name is likely to draw: from the
// kernel's random source, or when that cannot answer at once, from the
// process, a counter and the clock (enough, since the exclusive create
// decides and a name taken only means another draw).
std::string randomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        seed = (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) << 20) ^
               static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30);
    }
    std::string letters(8, 'x');
    for (char& letter : letters) {
        letter = kLetters[seed % (sizeof kLetters - 1)];
        seed /= sizeof kLetters - 1;
    }
    return letters;
}

// Creates a temporary file of its own beside path: a name nobody holds,
// created exclusively (so never through a link, and never a file another
// writer, alive or killed, left there). The descriptor, or -1 with errno.
int createTemporary(const std::string& path, FileMode mode, std::string& temporary) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporary = path + "." + randomLetters() + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              mode == FileMode::Private ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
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
    std::string temporary;
    const int fd = createTemporary(path, mode, temporary);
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
