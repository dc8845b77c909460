#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Who a written file is for, which decides its permissions.
enum class FileMode {
    // The plug-in's own (settings, caches): 0600, whatever the umask.
    Private,
    // A file a person named or keeps (an export, a screenshot, a layout):
    // the permissions of the regular file it replaces, so that a file shared
    // with a group stays shared and a private one stays private; a new file
    // gets 0666 less the umask, as any program's new file does.
    AsChosen,
};

// The one way the plug-in writes a file: the file at path is replaced by
// bytes so that a reader, and the disk after a crash, hold either the old
// content or the new, never a part. The bytes go to a temporary file of this
// write's own in the same folder (path + "." + eight random letters +
// ".tmp", created anew and never through a link), synced and renamed over
// the name; then the folder is synced so that the rename itself is durable.
// Nothing else in the folder is touched: a temporary file that a killed
// writer left is neither reused nor in the way.
//
// The name is what is replaced: a link there, even one that appeared after
// the caller looked, is replaced by the new file and its target never
// touched. A folder there fails with EISDIR and anything else that is no
// regular file (a FIFO, a device, a socket) with EINVAL, untouched.
//
// False when any step fails, with errno telling why, the file as it was byte
// for byte (or still missing) and no temporary file left. Writers of one
// path may overlap, in threads or processes: each writes its own temporary
// file, and the file ends as the whole of one of them.
bool replaceFile(const std::string& path, std::string_view bytes, FileMode mode);

// True when anything is at the path, a link counted as itself (a dangling
// one too): the check before asking whether to overwrite a name.
bool nameIsTaken(const std::string& path);

// Makes the folder's entries (a rename, an unlink) durable; does nothing
// when the folder cannot be opened.
void syncFolder(const std::string& folder);

} // namespace Platform
