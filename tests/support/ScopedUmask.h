#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace TestSupport {

// Sets the umask for the life of the object (the process's: no other thread
// of the test makes files meanwhile).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

// The permission bits of what is at the path, a link's own; all bits set
// when there is nothing.
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// The umasks a user may run under: none, a private group's (Debian's 002),
// the usual one and a strict one.
constexpr mode_t kUsualUmasks[] = {0, 002, 022, 077};

} // namespace TestSupport
