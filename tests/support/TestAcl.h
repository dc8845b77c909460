#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

// POSIX ACLs as the kernel keeps them in extended attributes, set and read
// without a library: a version word, then tag, permissions and id per entry.
namespace TestAcl {

constexpr const char* kAccess = "system.posix_acl_access";
constexpr const char* kDefault = "system.posix_acl_default";
constexpr std::uint16_t kUser = 0x02, kGroup = 0x08, kMask = 0x10;

struct Entry {
    std::uint16_t tag;
    std::uint32_t id;
    std::uint16_t permissions;
};

// The owner's, the owning group's and the others' entries from the mode,
// and the named ones and the mask between, in the kernel's order.
inline std::string make(std::vector<Entry> named, mode_t mode) {
    std::vector<Entry> all = {{0x01, 0, std::uint16_t((mode >> 6) & 7)},
                              {0x04, 0, std::uint16_t((mode >> 3) & 7)},
                              {0x20, 0, std::uint16_t(mode & 7)}};
    all.insert(all.end(), named.begin(), named.end());
    std::ranges::sort(
        all, [](const Entry& a, const Entry& b) { return a.tag < b.tag || (a.tag == b.tag && a.id < b.id); });
    std::string bytes("\x02\0\0\0", 4);
    for (const Entry& e : all) {
        const std::uint32_t id = (e.tag == kUser || e.tag == kGroup) ? e.id : 0xFFFFFFFFu;
        bytes.append(reinterpret_cast<const char*>(&e.tag), 2);
        bytes.append(reinterpret_cast<const char*>(&e.permissions), 2);
        bytes.append(reinterpret_cast<const char*>(&id), 4);
    }
    return bytes;
}

inline bool set(const std::filesystem::path& path, const char* name, const std::string& acl) {
    return ::setxattr(path.c_str(), name, acl.data(), acl.size(), 0) == 0;
}

// Empty when there is none.
inline std::string get(const std::filesystem::path& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : std::size_t(size));
    return value;
}

inline bool supported(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / "acl-probe";
    std::ofstream(probe) << "";
    const bool ok = set(probe, kAccess, make({{kUser, 3000, 6}, {kMask, 0, 6}}, 0600));
    std::filesystem::remove(probe);
    return ok;
}

} // namespace TestAcl
