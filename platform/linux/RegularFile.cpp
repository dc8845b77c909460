#include "platform/RegularFile.h"

#include "platform/AccountTables.h"
#include "platform/ReplaceFile.h"
#include "platform/linux/FilePlace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace Platform {

RegularFile::RegularFile(int descriptor, std::int64_t size) noexcept
    : m_descriptor(descriptor)
    , m_size(size) {}

RegularFile::~RegularFile() {
    close();
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(std::exchange(other.m_size, 0)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void RegularFile::close() noexcept {
    if (m_descriptor >= 0) {
        // errno belongs to the caller's last failure, not to this close.
        const int reason = errno;
        ::close(m_descriptor);
        errno = reason;
    }
    m_descriptor = -1;
    m_size = 0;
}

int RegularFile::release() noexcept {
    m_size = 0;
    return std::exchange(m_descriptor, -1);
}

namespace {

// What was opened is judged by the descriptor itself, so that a file swapped
// in after a check of the path cannot slip through; errno says why when it
// is no regular file.
bool isARegularFile(int descriptor, struct stat& status) noexcept {
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    return true;
}

// Opened without waiting (a FIFO would block the open); reads and writes
// of the regular file it turned out to be may wait as usual.
bool blockingAgain(int descriptor) noexcept {
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Whether only the user (and root) may have written the file: the user's, and
// changeable by nobody else (group write counts as the user's own where the
// group is the user's private one).
bool isTheUsersAlone(const struct stat& status) noexcept {
    try {
        return status.st_uid == ::geteuid() &&
               AccountTables::system()
                   .whoElseMayChange(status.st_uid, status.st_gid, status.st_mode, ::geteuid())
                   .empty();
    } catch (...) {
        return false;
    }
}

// The plug-in's own file is read where its writer, following the user's
// own links and no others (FilePlace), puts it; another link at the name
// is refused (ELOOP).
int openThroughOwnLinks(const std::string& path, int flags) noexcept {
    const FilePlace place(path);
    return place.isOpen() ? ::openat(place.folder(), place.name().c_str(), flags | O_NOFOLLOW) : -1;
}

} // namespace

RegularFile RegularFile::openForReading(const std::string& path, std::int64_t maxBytes,
                                        Origin origin) noexcept {
    if (path.empty()) {
        errno = ENOENT;
        return {};
    }
    // O_NONBLOCK makes opening a FIFO return at once (and O_NOCTTY keeps a
    // terminal from becoming ours).
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const bool own = origin == Origin::PluginsOwn;
    RegularFile file(own ? openThroughOwnLinks(path, kFlags) : ::open(path.c_str(), kFlags), 0);
    struct stat status {};
    if (!isARegularFile(file.m_descriptor, status))
        return {};
    if (own && !isTheUsersAlone(status)) {
        file.close();
        errno = EPERM;
        return {};
    }
    if (status.st_size > maxBytes) {
        file.close();
        errno = EFBIG;
        return {};
    }
    if (!blockingAgain(file.m_descriptor))
        return {};
    file.m_size = static_cast<std::int64_t>(status.st_size);
    return file;
}

int RegularFile::writeWhole(const std::string& path, std::string_view bytes, std::string* narrowed) noexcept {
    if (replaceFile(path, bytes, FileMode::AsChosen, narrowed))
        return 0;
    return errno != 0 ? errno : EIO;
}

std::string RegularFile::failureText(int code) {
    switch (code) {
    case EINVAL:
        return "it is not a regular file";
    case EISDIR:
        return "it is a folder";
    default:
        return std::generic_category().message(code);
    }
}

} // namespace Platform
