/*
 * Explains in words who besides a given user and root could change a file, with an empty string
 * meaning nobody. whoElseMayChange tests owner, mode bits and access list in turn and returns at
 * the first finding; wherever a group may write, whyNotPrivateGroup decides whether that group
 * stands for its owner alone. Nothing is cached here, so each question goes to the virtual lookups
 * again.
 */
#include "platform/AccountTables.h"

#include <algorithm>
#include <cstdio>

namespace Platform {

namespace {

constexpr std::uint32_t kGroupWrite = 0020;
constexpr std::uint32_t kOthersWrite = 0002;

// The mask drops the file-type bits and leaves at most four octal digits, which fit the buffer:
// 0100664 gives "0664".
std::string modeText(std::uint32_t mode) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", unsigned(mode & 07777));
    return text;
}

std::string userText(std::uint32_t id, const AccountTables& accounts) {
    const std::optional<AccountTables::User> user = accounts.user(id);
    return (user ? user->name + " " : std::string()) + "(uid " + std::to_string(id) + ")";
}

std::string groupText(std::uint32_t id, const AccountTables& accounts) {
    const std::optional<AccountTables::Group> group = accounts.group(id);
    return (group ? group->name + " " : std::string()) + "(gid " + std::to_string(id) + ")";
}

} // namespace

std::string AccountTables::whyNotPrivateGroup(std::uint32_t group, std::uint32_t owner) const {
    const std::optional<User> account = user(owner);
    if (!account)
        return "cannot be told apart from others: the system does not know its owner (uid " +
               std::to_string(owner) + ")";
    if (account->primaryGroup != group)
        return "is not the primary group of its owner " + account->name;
    const std::optional<Group> entry = this->group(group);
    if (!entry)
        return "is unknown to the system";
    // The owner may be listed in the group's own entry, so only a different name counts; an empty
    // list passes.
    const auto other = std::find_if(entry->members.begin(), entry->members.end(),
                                    [&](const std::string& member) { return member != account->name; });
    if (other != entry->members.end())
        return "has another member, " + *other;
    // The entry can omit users who have the group as their primary one, so they are looked up
    // separately. A failed listing counts as not private.
    const std::optional<std::vector<User>> sharing = usersOfPrimaryGroup(group);
    if (!sharing)
        return "may be the primary group of another user (the users cannot be listed)";
    for (const User& sharer : *sharing) {
        if (sharer.id != owner)
            return "is the primary group of another user too, " + sharer.name;
    }
    return {};
}

std::string AccountTables::whoElseMayChange(std::uint32_t owner, std::uint32_t group, std::uint32_t mode,
                                            std::uint32_t user, const AccessListWriters* acl) const {
    if (owner != user && owner != 0)
        return "it is owned by " + userText(owner, *this) + ", neither this process's user nor root";
    if ((mode & kOthersWrite) != 0)
        return "the others-write bit of its mode " + modeText(mode) + " lets every user write it";
    // With an access list the mode's group bits are ignored: 0664 with owningGroup false skips
    // this check.
    if (acl ? acl->owningGroup : (mode & kGroupWrite) != 0) {
        const std::string why = whyNotPrivateGroup(group, owner);
        if (!why.empty())
            return (acl ? std::string("its access list")
                        : "the group-write bit of its mode " + modeText(mode)) +
                   " lets its group " + groupText(group, *this) + " write it, and that group " + why;
    }
    if (!acl)
        return {};
    for (const std::uint32_t named : acl->users) {
        if (named != user && named != 0)
            return "its access list lets the user " + userText(named, *this) + " write it";
    }
    // Groups are judged against the file's owner, not user, so one that isn't the owner's primary
    // group is always reported.
    for (const std::uint32_t named : acl->groups) {
        const std::string why = whyNotPrivateGroup(named, owner);
        if (!why.empty())
            return "its access list lets the group " + groupText(named, *this) +
                   " write it, and that group " + why;
    }
    return {};
}

} // namespace Platform
