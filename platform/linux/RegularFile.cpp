#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

RegularFile RegularFile::openForReading(const std::string& path, std::int64_t maxBytes) noexcept {
    if (path.empty()) {
        errno = ENOENT;
        return {};
    }
    // O_NONBLOCK makes opening a FIFO return at once (and keeps a terminal
    // from becoming ours with O_NOCTTY); whatever it opened is then judged
    // by the descriptor itself, so a file swapped in after a check of the
    // path cannot slip through.
    RegularFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), 0);
    if (!file.isOpen())
        return {};
    struct stat status {};
    if (::fstat(file.m_descriptor, &status) != 0)
        return {};
    if (!S_ISREG(status.st_mode)) {
        file.close();
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return {};
    }
    if (status.st_size > maxBytes) {
        file.close();
        errno = EFBIG;
        return {};
    }
    const int flags = ::fcntl(file.m_descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(file.m_descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return {};
    file.m_size = static_cast<std::int64_t>(status.st_size);
    return file;
}

} // namespace Platform
