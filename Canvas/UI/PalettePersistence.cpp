/*
 * Copies a canvas's palette into a configuration store and back, and writes it out as source text
 * made of setter calls. Each stored value is named by a kind prefix followed by the entry's name,
 * so saving, loading and clearing have to agree on the prefixes and on how a key is escaped. A
 * separate boolean switch guards loading: saving turns it on, clearing turns it off, and a load
 * that finds it off changes nothing. Nothing is kept here between calls; the palette lives in the
 * canvas and the store that the caller passes.
 */
#include "Canvas/UI/PalettePersistence.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Cursor.h"

#include "params/UI/ColorString.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/ScopeExit.h"

#include <array>
#include <vector>

namespace UI {
namespace {

enum class EntryKind { Color, Alpha, Bool, Int };

// Loading and clearing read the prefixes from this table, while savePalette spells the same texts
// out itself, so a changed or added prefix has to be changed in both places.
struct EntryPrefix {
    EntryKind kind;
    const char* prefix;
};

// Compared case-sensitively, first match wins.
constexpr std::array<EntryPrefix, 4> kEntryPrefixes{{{EntryKind::Color, "Color."},
                                                     {EntryKind::Alpha, "Alpha."},
                                                     {EntryKind::Bool, "Bool."},
                                                     {EntryKind::Int, "Int."}}};

// Null means the value is no palette entry, and callers skip it. This matters with the default
// keys, where the switch is itself stored under the palette key: CustomPaletteEnable matches no
// prefix, so clearing does not delete it. The result points into the constant table and stays
// valid.
const EntryPrefix* prefixOf(const String& valueName) {
    for (const EntryPrefix& entry : kEntryPrefixes) {
        if (valueName.startsWith(entry.prefix))
            return &entry;
    }
    return nullptr;
}

bool paletteHolds(const Canvas& canvas, EntryKind kind, const String& name) {
    switch (kind) {
    case EntryKind::Color:
        return canvas.getPaletteColor(name).valid;
    case EntryKind::Alpha:
        return canvas.getPaletteAlpha(name).valid;
    case EntryKind::Bool:
        return canvas.getPaletteBool(name).valid;
    case EntryKind::Int:
        return canvas.getPaletteInt(name).valid;
    }
    return false;
}

// The store key of one value under the palette key. A "/" in an entry's name
// belongs to the name, not to a key path.
String paletteValueKey(const String& paletteKey, const String& valueName) {
    // With the key Palette, the value Color.A/B becomes Palette/Color.A\/B.
    return paletteKey + "/" + valueName.replace(String("/"), String("\\/"));
}

const char kExportRule[] =
    "\t//- -------------------------------------------------------------------------;\n";

// The mask drops the higher bits, so a caller only has to shift the wanted byte down to the
// bottom.
String hexByte(std::uint32_t value) {
    return String::number(value & 0xFFu, 16, 2u);
}

} // namespace

const char* const PalettePersistence::defaultEnableKey = "Palette/CustomPaletteEnable";
const char* const PalettePersistence::defaultPaletteKey = "Palette";

void PalettePersistence::savePalette(Canvas& canvas, Util::ConfigFile& store, const String& enableKey,
                                     const String& paletteKey) {
    Cursor(Cursor::Hourglass).apply();
    // Puts the arrow back on every way out, an exception included.
    const Util::ScopeExit arrow([] { Cursor::setArrow(); });
    // One change of the store: a crash during the save leaves the palette
    // saved before or this one, never the switch on over a mixture.
    store.beginBatch();
    store.setBool(enableKey, true);
    std::vector<String> names;
    canvas.paletteColorNames(names);
    for (const String& name : names)
        store.setString(paletteValueKey(paletteKey, "Color." + name),
                        colorToString(canvas.getPaletteColor(name).value, true));
    // The listers append, so without this the colour names would be saved again as alphas.
    names.clear();
    canvas.paletteAlphaNames(names);
    for (const String& name : names)
        store.setUInt(paletteValueKey(paletteKey, "Alpha." + name), canvas.getPaletteAlpha(name).value);
    names.clear();
    canvas.paletteBoolNames(names);
    for (const String& name : names)
        store.setBool(paletteValueKey(paletteKey, "Bool." + name), canvas.getPaletteBool(name).value);
    names.clear();
    canvas.paletteIntNames(names);
    for (const String& name : names)
        store.setInt(paletteValueKey(paletteKey, "Int." + name), canvas.getPaletteInt(name).value);
    store.commitBatch();
}

bool PalettePersistence::loadPalette(Canvas& canvas, const Util::ConfigFile& store, const String& enableKey,
                                     const String& paletteKey) {
    // A missing switch counts as off.
    if (!store.getBool(enableKey, false))
        return false;
    Cursor(Cursor::Hourglass).apply();
    const Util::ScopeExit arrow([] { Cursor::setArrow(); });
    std::vector<String> valueNames;
    store.values(valueNames, paletteKey);
    bool found = false;
    for (const String& valueName : valueNames) {
        const EntryPrefix* prefix = prefixOf(valueName);
        if (!prefix)
            continue;
        // Set before the checks below: the result tells that the store holds palette entries, not
        // that one was applied.
        found = true;
        // Color.Text loses its six leading characters and leaves Text.
        const String name = valueName.mid(String(prefix->prefix).length());
        // Only the palette's own entries: every stored name it lacked would
        // otherwise become an entry of the live palette and a row of the
        // editor, and a store can hold any number of them.
        if (!paletteHolds(canvas, prefix->kind, name))
            continue;
        const String key = paletteValueKey(paletteKey, valueName);
        switch (prefix->kind) {
        case EntryKind::Color: {
            const checked_value<unsigned int> color = parseColorString(store.getString(key, String("")));
            // Text that does not parse leaves the current colour in place.
            if (color.valid)
                canvas.setPaletteColor(name, color.value);
            break;
        }
        case EntryKind::Alpha:
            // Only the low byte counts: a stored 300 (0x12C) is applied as 44 (0x2C).
            canvas.setPaletteAlpha(name, static_cast<std::uint8_t>(store.getUInt(key, 0) & 0xFFu));
            break;
        case EntryKind::Bool:
            canvas.setPaletteBool(name, store.getBool(key, false));
            break;
        case EntryKind::Int:
            canvas.setPaletteInt(name, store.getInt(key, 0));
            break;
        }
    }
    return found;
}

// Finds only a palette that was saved under the two default keys.
bool PalettePersistence::loadStartupPalette(Canvas& canvas, const Util::ConfigFile& store) {
    return loadPalette(canvas, store, defaultEnableKey, defaultPaletteKey);
}

void PalettePersistence::clearSavedPalette(Util::ConfigFile& store, const String& enableKey,
                                           const String& paletteKey) {
    // With the switch off, a load that uses this key returns early, whatever values remain.
    store.setBool(enableKey, false);
    std::vector<String> valueNames;
    store.values(valueNames, paletteKey);
    for (const String& valueName : valueNames) {
        if (prefixOf(valueName))
            store.deleteValue(paletteValueKey(paletteKey, valueName));
    }
}

String PalettePersistence::exportText(const Canvas& canvas) {
    // Every template is filled in one pass, so that a name holding "%2" is
    // copied as it is.
    String text = String(kExportRule) + "\t//\tBegin pasted code from palette editor\n" + kExportRule;
    std::vector<String> names;

    text += "\t// Colors\n";
    canvas.paletteColorNames(names);
    for (const String& name : names) {
        const std::uint32_t color = canvas.getPaletteColor(name).value;
        // The top byte goes last and in decimal: 0x80102030 gives MakePixel(0x10,0x20,0x30,128).
        text += String("\tSetColor( \"%1\", MakePixel(0x%2,0x%3,0x%4,%5) );\n")
                    .args({name, hexByte(color >> 16), hexByte(color >> 8), hexByte(color),
                           String::number(color >> 24)});
    }
    text += "\t\n\t// Alphas\n";
    names.clear();
    canvas.paletteAlphaNames(names);
    for (const String& name : names)
        text +=
            String("\tSetAlpha( \"%1\", %2 );\n")
                .args({name, String::number(static_cast<unsigned int>(canvas.getPaletteAlpha(name).value))});
    text += "\t\n\t// Bools\n";
    names.clear();
    canvas.paletteBoolNames(names);
    for (const String& name : names)
        text += String("\tSetBool( \"%1\", %2 );\n")
                    .args({name, String(canvas.getPaletteBool(name).value ? "true" : "false")});
    text += "\t\n\t// Ints\n";
    names.clear();
    canvas.paletteIntNames(names);
    for (const String& name : names)
        text += String("\tSetInt( \"%1\", %2 );\n")
                    .args({name, String::number(canvas.getPaletteInt(name).value)});
    text += String("\t\n") + kExportRule + "\t//\tEnd pasted code from palette editor\n" + kExportRule;
    // Converted once at the end, so the pieces above must use a bare \n; a \r\n among them would
    // come out as \r\r\n.
    return text.replace(String("\n"), String("\r\n"));
}

void PalettePersistence::exportToClipboard(const Canvas& canvas, std::uintptr_t ownerWindow) {
    Util::copyTextToClipboard(ownerWindow, exportText(canvas));
}

} // namespace UI
