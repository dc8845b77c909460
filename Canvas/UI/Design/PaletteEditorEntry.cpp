/*
 * Builds the palette editor's rows from a canvas's live palette. Four passes, one per kind, append
 * entries to one vector, then duplicates are dropped and the rest sorted. The order of the passes
 * matters, because it decides which kind keeps a name that several kinds share. Alphas, bools and
 * ints also get a parameter holding the live value, with its default taken from the reference
 * palette; colours get none.
 */
#include "Canvas/UI/Design/PaletteEditorEntry.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Palette.h"

#include "params/BoolParamMemory.h"
#include "params/FloatParamMemory.h"

#include <algorithm>
#include <set>
#include <string>

namespace UI {

namespace {

// An alpha or int entry: its value edited through a float parameter whose
// default is the reference value when there is one.
template <typename T>
PaletteEditorEntry makeValueEntry(std::int32_t kind, const String& name, T value, checked_value<T> reference,
                                  float minimum, float maximum) {
    PaletteEditorEntry entry;
    entry.kind = kind;
    entry.name = name;
    // A float holds whole numbers exactly up to 16,777,216, so alphas and ints within kIntLimit
    // convert without rounding.
    const auto live = static_cast<float>(value);
    entry.valueParam = std::make_shared<Controller::FloatParamMemory>(
        reference.valid ? static_cast<float>(reference.value) : live, value_range<float>{minimum, maximum},
        String(""));
    // Nobody listens yet: the live value goes straight into the storage.
    entry.valueParam->setStoredValue(live);
    return entry;
}

} // namespace

std::vector<PaletteEditorEntry> PaletteEditorEntry::collect(const Canvas& canvas, const Palette& defaults) {
    std::vector<PaletteEditorEntry> entries;
    std::vector<String> names;

    canvas.paletteColorNames(names);
    for (const String& name : names) {
        PaletteEditorEntry entry;
        entry.kind = KindColor;
        entry.name = name;
        const checked_value<std::uint32_t> color = canvas.getPaletteColor(name);
        // The value is copied even when the lookup is not valid, so hasColor must be checked
        // before color is used.
        entry.color = color.value;
        entry.hasColor = color.valid;
        entries.push_back(std::move(entry));
    }

    names.clear();
    canvas.paletteAlphaNames(names);
    for (const String& name : names) {
        PaletteEditorEntry entry = makeValueEntry<std::uint8_t>(
            KindAlpha, name, canvas.getPaletteAlpha(name).value, defaults.GetAlpha(name), 0.0f, 255.0f);
        entry.alpha = canvas.getPaletteAlpha(name).value;
        entry.hasAlpha = true;
        entries.push_back(std::move(entry));
    }

    names.clear();
    canvas.paletteBoolNames(names);
    for (const String& name : names) {
        PaletteEditorEntry entry;
        entry.kind = KindBool;
        entry.name = name;
        entry.boolValue = canvas.getPaletteBool(name).value;
        entry.hasBool = true;
        // A bool the reference palette lacks takes its live value as the default, so resetting it
        // changes nothing.
        entry.boolParam =
            std::make_shared<Controller::BoolParamMemory>(defaults.GetBool(name).valueOr(entry.boolValue));
        entry.boolParam->setStoredValue(entry.boolValue);
        entries.push_back(std::move(entry));
    }

    names.clear();
    canvas.paletteIntNames(names);
    for (const String& name : names) {
        PaletteEditorEntry entry = makeValueEntry<std::int32_t>(
            KindInt, name, canvas.getPaletteInt(name).value, defaults.GetInt(name), -kIntLimit, kIntLimit);
        entry.intValue = canvas.getPaletteInt(name).value;
        entry.hasInt = true;
        entries.push_back(std::move(entry));
    }

    // Must run before the sort: std::sort is not stable, so afterwards equal names could stand in
    // any order and the wrong kind might survive.
    removeDuplicates(entries);
    std::sort(entries.begin(), entries.end(), [](const PaletteEditorEntry& a, const PaletteEditorEntry& b) {
        return a.name.toStdString() < b.name.toStdString();
    });
    return entries;
}

// Compacts in place: for names A, B, A, C the second A is skipped, C moves from index 3 to 2, and
// the vector is cut to 3.
void PaletteEditorEntry::removeDuplicates(std::vector<PaletteEditorEntry>& entries) {
    std::set<std::string> seen;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!seen.insert(entries[i].name.toStdString()).second)
            continue;
        // Until the first duplicate both indices are equal, and moving an entry onto itself could
        // lose its contents.
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
}

} // namespace UI
