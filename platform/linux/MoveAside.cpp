/*
 * Moves a file to the first free name of a numbered series, leaving the check for a taken name to
 * the kernel, so no other process can create the target between a check and the move.
 */
#include "platform/linux/MoveAside.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace Platform {

std::optional<std::string> moveAside(const std::string& path, const std::string& stem) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
        // The file system cannot rename without replacing: a hard link gives
        // the same guarantee.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        // A name found taken here leads to the next number, as with the rename.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Platform
