#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The users and groups of the system, as far as deciding who may change a
// file needs them: the owned-library check (DynamicLoader.h) accepts a file
// its group may write when that group is its owner's private one. Tests hand
// the check tables of their own.
//
// Threads: any thread may call; the system's tables are read at each call.
namespace Platform {

class AccountTables {
public:
    struct User {
        std::string name;
        std::uint32_t id = 0;
        std::uint32_t primaryGroup = 0;
    };
    struct Group {
        std::string name;
        std::uint32_t id = 0;
        // The users the group's own entry lists; those whose primary group
        // it is are rarely among them.
        std::vector<std::string> members;
    };

    virtual ~AccountTables() = default;

    virtual std::optional<User> user(std::uint32_t id) const = 0;
    virtual std::optional<Group> group(std::uint32_t id) const = 0;
    // Every user whose primary group is the group; nothing when the table
    // cannot be read whole.
    virtual std::optional<std::vector<User>> usersOfPrimaryGroup(std::uint32_t group) const = 0;

    // The system's: a user or a group through the name service; the users of
    // a primary group from the local password file, the only table that can
    // be listed whole without asking a network service.
    static const AccountTables& system() noexcept;

    // Why the group is not the owner's private group (the owner's primary
    // group, of which no other user is a member and which is no other user's
    // primary group, as a user's own group is on systems that give each user
    // one and the write bit to it): words that follow "its group ... ", e.g.
    // "has another member, bob". Empty when it is the owner's private group.
    std::string whyNotPrivateGroup(std::uint32_t group, std::uint32_t owner) const;

    // Who a POSIX access ACL lets write a file, where the file has one:
    // only entries that grant write within the ACL's mask count.
    struct AccessListWriters {
        // The owning group's entry (the mode's group bits are then the
        // mask, not that group's rights).
        bool owningGroup = false;
        // The named users' and groups' entries.
        std::vector<std::uint32_t> users;
        std::vector<std::uint32_t> groups;
    };

    // Who other than the user (a user id) may change a file or folder of
    // this owner, group and mode (st_mode's permission bits), and of this
    // access ACL where it has one, in words that follow "may be changed by
    // others: "; empty when nobody but the user and root may. Group write is
    // the owner's alone when the group is the owner's private one
    // (whyNotPrivateGroup): a user of a system that gives each user a group
    // of their own, with a umask that leaves it write, makes files and
    // folders so. An ACL's named user other than the user and root, or named
    // group other than the owner's private one, that may write is another.
    std::string whoElseMayChange(std::uint32_t owner, std::uint32_t group, std::uint32_t mode,
                                 std::uint32_t user, const AccessListWriters* acl = nullptr) const;
};

} // namespace Platform
