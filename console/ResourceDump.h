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
// resource name and is never written. The first failure (a folder that
// cannot be made, a file that cannot be opened or written) stops the dump
// and is the result; files written before it stay.
//
// The thread that calls it; nothing is shared.
class ResourceDump {
public:
    // The bytes of one archive path; null data for none.
    using Lookup = std::function<Util::ResourceArchive::Bytes(const String& path)>;

    // The archive's own files, in the archive's order; an override in
    // force is not what gets written.
    static Util::Result<> writeArchive(const String& folder, const Util::ResourceArchive& archive);
    // folder: a folder path ending in "/".
    static Util::Result<> write(const String& folder, const std::vector<String>& paths, const Lookup& lookup);
};

} // namespace ConsoleCommand
