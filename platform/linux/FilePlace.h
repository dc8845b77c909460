#pragma once

#include <string>

namespace Platform {

// Where the file a path names is kept: the folder that holds it, held open,
// and its name there.
//
// A link at the name that is the user's own leads there to what it points
// to, as editors do for the links a user makes (presets or settings kept
// among dotfiles): every use of such a name, reading it, replacing it,
// locking it, setting a damaged copy aside, is made at the file the link
// leads to, and the link stays. A link of the user's own found there is
// followed in turn (ELOOP after 40).
//
// A link is the user's own when this user or root made it and either it has
// no other name, or the folder that holds it may be written by this user
// alone (AccountTables::whoElseMayChange, access ACL included). A second name
// in such a folder was made by the user (a `cp -al` snapshot of the folder
// gives every link one); elsewhere another user could have hard-linked the
// user's link into place. Any other link is never followed: the place is the
// name the link stands at.
//
// Only the links at the name, and at the names they lead to, are judged; the
// folders on the way, the path's and those a link names, are found as the
// system finds any path's. Links are judged when the place is found: one that
// appears at the name afterwards is the caller's to meet (opened with
// O_NOFOLLOW, replaced by a rename).
//
// Any thread; one object is used by one thread at a time.
class FilePlace {
public:
    // Finds the place; isOpen() is false, with errno telling why, when it
    // cannot be: an empty path (ENOENT), a name that is a folder's ("x/",
    // ".", "..") or a link to a folder by its name (EISDIR), a folder on the
    // way that cannot be opened (its reason), too many links in a row (ELOOP).
    explicit FilePlace(const std::string& path) noexcept;
    ~FilePlace();
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;

    bool isOpen() const noexcept { return m_folder >= 0; }
    // The folder, opened to name things in it (O_PATH): every step taken at
    // the place is named from it.
    int folder() const noexcept { return m_folder; }
    // The folder as a path: the given path's own folder, or, where the
    // user's links led elsewhere, the folder they led to as the system names
    // it.
    const std::string& folderPath() const noexcept { return m_folderPath; }
    const std::string& name() const noexcept { return m_name; }
    std::string path() const;
    // Whether links of the user's led away from the path's own name.
    bool followedLinks() const noexcept { return m_followed; }
    // Why the link of the user's own that stands at the place (a link this
    // user or root made) was not followed, in words that follow "since "
    // ("it has another name, and other users may write the folder that holds
    // it (/x: ...)"); empty when no such link stands there.
    const std::string& ownLinkNotFollowed() const noexcept { return m_ownLinkNotFollowed; }

private:
    bool followOwnLinks();

    int m_folder = -1;
    std::string m_folderPath;
    std::string m_name;
    bool m_followed = false;
    std::string m_ownLinkNotFollowed;
};

} // namespace Platform
