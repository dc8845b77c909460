#pragma once

namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;

// The wrapper style of the maker's plug-in editors on a canvas: the
// family's fonts (found through the store's "InstallPath"), the product's
// palette, and over it the custom palette the user saved, so that the
// editor's first paint already shows it. Runs in the editor window's
// constructor, before anything paints.
//
// User-interface thread only.
class PluginWrapperStyleSetupHelper {
public:
    // Nothing without a canvas or a store.
    static void setUpStyle(Canvas* canvas, Util::ConfigFile* store);
};

} // namespace UI
