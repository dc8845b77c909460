#pragma once

#include "kvbase/util/String.h"

namespace Util {

// Form-encoding of text, byte by byte: ASCII letters and digits stay, each
// blank character (space, tab, line feed, vertical tab, form feed, carriage
// return) becomes `blankReplacement`, and every other byte, "-._~" and all
// non-ASCII bytes included, becomes "%" and two upper-case hex digits. An
// empty text gives an empty, non-null String.
String urlEncode(const String& text, const String& blankReplacement);

} // namespace Util
