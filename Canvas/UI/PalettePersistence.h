#pragma once

#include "kvbase/util/String.h"

#include <cstdint>

namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;

// The custom palette a developer keeps: the canvas's live palette written to
// a settings store, read back into it, deleted again, and turned into source
// text for the product's palette class. The palette editor's "Save", "Load"
// and "Reset all" buttons and the main plug-in window's start-up use these;
// none of them needs an editor.
//
// In the store, under paletteKey, each entry is one value whose name is a
// prefix and the entry's name: "Color." (a string, the colour's "#RRGGBB" or
// "#RRGGBB.AA" text), "Alpha." (an unsigned word, 0 to 255), "Bool." (a word,
// 1 or 0) and "Int." (a signed word). The enable flag (a word) says whether a
// palette is stored at all; it carries no prefix, so it is never taken for
// an entry. A value of another type reads as absent, which loads as the
// kind's default (no colour, alpha 0, false, 0).
//
// User-interface thread only.
class PalettePersistence {
public:
    // The default key names, relative to the store's key.
    static const char* const defaultEnableKey;  // "Palette/CustomPaletteEnable"
    static const char* const defaultPaletteKey; // "Palette"

    // Writes every entry of the live palette, changed or not, and sets the
    // enable flag, all in one change of the store (ConfigFile::beginBatch).
    // Stored entries the palette no longer has stay.
    static void savePalette(Canvas& canvas, Util::ConfigFile& store, const String& enableKey,
                            const String& paletteKey);
    // Applies the stored entries when the enable flag is set, each to the
    // palette's entry of that kind and name; stored names the palette lacks
    // are ignored, however many there are. True when a prefixed value was
    // met. Nothing is redrawn: the caller refreshes, or loads before the
    // first paint.
    static bool loadPalette(Canvas& canvas, const Util::ConfigFile& store, const String& enableKey,
                            const String& paletteKey);
    // loadPalette with the default key names: the main plug-in window calls
    // it once after installing the product's palette and before its frame
    // first paints, with the canvas's own settings store.
    static bool loadStartupPalette(Canvas& canvas, const Util::ConfigFile& store);
    // Clears the enable flag and deletes the prefixed values (exact, case-
    // sensitive prefixes); other values of the key stay.
    static void clearSavedPalette(Util::ConfigFile& store, const String& enableKey, const String& paletteKey);

    // The live palette as source text: a header, the colours, alphas, bools
    // and ints each under its heading in name order, a footer; "\r\n" line
    // ends. Names go in as they are, whatever they contain.
    static String exportText(const Canvas& canvas);
    // Puts exportText on the clipboard (the palette editor's right click on
    // "Save", with Ctrl, Shift and Alt held).
    static void exportToClipboard(const Canvas& canvas, std::uintptr_t ownerWindow);
};

} // namespace UI
