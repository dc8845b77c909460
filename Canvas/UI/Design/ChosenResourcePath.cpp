/*
 * Turns the path of a chosen file into the text stored for it. Both public functions work on a
 * copy without its trailing slash, try stripOverride first and fall back to afterResourceFolder
 * when that returns false. layoutKey takes off the layout folder only after a successful strip,
 * but the extension in either case.
 */
#include "Canvas/UI/Design/ChosenResourcePath.h"

#include "kvbase/util/Path.h"

namespace UI {

bool ChosenResourcePath::stripOverride(String& path, const String& overrideFolder,
                                       const String& resourceFolder) {
    if (overrideFolder.isEmpty() || !path.startsWith(overrideFolder, false))
        return false;
    path = path.mid(overrideFolder.length());
    if (path.startsWith(resourceFolder, false))
        path = path.mid(resourceFolder.length());
    return true;
}

String ChosenResourcePath::afterResourceFolder(const String& path, const String& resourceFolder) {
    // An empty resource folder would be "found" at the start and cost the
    // path its first character.
    if (resourceFolder.isEmpty())
        return path;
    const checked_value<unsigned int> found = path.indexOf(resourceFolder.c_str(), 0, false);
    if (!found.valid)
        return path;
    // The extra 1 skips the slash after the folder: in "D:/media/images/a.png" with "images",
    // found is 9, so the cut at 9 + 6 + 1 = 16 leaves "a.png".
    return path.mid(found.value + resourceFolder.length() + 1);
}

String ChosenResourcePath::resourceValue(const String& path, const String& overrideFolder,
                                         const String& resourceFolder) {
    String p = Util::Path::withoutTrailingSlash(path);
    if (!stripOverride(p, overrideFolder, resourceFolder))
        p = afterResourceFolder(p, resourceFolder);
    return p;
}

String ChosenResourcePath::layoutKey(const String& path, const String& overrideFolder,
                                     const String& resourceFolder, const String& layoutFolder) {
    String p = Util::Path::withoutTrailingSlash(path);
    if (stripOverride(p, overrideFolder, resourceFolder)) {
        // Here too the 1 is for the slash: "layouts/main" with "layouts" becomes "main".
        if (!layoutFolder.isEmpty() && p.startsWith(layoutFolder, true))
            p = p.mid(layoutFolder.length() + 1);
    } else {
        p = afterResourceFolder(p, resourceFolder);
    }
    static const String kExtension(".layout");
    if (p.endsWith(kExtension, true))
        p = p.left(p.length() - kExtension.length());
    return p;
}

} // namespace UI
