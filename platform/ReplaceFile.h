#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Replaces the file at path with bytes so that a reader, and the disk after a
// crash, hold either the old content or the new, never a part: the bytes go
// to path + ".tmp" in the same folder, which is synced and renamed over the
// file, and then the folder is synced so that the rename itself is durable.
// The temporary file is created anew with the given permissions (before the
// umask), never through a link; one left behind by a writer that died is
// removed first. A folder of that name is not removed, and the replacement
// then fails.
//
// False when any step fails, with the file as it was and no temporary file
// left. Writers of one path share the temporary name, so they must not
// overlap: the settings store holds its document's lock, the history file
// belongs to one instance.
bool replaceFile(const std::string& path, std::string_view bytes, unsigned int permissions = 0600);

// Makes the folder's entries (a rename, an unlink) durable; does nothing
// when the folder cannot be opened.
void syncFolder(const std::string& folder);

} // namespace Platform
