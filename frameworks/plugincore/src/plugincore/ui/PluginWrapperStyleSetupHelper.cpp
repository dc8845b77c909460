/*
 * Styles a canvas in layers: fonts, then the default palette, then the saved one, which must load
 * last to win.
 */
#include "plugincore/ui/PluginWrapperStyleSetupHelper.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/PalettePersistence.h"
#include "Canvas/UI/QxPalette.h"
#include "Canvas/UI/Tamsel/text/DravelFontSetup.h"

namespace UI {

void PluginWrapperStyleSetupHelper::setUpStyle(Canvas* canvas, Util::ConfigFile* store) {
    if (!canvas || !store)
        return;
    DravelFontSetup(*canvas, *store);
    canvas->setPalette(std::make_unique<QxPalette>());
    // Read from the canvas's own config file, not from store.
    if (const std::shared_ptr<Util::ConfigFile>& settings = canvas->configFile())
        PalettePersistence::loadStartupPalette(*canvas, *settings);
}

} // namespace UI
