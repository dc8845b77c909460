#pragma once

#include "kvbase/util/ResourceArchive.h"
#include "kvbase/util/Result.h"
#include "kvbase/util/String.h"

#include <functional>
#include <vector>

namespace ConsoleCommand {

// Writes the embedded resources out into a folder, each under its archive
// path, so that they can be edited there and read back as the resource
// override. A path that is absolute or climbs out with ".." is not a
// resource name and is never written. Each file is written whole
// (Platform::replaceFile). The first failure (a folder that cannot be made, a
// file that cannot be written) stops the dump and is the result.
//
// A new override folder is made whole or not at all (createFolder): the dump
// goes into a folder beside it, marked as unfinished, and is renamed to the
// chosen name only once every file is in it. A folder with the mark (a dump
// that was killed, found under its own name) is never the override.
//
// The thread that calls it; nothing is shared.
class ResourceDump {
public:
    // The bytes of one archive path; null data for none.
    using Lookup = std::function<Util::ResourceArchive::Bytes(const String& path)>;

    // The archive's own files, in the archive's order; an override in
    // force is not what gets written.
    static Util::Result<> writeArchive(const String& folder, const Util::ResourceArchive& archive);
    // folder: a folder path ending in "/". Files written before a failure
    // stay.
    static Util::Result<> write(const String& folder, const std::vector<String>& paths, const Lookup& lookup);

    // The folder (ending in "/", not there yet) made with the dump in it,
    // or, on any failure, nothing made at that name and the partial dump
    // removed. The folders above it are made as needed.
    static Util::Result<> createFolder(const String& folder, const std::vector<String>& paths,
                                       const Lookup& lookup);
    static Util::Result<> createArchiveFolder(const String& folder, const Util::ResourceArchive& archive);

    // True when the folder holds the mark of a dump that did not finish.
    static bool isUnfinished(const String& folder);
};

} // namespace ConsoleCommand
