#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <vector>

namespace Util {

// Standard alphabet, "=" padding, no line breaks. No bytes give a null String.
String base64Encode(const std::vector<std::uint8_t>& bytes);

// Replaces `bytes` with the decoded bytes. Never fails: characters outside the
// alphabet (line breaks, blanks, URL-safe "-" and "_") are skipped, "=" pads
// only count at the end of the text, and an incomplete final group is
// dropped.
void base64Decode(const String& text, std::vector<std::uint8_t>& bytes);

} // namespace Util
