/*
 * Fills a buffer with the kernel's random bytes through getrandom, turning to /dev/urandom for the
 * rest when that call fails.
 */
#include "platform/RandomBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace Platform {
namespace {

bool fillFromUrandom(std::uint8_t* data, std::size_t size) noexcept {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, data + filled, size - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Leaves the loop rather than the function so that the descriptor is closed; the buffer
        // may then be partly filled.
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return filled == size;
}

} // namespace

bool fillRandomBytes(std::uint8_t* data, std::size_t size) noexcept {
    std::size_t filled = 0;
    while (filled < size) {
        // With flags 0 this waits until the kernel's source is seeded, and it may return fewer
        // bytes than asked.
        const ssize_t got = ::getrandom(data + filled, size - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Bytes already drawn are kept: with 300 asked and 256 filled, the device supplies 44.
        if (got <= 0) {
            // Kernels without the system call (or a seccomp filter in the
            // host that refuses it) still offer the device.
            return fillFromUrandom(data + filled, size - filled);
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace Platform
