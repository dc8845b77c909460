#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace TestSupport {

// Makes the file writable by a group that is not its owner's own: a group of
// no user when the tests run as root, else another group of this user's. The
// owner's private group may write a library the owner built, so only such a
// share shows the refusal of group write. A user with no other group cannot
// give a file away: the file is then writable by every user, which is
// refused as well.
inline void shareWithAnotherGroup(const std::filesystem::path& file) {
    constexpr gid_t kGroupOfNoUser = 64998;
    gid_t group = kGroupOfNoUser;
    if (::geteuid() != 0) {
        std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(std::size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
        const auto other =
            std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (other == groups.end()) {
            ::chmod(file.c_str(), 0777);
            return;
        }
        group = *other;
    }
    ::chmod(file.c_str(), 0775);
    if (::chown(file.c_str(), uid_t(-1), group) != 0)
        ::chmod(file.c_str(), 0777);
}

} // namespace TestSupport
