#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

namespace UI {

// The text form of a 0xAARRGGBB colour: "RRGGBB" in upper-case hex for an
// opaque colour, "RRGGBB.AA" when alpha is below 255, with a leading "#"
// when asked. Layouts, the style sheet, the colour picker and the palette
// tools all use this form.
String colorToString(unsigned int color, bool withHash);

// Reads "RRGGBB" or "RRGGBB?AA" (the separator byte is not examined), after
// trimming blanks and dropping one leading "#"; hex digits in either case.
// Anything else is invalid with the value 0.
checked_value<unsigned int> parseColorString(const String& text);

} // namespace UI
