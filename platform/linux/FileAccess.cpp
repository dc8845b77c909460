#include "platform/linux/FileAccess.h"

#include "platform/AccountTables.h"
#include "platform/linux/FileDescriptor.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// The kernel's layout of both attributes: a version word, then one entry per
// rule, little-endian like this host.
static_assert(std::endian::native == std::endian::little, "ACL entries are read as they lie in memory");
constexpr std::uint32_t kAclVersion = 2;
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
static_assert(sizeof(AclEntry) == 8 && offsetof(AclEntry, permissions) == 2 && offsetof(AclEntry, id) == 4);
constexpr std::size_t kAclHeaderBytes = 4;
constexpr std::uint16_t kOwner = 0x01, kNamedUser = 0x02, kOwningGroup = 0x04, kNamedGroup = 0x08,
                        kMask = 0x10, kOthers = 0x20;
constexpr std::uint16_t kWrite = 2;

enum class Attribute { Missing, Read, Unreadable };

// An extended attribute of the path (of a link's target when followLink);
// Missing also where the file system keeps none.
Attribute readAttribute(const std::string& path, const char* name, bool followLink, std::string& value) {
    const auto get = [&](void* into, std::size_t size) {
        return followLink ? ::getxattr(path.c_str(), name, into, size)
                          : ::lgetxattr(path.c_str(), name, into, size);
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == EOPNOTSUPP ? Attribute::Missing : Attribute::Unreadable;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return Attribute::Read;
        }
        // ERANGE: the attribute grew between the two calls.
        if (errno != ERANGE)
            return errno == ENODATA ? Attribute::Missing : Attribute::Unreadable;
    }
    return Attribute::Unreadable;
}

bool isAcl(std::string_view acl) {
    std::uint32_t version = 0;
    if (acl.size() < kAclHeaderBytes || (acl.size() - kAclHeaderBytes) % sizeof(AclEntry) != 0)
        return false;
    std::memcpy(&version, acl.data(), sizeof version);
    return version == kAclVersion;
}

std::vector<AclEntry> entriesOf(std::string_view acl) {
    std::vector<AclEntry> entries((acl.size() - kAclHeaderBytes) / sizeof(AclEntry));
    std::memcpy(entries.data(), acl.data() + kAclHeaderBytes, entries.size() * sizeof(AclEntry));
    return entries;
}

// The permission bits an ACL stands for: the owner's, the mask's (or the
// owning group's without one) and the others'.
std::optional<mode_t> modeOfAcl(std::string_view acl) {
    if (!isAcl(acl))
        return std::nullopt;
    mode_t owner = 0, group = 0, mask = 0, others = 0;
    bool hasMask = false;
    for (const AclEntry& entry : entriesOf(acl)) {
        const mode_t bits = entry.permissions & 7u;
        if (entry.tag == kOwner)
            owner = bits;
        else if (entry.tag == kOwningGroup)
            group = bits;
        else if (entry.tag == kMask)
            mask = bits, hasMask = true;
        else if (entry.tag == kOthers)
            others = bits;
    }
    return (owner << 6) | ((hasMask ? mask : group) << 3) | others;
}

// The ACL with nothing for the owning group, which is to be another group.
void withoutOwningGroup(std::string& acl) {
    for (std::size_t at = kAclHeaderBytes; at + sizeof(AclEntry) <= acl.size(); at += sizeof(AclEntry)) {
        AclEntry entry{};
        std::memcpy(&entry, acl.data() + at, sizeof entry);
        if (entry.tag == kOwningGroup) {
            entry.permissions = 0;
            std::memcpy(acl.data() + at, &entry, sizeof entry);
        }
    }
}

// The process's umask, read where no thread has to change it to find it.
std::optional<mode_t> processUmask() {
    const FileDescriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (status.get() < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(status.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t line = text.find("\nUmask:");
    if (line == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const long mask = std::strtol(text.c_str() + line + 7, &end, 8);
    if (end == text.c_str() + line + 7 || mask < 0 || mask > 0777)
        return std::nullopt;
    return static_cast<mode_t>(mask);
}

// Who the ACL lets write, each entry within the mask (a minimal ACL has
// none, and its owning group's entry stands alone).
AccountTables::AccessListWriters writersOf(std::string_view acl) {
    const std::vector<AclEntry> entries = entriesOf(acl);
    std::uint16_t mask = 7;
    for (const AclEntry& entry : entries) {
        if (entry.tag == kMask)
            mask = entry.permissions;
    }
    AccountTables::AccessListWriters writers;
    for (const AclEntry& entry : entries) {
        if ((entry.permissions & mask & kWrite) == 0)
            continue;
        if (entry.tag == kOwningGroup)
            writers.owningGroup = true;
        else if (entry.tag == kNamedUser)
            writers.users.push_back(entry.id);
        else if (entry.tag == kNamedGroup)
            writers.groups.push_back(entry.id);
    }
    return writers;
}

// Whether this process may give a file the group: one of its own groups.
// Root may give any, but a group root is not in was not root's choice.
bool isInGroup(gid_t group) {
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

std::string groupName(gid_t group) {
    if (const auto entry = AccountTables::system().group(group))
        return "\"" + entry->name + "\"";
    return std::to_string(group);
}

} // namespace

mode_t newFileMode(const std::string& folder) {
    std::string acl;
    if (readAttribute(folder, kDefaultAcl, true, acl) == Attribute::Read) {
        if (const std::optional<mode_t> mode = modeOfAcl(acl))
            return *mode & 0666;
    }
    if (const std::optional<mode_t> mask = processUmask())
        return 0666 & ~*mask;
    return 0600;
}

bool keepAccess(int file, const std::string& path, const struct stat& old, std::string& narrowed) {
    narrowed.clear();
    const auto lost = [&](const std::string& what) {
        narrowed += (narrowed.empty() ? "it could not keep " : "; nor could it keep ") + what;
    };
    struct stat own {};
    if (::fstat(file, &own) != 0)
        return false;
    mode_t mode = old.st_mode & 0777;
    const bool member = own.st_gid == old.st_gid || isInGroup(old.st_gid);
    const bool groupKept = own.st_gid == old.st_gid || (member && ::fchown(file, uid_t(-1), old.st_gid) == 0);
    if (!groupKept) {
        lost("its group " + groupName(old.st_gid) +
             (member ? " (this user cannot give a file that group)" : " (this user is not in that group)") +
             ", so that group's members lost their access");
        mode &= ~mode_t(070);
    }

    std::string acl;
    const Attribute read = readAttribute(path, kAccessAcl, false, acl);
    if (read == Attribute::Read && isAcl(acl)) {
        if (!groupKept)
            withoutOwningGroup(acl);
        // The ACL sets the permissions too.
        if (::fsetxattr(file, kAccessAcl, acl.data(), acl.size(), 0) == 0)
            return true;
        lost(std::string("its access list (") + std::strerror(errno) + "), so it is now for its owner alone");
        mode &= 0700;
    } else if (read != Attribute::Missing) {
        lost("its access list, which could not be read, so it is now for its owner alone");
        mode &= 0700;
    }
    // The file may hold an ACL of its own, inherited from the folder's
    // default one, which the old file did not have.
    if (::fremovexattr(file, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP &&
        (mode & 077) != 0) {
        lost(std::string("its permissions without an access list (") + std::strerror(errno) +
             "), so it is now for its owner alone");
        mode &= 0700;
    }
    return ::fchmod(file, mode) == 0;
}

bool grantNoMoreThan(int file, const std::string& folder, const struct stat& old) {
    mode_t mode = newFileMode(folder) & (0700 | (old.st_mode & 077));
    // The file may hold an ACL inherited from the folder's default one,
    // whose named entries would reach users the old file did not.
    if (::fremovexattr(file, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
        mode &= 0700;
    return ::fchmod(file, mode) == 0;
}

std::string whoElseMayChange(const std::string& path, const struct stat& status, uid_t user,
                             const AccountTables& accounts) {
    std::string acl;
    const Attribute read = readAttribute(path, kAccessAcl, true, acl);
    if (read == Attribute::Read && isAcl(acl)) {
        const AccountTables::AccessListWriters writers = writersOf(acl);
        return accounts.whoElseMayChange(status.st_uid, status.st_gid, status.st_mode, user, &writers);
    }
    std::string others = accounts.whoElseMayChange(status.st_uid, status.st_gid, status.st_mode, user);
    if (others.empty() && read != Attribute::Missing)
        others = "its access list cannot be read, so who else may write it cannot be told";
    return others;
}

} // namespace Platform
