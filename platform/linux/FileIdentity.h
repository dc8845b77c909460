#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace Platform {

// What tells one version of a file from another without reading it: the file
// (device and inode), its size and its modification time to the nanosecond.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& info);

// The identity of what the path names now, or nothing while there is none.
std::optional<FileIdentity> identityOfPath(const std::string& path);

// A file system keeps modification times with its own granularity (a few
// milliseconds of the kernel's clock, up to two seconds on some), so a file
// changed just after it was read may keep the time it had. Only a version
// whose time lies further back than a few seconds is known by its identity
// alone; a more recent one must also be compared by its content.
bool isSettled(const FileIdentity& identity);

} // namespace Platform
