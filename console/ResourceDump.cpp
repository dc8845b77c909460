#include "console/ResourceDump.h"

#include "kvbase/util/File.h"
#include "kvbase/util/Path.h"

namespace ConsoleCommand {

Util::Result<> ResourceDump::writeArchive(const String& folder, const Util::ResourceArchive& archive) {
    return write(folder, archive.paths(),
                 [&archive](const String& path) { return archive.findArchived(path); });
}

Util::Result<> ResourceDump::write(const String& folder, const std::vector<String>& paths,
                                   const Lookup& lookup) {
    for (const String& path : paths) {
        if (!Util::ResourceArchive::isResourceName(path))
            continue;
        const String target = Util::Path::join(folder, path);
        const String parent = Util::Path::parentDirectory(target);
        if (!Util::Path::isDirectory(parent)) {
            const Util::Result<bool> created = Util::Path::createDirectory(parent, true);
            if (!created.ok())
                return created.error();
        }
        Util::File file(target);
        if (Util::Result<> opened = file.open(Util::File::Write); !opened.ok())
            return opened;
        const Util::ResourceArchive::Bytes bytes = lookup(path);
        if (bytes.data && bytes.size > 0)
            if (Util::Result<> written = file.write(bytes.data, bytes.size); !written.ok())
                return written;
        if (Util::Result<> closed = file.close(); !closed.ok())
            return closed;
    }
    return {};
}

} // namespace ConsoleCommand
