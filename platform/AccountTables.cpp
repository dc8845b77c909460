#include "platform/AccountTables.h"

#include <algorithm>

namespace Platform {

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
    const auto other = std::find_if(entry->members.begin(), entry->members.end(),
                                    [&](const std::string& member) { return member != account->name; });
    if (other != entry->members.end())
        return "has another member, " + *other;
    const std::optional<std::vector<User>> sharing = usersOfPrimaryGroup(group);
    if (!sharing)
        return "may be the primary group of another user (the users cannot be listed)";
    for (const User& sharer : *sharing) {
        if (sharer.id != owner)
            return "is the primary group of another user too, " + sharer.name;
    }
    return {};
}

} // namespace Platform
