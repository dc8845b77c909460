#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <vector>

namespace UI::Tamsel {

// The colour style of the family's static texts (labels and multi-line
// texts), property type "LabelStyle". One type for all of them, so that
// whichever class registers the name first, a "Style" read from a layout
// fits every such window.
enum LabelStyle : std::int32_t {
    LabelStyleNormal = 0, // palette "LabelTextColor"
    LabelStyleBright = 1, // palette "LabelBrightTextColor"
    LabelStyleBlue = 2,   // palette "LabelBlueTextColor"
};

inline const char* const kLabelStyleType = "LabelStyle";

// "Normal", "Bright", "Blue".
std::vector<String> labelStyleNames();
// The palette key of a style; "LabelTextColor" for a value outside the list.
String labelStyleColorKey(std::int32_t style);

} // namespace UI::Tamsel
