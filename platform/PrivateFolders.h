#pragma once

#include <string>
#include <vector>

// The user's own folders: the settings, data and cache folders of this
// program, which hold nothing for other users (paths of the user's files
// among them) and from which settings that name files and libraries to load
// are read.
//
// Any thread may call.
namespace Platform {

class AccountTables;

// Makes the folder base + "/" + own, own being one or more levels of this
// program's own ("quorlan/registry"; may be empty): every missing level,
// those of base included, is created with mode 0700 whatever the umask. The
// levels of own that exist already and belong to the user are set to 0700
// when they grant anything to others; levels of base that exist are the
// user's or the system's to set and are left as they are. When `loosened`
// is given, it gets the levels whose mode let others write them, each as
// "<path> (mode 0777)". True when the folder is there.
//
// Each missing level is judged before it is made, as whyNotPrivate judges
// the folder: where it would be refused (it would lie in a folder of
// another user's, or in one others may write), nothing is made from there
// on, not even by root, and the call fails with EPERM, `refused` getting
// whyNotPrivate's words.
bool makePrivateFolder(const std::string& base, const std::string& own,
                       std::vector<std::string>* loosened = nullptr, std::string* refused = nullptr) noexcept;

// The same for folders that exist, creating nothing: true when the whole
// folder is there.
bool tightenPrivateFolder(const std::string& base, const std::string& own,
                          std::vector<std::string>* loosened = nullptr) noexcept;

// Why another user could change or replace what the absolute path leads
// to, in words that follow the path ("/home/a/.config: the others-write bit
// of its mode 0777 lets every user write it"); empty when nobody but the
// user and root can. Every folder from the path up to the user's home (as
// homeFolder finds it; to the root for a path outside the home) is looked
// at, both as the path names it and with every link resolved: none may be
// another user's or be writable by another user, by its mode or by its
// access ACL (a named user or group whose entry grants write within the
// mask; AccountTables::whoElseMayChange, so its owner's private group may
// write it), except a sticky folder (/tmp) whose entry on the way is the
// user's or root's, or is yet to be made. What does not exist yet is passed
// over.
std::string whyNotPrivate(const std::string& path, const AccountTables& accounts);
std::string whyNotPrivate(const std::string& path);

// What a folder of the user's own holds, for the reports about it on stderr.
struct PrivateFolderRole {
    // How the reports name the folder: "Settings folder".
    const char* title;
    // What becomes of its files while it is not used, in words that follow
    // "...; ": "its settings read as defaults and changes are not saved".
    const char* whileUnused;
};

// Whether the plug-in may keep its files in base + "/" + own (own as for
// makePrivateFolder): made when create is set (nothing of it where it
// would be refused), or else tightened (tightenPrivateFolder), and no
// folder on its way open to another user (whyNotPrivate), since what it
// holds names the user's files and is read back as the plug-in's own. stderr says once why a folder is not
// used (once for each cause of a folder that cannot be made: a read-only or full file system), and each time
// a level of own was made private that others could write. The first time a process finds a folder usable,
// the temporary files that killed writers left in it are removed (Platform::removeStaleTemporaries).
bool usablePrivateFolder(const std::string& base, const std::string& own, bool create,
                         const PrivateFolderRole& role);

} // namespace Platform
