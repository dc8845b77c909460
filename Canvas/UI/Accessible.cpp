/*
 * Derives accessible names by cutting a matched ending: "Gain Slider" less " Slider" keeps 11 - 7
 * = 4 characters.
 */
#include "Canvas/UI/Accessible.h"

#include <cstring>

namespace UI::Accessible {

String withoutEnding(const String& text, const char* ending) {
    const String suffix(ending);
    if (!text.endsWith(suffix, false))
        return text;
    return text.left(text.length() - static_cast<unsigned int>(std::strlen(ending)));
}

} // namespace UI::Accessible
