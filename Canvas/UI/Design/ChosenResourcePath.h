#pragma once

#include "kvbase/util/String.h"

namespace UI {

// What the property editor stores for a file chosen in its choosers: the
// path relative to the resource override folder and the resource folder
// (an image property's value), or a layout key relative to the layout
// folder without ".layout". The override folder and the resource folder are
// matched ignoring ASCII case, the layout folder exactly. A file outside
// the override folder is cut after "<resource folder>/" when the resource
// folder occurs in it, and is kept whole when the resource folder is empty
// or absent.
//
// Stateless; any thread.
class ChosenResourcePath {
public:
    // path: the chosen file; overrideFolder: the canonical override folder
    // ending in "/" (or empty).
    static String resourceValue(const String& path, const String& overrideFolder,
                                const String& resourceFolder);
    static String layoutKey(const String& path, const String& overrideFolder, const String& resourceFolder,
                            const String& layoutFolder);

private:
    // Takes the override folder, then the resource folder, off the path's
    // front; false, leaving the path as it was, when it does not lie in the
    // override folder.
    static bool stripOverride(String& path, const String& overrideFolder, const String& resourceFolder);
    static String afterResourceFolder(const String& path, const String& resourceFolder);
};

} // namespace UI
