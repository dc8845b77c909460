#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Controller {
class BoolParamMemory;
class FloatParamMemory;
} // namespace Controller

namespace UI {

class Canvas;
class Palette;

// One entry of the live palette as the palette editor lists it: its kind,
// its name and the value of its own kind (the other values stay zero with
// their flags false). Alphas and ints are edited through a float parameter
// (0 to 255, or -8,388,607 to 8,388,607), bools through a bool parameter;
// each parameter's default is what "Reset item" restores. Copies share the
// parameters.
//
// User-interface thread only.
struct PaletteEditorEntry {
    enum Kind : std::int32_t { KindColor = 0, KindAlpha = 1, KindBool = 2, KindInt = 3 };

    static constexpr float kIntLimit = 8388607.0f;

    std::int32_t kind = KindColor;
    String name;
    std::uint32_t color = 0;
    bool hasColor = false;
    std::uint8_t alpha = 0;
    bool hasAlpha = false;
    bool boolValue = false;
    bool hasBool = false;
    std::int32_t intValue = 0;
    bool hasInt = false;
    std::shared_ptr<Controller::FloatParamMemory> valueParam;
    std::shared_ptr<Controller::BoolParamMemory> boolParam;

    // Every entry of the canvas's palette: its colours, then alphas, bools
    // and ints in name order, each name listed once (the first kind wins),
    // sorted by name bytes. The values are the live ones; the parameters'
    // defaults come from `defaults` where it has the same name and kind, so
    // that a reset returns to those values whatever was loaded since.
    static std::vector<PaletteEditorEntry> collect(const Canvas& canvas, const Palette& defaults);
    // Keeps the first entry of each name, in place and in order.
    static void removeDuplicates(std::vector<PaletteEditorEntry>& entries);
};

} // namespace UI
