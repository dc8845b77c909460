#pragma once

#include <optional>
#include <string>

namespace Platform {

// Renames the file at path to stem, or to "stem-1", "stem-2" ... up to
// "stem-999" when those are taken, never replacing a file that is already
// there (renameat2 with RENAME_NOREPLACE, or a hard link and an unlink where
// the file system cannot do that). The name it took, or nothing when the
// file could not be moved.
//
// Callers that move the same file must not overlap: the settings store holds
// the document's lock.
std::optional<std::string> moveAside(const std::string& path, const std::string& stem);

} // namespace Platform
