#include "platform/AccountTables.h"

#include "platform/linux/NeverDestroyed.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// The name service's answers need a buffer of a size it may only tell by
// refusing a smaller one.
constexpr std::size_t kFirstBufferSize = 1024;
constexpr std::size_t kLargestBufferSize = 1 << 20;

AccountTables::User userOf(const passwd& entry) {
    return {entry.pw_name ? entry.pw_name : "", std::uint32_t(entry.pw_uid), std::uint32_t(entry.pw_gid)};
}

// The system's group entry, whose name the tables' own lookup hides.
using GroupEntry = struct group;

// One lookup by id: with a buffer four times larger each time the name
// service refuses one as too small; nothing when it has no such entry or
// fails.
template <typename Entry, typename Find, typename Convert>
auto lookUp(Find find, Convert convert) -> std::optional<decltype(convert(std::declval<const Entry&>()))> {
    for (std::size_t size = kFirstBufferSize; size <= kLargestBufferSize; size *= 4) {
        std::vector<char> buffer(size);
        Entry entry{};
        Entry* found = nullptr;
        const int error = find(entry, buffer, found);
        if (error == ERANGE)
            continue;
        if (error != 0 || !found)
            return std::nullopt;
        return convert(entry);
    }
    return std::nullopt;
}

class SystemAccountTables final : public AccountTables {
public:
    std::optional<User> user(std::uint32_t id) const override {
        return lookUp<passwd>(
            [id](passwd& entry, std::vector<char>& buffer, passwd*& found) {
                return ::getpwuid_r(uid_t(id), &entry, buffer.data(), buffer.size(), &found);
            },
            userOf);
    }

    std::optional<Group> group(std::uint32_t id) const override {
        return lookUp<GroupEntry>(
            [id](GroupEntry& entry, std::vector<char>& buffer, GroupEntry*& found) {
                return ::getgrgid_r(gid_t(id), &entry, buffer.data(), buffer.size(), &found);
            },
            [](const GroupEntry& entry) {
                Group result{entry.gr_name ? entry.gr_name : "", std::uint32_t(entry.gr_gid), {}};
                for (char** member = entry.gr_mem; member && *member; ++member)
                    result.members.emplace_back(*member);
                return result;
            });
    }

    std::optional<std::vector<User>> usersOfPrimaryGroup(std::uint32_t group) const override {
        std::FILE* file = std::fopen("/etc/passwd", "re");
        if (!file)
            return std::nullopt;
        std::vector<User> users;
        std::vector<char> buffer(kFirstBufferSize);
        bool complete = false;
        for (;;) {
            passwd entry{};
            passwd* read = nullptr;
            const int error = ::fgetpwent_r(file, &entry, buffer.data(), buffer.size(), &read);
            // A line longer than the buffer is read again into a larger one
            // (the stream is put back before it).
            if (error == ERANGE && buffer.size() < kLargestBufferSize) {
                buffer.resize(buffer.size() * 4);
                continue;
            }
            if (error != 0 || !read) {
                complete = error == ENOENT;
                break;
            }
            if (std::uint32_t(entry.pw_gid) == group)
                users.push_back(userOf(entry));
        }
        std::fclose(file);
        if (!complete)
            return std::nullopt;
        return users;
    }
};

} // namespace

const AccountTables& AccountTables::system() noexcept {
    // Never destroyed: the settings writer reads documents, and judges who
    // may change them, until the process is gone.
    static NeverDestroyed<SystemAccountTables> tables;
    return tables.get();
}

} // namespace Platform
