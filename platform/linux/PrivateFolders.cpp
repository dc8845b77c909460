#include "platform/PrivateFolders.h"

#include "platform/AccountTables.h"
#include "platform/ReplaceFile.h"
#include "platform/SpecialFolders.h"
#include "platform/linux/FileAccess.h"
#include "platform/linux/FileDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace Platform {

namespace {

constexpr mode_t kPrivate = 0700;

std::string octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", unsigned(mode & 07777));
    return text;
}

// The path without doubled or trailing "/".
std::string tidied(const std::string& path) {
    std::string tidy;
    tidy.reserve(path.size());
    for (const char c : path) {
        if (c != '/' || tidy.empty() || tidy.back() != '/')
            tidy += c;
    }
    while (tidy.size() > 1 && tidy.back() == '/')
        tidy.pop_back();
    return tidy;
}

// One level of own that exists: set to 0700 when it is the user's folder
// and grants others anything, through the folder itself (never a link's
// target) so that what is changed is what was looked at.
void tightenLevel(const std::string& level, std::vector<std::string>* loosened) {
    const FileDescriptor folder(::open(level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & 0077) == 0)
        return;
    if (::fchmod(folder.get(), kPrivate) != 0)
        return;
    if (loosened && (status.st_mode & 0022) != 0)
        loosened->push_back(level + " (mode " + octalMode(status.st_mode) + ")");
}

bool securePrivateFolder(const std::string& base, const std::string& own, bool create,
                         std::vector<std::string>* loosened, std::string* refused) noexcept {
    try {
        const std::string folder = tidied(own.empty() ? base : base + "/" + own);
        if (folder.empty() || folder.front() != '/')
            return false;
        const std::size_t ownFrom = own.empty() ? folder.size() : tidied(base).size();
        for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            const std::string level = folder.substr(0, slash);
            // A level is made only where it would be used once made: in a
            // folder of another user's (root's process with that user's
            // HOME) it would be refused, and would keep that user from
            // making it.
            struct stat status {};
            if (create && ::lstat(level.c_str(), &status) != 0 && errno == ENOENT) {
                std::string why = whyNotPrivate(level);
                if (!why.empty()) {
                    if (refused)
                        *refused = std::move(why);
                    errno = EPERM;
                    return false;
                }
            }
            if (create && ::mkdir(level.c_str(), kPrivate) == 0) {
                // The umask may have taken more than the group's and others'
                // rights.
                ::chmod(level.c_str(), kPrivate);
            } else if (create && errno != EEXIST) {
                return false;
            } else if (level.size() > ownFrom) {
                tightenLevel(level, loosened);
            }
            if (slash == std::string::npos)
                break;
        }
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0)
            return false;
        if (!S_ISDIR(status.st_mode))
            errno = ENOTDIR;
        return S_ISDIR(status.st_mode);
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

bool isTheUsersOrRoots(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

// Whether what stands at the path is the user's or root's, or nothing
// stands there yet.
bool isOrWillBeTheUsers(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    return isTheUsersOrRoots(status.st_uid);
}

// Whether `path` lies in `folder` or is it.
bool isWithin(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

// The folders of one spelling of the path, from the path itself up to the
// home or the root; see whyNotPrivate.
std::string chainProblem(const std::string& path, const std::string& home, const AccountTables& accounts) {
    const std::string stop = isWithin(path, home) ? home : std::string("/");
    std::string current = path;
    std::string entry; // the name below current on the way to the path
    for (;;) {
        struct stat status {};
        if (::stat(current.c_str(), &status) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return current + ": it cannot be examined (" + std::strerror(errno) + ")";
        } else {
            std::string others = whoElseMayChange(current, status, ::geteuid(), accounts);
            // Others may add to a sticky folder but not move or replace
            // what is not theirs: an entry of the user's there, or one yet
            // to be made, which will be.
            if (!others.empty() && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0 &&
                isTheUsersOrRoots(status.st_uid) && !entry.empty() &&
                isOrWillBeTheUsers(current == "/" ? current + entry : current + "/" + entry))
                others.clear();
            if (!others.empty())
                return current + ": " + others;
        }
        if (current == stop || current == "/")
            return {};
        const std::size_t slash = current.rfind('/');
        entry = current.substr(slash + 1);
        current = slash == 0 ? std::string("/") : current.substr(0, slash);
    }
}

// The path with every link resolved, as far as it exists; the missing rest
// is kept as named.
std::string resolved(const std::string& path) {
    std::string existing = path;
    std::string rest;
    while (existing.size() > 1) {
        char real[PATH_MAX];
        if (::realpath(existing.c_str(), real))
            return tidied(std::string(real) + rest);
        const std::size_t slash = existing.rfind('/');
        rest = existing.substr(slash) + rest;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
    return path;
}

} // namespace

bool makePrivateFolder(const std::string& base, const std::string& own, std::vector<std::string>* loosened,
                       std::string* refused) noexcept {
    return securePrivateFolder(base, own, true, loosened, refused);
}

bool tightenPrivateFolder(const std::string& base, const std::string& own,
                          std::vector<std::string>* loosened) noexcept {
    return securePrivateFolder(base, own, false, loosened, nullptr);
}

std::string whyNotPrivate(const std::string& path, const AccountTables& accounts) {
    const std::string named = tidied(path);
    if (named.empty() || named.front() != '/')
        return path + ": it is not an absolute path";
    const std::string home = tidied(homeFolder().value_or(std::string()));
    std::string why = chainProblem(named, home, accounts);
    if (why.empty())
        why = chainProblem(resolved(named), resolved(home), accounts);
    return why;
}

std::string whyNotPrivate(const std::string& path) {
    return whyNotPrivate(path, AccountTables::system());
}

namespace {

// Whether this is the first time the process meets the folder in this state:
// a state that every later look finds again is said, or acted on, once.
bool firstTime(const char* state, const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> met;
    const std::lock_guard<std::mutex> guard(mutex);
    return met.emplace(state, folder).second;
}

} // namespace

bool usablePrivateFolder(const std::string& base, const std::string& own, bool create,
                         const PrivateFolderRole& role) {
    try {
        const std::string folder = own.empty() ? base : base + "/" + own;
        std::vector<std::string> loosened;
        std::string refused;
        const bool there = create ? makePrivateFolder(base, own, &loosened, &refused)
                                  : tightenPrivateFolder(base, own, &loosened);
        const int reason = errno;
        for (const std::string& level : loosened)
            std::fprintf(stderr, "%s %s could be written by other users; it is now this user's alone.\n",
                         role.title, level.c_str());
        if (create && !there && refused.empty()) {
            // A read-only or full file system, say: said once for each cause.
            const std::string why = std::strerror(reason);
            if (firstTime("unmade", folder + ": " + why))
                std::fprintf(stderr, "%s \"%s\" cannot be made (%s); %s.\n", role.title, folder.c_str(),
                             why.c_str(), role.whileUnused);
            return false;
        }
        const std::string why = refused.empty() ? whyNotPrivate(folder) : refused;
        if (why.empty()) {
            if (there && firstTime("used", folder))
                removeStaleTemporaries(folder);
            return true;
        }
        if (firstTime("untrusted", folder + ": " + why)) {
            std::fprintf(stderr,
                         "%s \"%s\" is not used, since other users could change what it holds (%s); %s.\n",
                         role.title, folder.c_str(), why.c_str(), role.whileUnused);
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace Platform
