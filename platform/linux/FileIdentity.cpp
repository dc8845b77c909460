/*
 * Turns stat data into the fields that tell a file's versions apart, and compares their time with
 * the wall clock.
 */
#include "platform/linux/FileIdentity.h"

#include <ctime>

namespace Platform {
namespace {

// Beyond the coarsest granularity of modification times (two seconds).
constexpr std::int64_t settleSeconds = 3;

} // namespace

FileIdentity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
            info.st_mtim.tv_nsec};
}

std::optional<FileIdentity> identityOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

bool isSettled(const FileIdentity& identity) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Only whole seconds count: a file changed at 100 is not settled at 103 (103 < 103 is false)
    // but is at 104.
    return identity.modifiedSeconds + settleSeconds < static_cast<std::int64_t>(now.tv_sec);
}

} // namespace Platform
