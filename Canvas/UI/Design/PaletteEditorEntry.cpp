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

std::shared_ptr<Controller::FloatParamMemory>
makeEntryValueParam(float value, checked_value<float> defaultValue, float minimum, float maximum) {
    auto param = std::make_shared<Controller::FloatParamMemory>(
        defaultValue.valueOr(value), value_range<float>{minimum, maximum}, String(""));
    // Nobody listens yet: the live value goes straight into the storage.
    param->setStoredValue(value);
    return param;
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
        entry.color = color.value;
        entry.hasColor = color.valid;
        entries.push_back(std::move(entry));
    }

    names.clear();
    canvas.paletteAlphaNames(names);
    for (const String& name : names) {
        PaletteEditorEntry entry;
        entry.kind = KindAlpha;
        entry.name = name;
        entry.alpha = canvas.getPaletteAlpha(name).value;
        entry.hasAlpha = true;
        const checked_value<std::uint8_t> reference = defaults.GetAlpha(name);
        entry.valueParam = makeEntryValueParam(
            entry.alpha, reference.valid ? checked_value<float>(reference.value) : checked_value<float>(),
            0.0f, 255.0f);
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
        entry.boolParam =
            std::make_shared<Controller::BoolParamMemory>(defaults.GetBool(name).valueOr(entry.boolValue));
        entry.boolParam->setStoredValue(entry.boolValue);
        entries.push_back(std::move(entry));
    }

    names.clear();
    canvas.paletteIntNames(names);
    for (const String& name : names) {
        PaletteEditorEntry entry;
        entry.kind = KindInt;
        entry.name = name;
        entry.intValue = canvas.getPaletteInt(name).value;
        entry.hasInt = true;
        const checked_value<std::int32_t> reference = defaults.GetInt(name);
        entry.valueParam =
            makeEntryValueParam(static_cast<float>(entry.intValue),
                                reference.valid ? checked_value<float>(static_cast<float>(reference.value))
                                                : checked_value<float>(),
                                -kIntLimit, kIntLimit);
        entries.push_back(std::move(entry));
    }

    removeDuplicates(entries);
    std::sort(entries.begin(), entries.end(), [](const PaletteEditorEntry& a, const PaletteEditorEntry& b) {
        return a.name.toStdString() < b.name.toStdString();
    });
    return entries;
}

void PaletteEditorEntry::removeDuplicates(std::vector<PaletteEditorEntry>& entries) {
    std::set<std::string> seen;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!seen.insert(entries[i].name.toStdString()).second)
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
}

} // namespace UI
