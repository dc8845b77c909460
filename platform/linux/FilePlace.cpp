#include "platform/linux/FilePlace.h"

#include "platform/AccountTables.h"
#include "platform/linux/FileAccess.h"
#include "platform/linux/FileDescriptor.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// The links a path may pass through before the system calls it a loop.
constexpr int kMaxLinks = 40;

std::string folderOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isByTheUserOrRoot(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

// Who other than this user may add or replace names in the open folder;
// empty when nobody may. Its access ACL is read through the process's own
// view of the descriptor, so that what is judged is the folder held; where
// that view is missing (no /proc in a sandbox), the ACL counts as unreadable
// and so as one that lets others write.
std::string whoElseMayWriteFolder(int folder, const std::string& folderPath) {
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return "it cannot be examined";
    const std::string others = whoElseMayChange("/proc/self/fd/" + std::to_string(folder), status,
                                                ::geteuid(), AccountTables::system());
    return others.empty() ? others : folderPath + ": " + others;
}

// The path the system gives the open folder now, or the fallback where it
// cannot tell.
std::string pathOfFolder(int folder, const std::string& fallback) {
    std::string path(PATH_MAX, '\0');
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) == path.size() || path.front() != '/')
        return fallback;
    path.resize(static_cast<std::size_t>(length));
    return path;
}

} // namespace

FilePlace::FilePlace(const std::string& path) noexcept {
    if (path.empty()) {
        errno = ENOENT;
        return;
    }
    try {
        m_folderPath = folderOfPath(path);
        m_name = path.substr(path.rfind('/') + 1);
        // A name ending in "/" (or "." or "..") is a folder's.
        if (m_name.empty() || m_name == "." || m_name == "..") {
            errno = EISDIR;
            return;
        }
        // Every step is named from the folder held open, so that a path of
        // any length the system takes works and all steps meet in one folder.
        m_folder = ::open(m_folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder >= 0 && !followOwnLinks()) {
            const int reason = errno;
            ::close(m_folder);
            m_folder = -1;
            errno = reason;
        }
    } catch (...) {
        if (m_folder >= 0)
            ::close(m_folder);
        m_folder = -1;
        errno = ENOMEM;
    }
}

FilePlace::~FilePlace() {
    if (m_folder >= 0)
        ::close(m_folder);
}

std::string FilePlace::path() const {
    return m_folderPath == "/" ? "/" + m_name : m_folderPath + "/" + m_name;
}

// Each link is judged and read through one handle of its own, so that the
// link followed is the link looked at.
bool FilePlace::followOwnLinks() {
    std::string joinedPath = m_folderPath;
    for (int links = 0;; ++links) {
        const FileDescriptor entry(::openat(m_folder, m_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        // Nothing there (or nothing that can be looked at), or no link.
        if (entry.get() < 0 || ::fstat(entry.get(), &status) != 0 || !S_ISLNK(status.st_mode) ||
            !isByTheUserOrRoot(status.st_uid))
            break;
        if (status.st_nlink > 1) {
            const std::string others = whoElseMayWriteFolder(m_folder, joinedPath);
            if (!others.empty()) {
                m_ownLinkNotFollowed =
                    "it has another name, and other users may write the folder that holds it (" + others +
                    ")";
                break;
            }
        }
        if (links == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(entry.get(), "", target.data(), target.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) == target.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        const std::size_t slash = target.rfind('/');
        std::string name = target.substr(slash + 1);
        // A link to a folder ("..", "presets/").
        if (name.empty() || name == "." || name == "..") {
            errno = EISDIR;
            return false;
        }
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : target.substr(0, slash);
        const int next = ::openat(m_folder, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            return false;
        ::close(m_folder);
        m_folder = next;
        joinedPath = folder.front() == '/' ? folder : joinedPath + "/" + folder;
        m_name = std::move(name);
        m_followed = true;
    }
    if (m_followed)
        m_folderPath = pathOfFolder(m_folder, joinedPath);
    return true;
}

} // namespace Platform
