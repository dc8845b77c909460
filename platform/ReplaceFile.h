#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class FilePlace;

// Who a written file is for, which decides who may use it.
enum class FileMode {
    // The plug-in's own (settings, caches, the undo history): 0600, whatever
    // the umask.
    Private,
    // A file a person named or keeps (an export, a screenshot, a layout):
    // what decided who may use the regular file it replaces, where that file
    // is this user's (its group, when this user, root too, belongs to it, its
    // mode and its access ACL), so that a file shared with a group or through
    // an ACL keeps its readers and gains none. A new file gets what the
    // system gives any program's new file there (0666 less the umask, or
    // what the folder's default ACL says). One that replaces another owner's
    // file (whose sharing was that owner's choice, not this user's, as when
    // root saves over a user's file) gets that too, but with no access ACL
    // and its group and others at most what the old file gave them.
    AsChosen,
};

// One replacement of the file at a path, written in parts: the bytes go to
// a temporary file of its own in the same folder, which becomes the file only
// at commit(), so that a reader, and the disk after a crash, find either the
// old content or the new, never a part.
//
// The temporary is named after the file ("<name>.<8 letters>.tmp", the name
// cut short where that would pass the file system's 255 bytes), created anew
// and never through a link, owner-only, and locked while a writer works in
// it. It is opened up only at commit, once whole and synced, and then only to
// what the file is to end with: it is never readable by more users than the
// file it becomes. Every step works from the folder itself, so any name and
// path the file system accepts can be saved.
//
// Before its own temporary is made, a replacement removes those that killed
// writers of the same name left (this user's files named as this code names
// them that no writer holds locked); nothing else in the folder is touched.
//
// A link at the name that is the user's own leads the replacement to what it
// points to, as editors do for the links a user makes: the file there is
// replaced in its own folder, or made there when missing, and the link
// stays. A link is the user's own when this user or root made it and it has
// no other name, or it stands in a folder that this user alone may write
// (where a second name, a `cp -al` snapshot's, was the user's doing too). A
// link of the user's own found there is followed in turn (ELOOP after 40).
// Any other link, another user's, is never followed: the name it stands at
// is replaced, its target never touched, or where that folder does not let
// this user replace it (a sticky one), commit() fails with the folder's
// reason; a link of the user's replaced so is said at commit(). Links are
// judged when the replacement starts; one that appears at the name
// afterwards is replaced like any file. The folders on the way, the path's
// and those a link names, are found as the system finds any path's. A folder
// at the name fails with EISDIR and anything else that is no regular file (a
// FIFO, a device, a socket) with EINVAL, untouched.
//
// Writers of one path may overlap, in threads or processes: each writes its
// own temporary file, and the file ends as the whole of one of them. One
// object is used by one thread at a time.
class FileReplacement {
public:
    // Starts the replacement; isOpen() tells whether it could (errno why).
    FileReplacement(const std::string& path, FileMode mode) noexcept;
    // A replacement that was not committed leaves the file as it was (or still
    // missing) and removes its temporary file.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool isOpen() const noexcept { return m_file >= 0; }

    // Appends the bytes. False, with errno telling why, when they could not
    // all be written; every later call then fails the same way.
    bool write(std::string_view bytes) noexcept;
    // Writes the bytes at the offset (a header filled in at the end).
    bool writeAt(std::uint64_t offset, std::string_view bytes) noexcept;

    // Makes what was written the file at the path: synced, given who may use
    // it, renamed over the name, and the rename made durable. False when any
    // step failed, with errno telling why, the file as it was byte for byte
    // (or still missing) and no temporary file left. Where what decided who
    // may use the old file cannot all be kept, the file is given no wider
    // use than before (its owner alone, if need be), and `narrowed` gets what
    // was lost, in words that follow "The file ... was written, but ", as it
    // gets the news that a link of the user's at the name was replaced
    // rather than followed; without `narrowed`, that sentence goes to stderr.
    bool commit(std::string* narrowed = nullptr) noexcept;

private:
    bool fail(int reason) noexcept;
    void discard() noexcept;

    std::string m_path;
    // Where the file is: the path's own folder and name, or the place the
    // user's links lead to.
    std::unique_ptr<FilePlace> m_place;
    std::string m_temporary;
    FileMode m_mode;
    int m_file = -1;
    int m_error = 0;
};

// The one way the plug-in writes a file whole: a FileReplacement given all
// the bytes at once. True when the file holds them.
bool replaceFile(const std::string& path, std::string_view bytes, FileMode mode,
                 std::string* narrowed = nullptr);

// Removes from the folder every temporary file a killed replacement left
// there (see FileReplacement), whatever file it was for: for a folder of the
// plug-in's own, whose files no other program writes.
void removeStaleTemporaries(const std::string& folder);

// True when anything is at the path, a link counted as itself (a dangling
// one too): the check before asking whether to overwrite a name.
bool nameIsTaken(const std::string& path);

// Makes the folder's entries (a rename, an unlink) durable; does nothing
// when the folder cannot be opened.
void syncFolder(const std::string& folder);

} // namespace Platform
