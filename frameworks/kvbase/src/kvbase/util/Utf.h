#pragma once

#include <cstddef>
#include <string>

namespace Util {

// UTF-8 <-> UTF-16 conversion. Each byte that does not start a well-formed
// UTF-8 sequence (overlong forms, surrogates and values past U+10FFFF
// included) becomes U+FFFD, as does each unpaired surrogate on the way back.
// Both stop at the first NUL, since they serve NUL-terminated texts.
std::u16string utf8ToUtf16(const char* text, std::size_t length);
std::string utf16ToUtf8(const char16_t* text, std::size_t length);

// Length in bytes of the well-formed UTF-8 sequence that starts at text[0],
// or 0 when none does (a stray continuation byte, a truncated or overlong
// sequence).
std::size_t utf8SequenceLength(const unsigned char* text, std::size_t available);

} // namespace Util
