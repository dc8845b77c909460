/*
 * Supplies the names and palette keys of the text styles.
 */
#include "Canvas/UI/Tamsel/text/LabelStyle.h"

namespace UI::Tamsel {

std::vector<String> labelStyleNames() {
    // Each name sits at its enum value: index 2 is "Blue", as LabelStyleBlue.
    return {"Normal", "Bright", "Blue"};
}

String labelStyleColorKey(std::int32_t style) {
    switch (style) {
    case LabelStyleBright:
        return "LabelBrightTextColor";
    case LabelStyleBlue:
        return "LabelBlueTextColor";
    default:
        return "LabelTextColor";
    }
}

} // namespace UI::Tamsel
