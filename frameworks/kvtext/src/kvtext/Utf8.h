#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 as the whole system reads and writes it: well-formed means no
// overlong forms, no surrogates and nothing past U+10FFFF.
//
// Stateless; any thread may call.
namespace Util {

// Length in bytes of the well-formed UTF-8 sequence that starts at text[0],
// or 0 when none does (a stray continuation byte, a truncated or overlong
// sequence, a surrogate, a value past U+10FFFF).
std::size_t utf8SequenceLength(const unsigned char* text, std::size_t available);

// The code points of a well-formed text; nothing when any byte of it is not
// part of a well-formed sequence. NULs are code points like any other.
std::optional<std::u32string> decodeUtf8(std::string_view text);
bool isWellFormedUtf8(std::string_view text);
// The code points of a text, each byte that does not start a well-formed
// sequence left out (text typed or entered, which is shown whatever it holds).
std::u32string decodeUtf8SkippingMalformed(std::string_view text);

// Appends the UTF-8 form of a code point; a surrogate or a value past
// U+10FFFF is appended as U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// UTF-8 <-> UTF-16 conversion. Each byte that does not start a well-formed
// UTF-8 sequence becomes U+FFFD, as does each unpaired surrogate on the way
// back. Both stop at the first NUL, since they serve NUL-terminated texts.
std::u16string utf8ToUtf16(const char* text, std::size_t length);
std::string utf16ToUtf8(const char16_t* text, std::size_t length);

// Where to cut text, of which at least limit bytes exist, so that at most
// limit bytes remain and no character is split: limit, or the start of the
// multi-byte sequence that would reach past it.
std::size_t utf8CutPosition(const char* text, std::size_t limit);

} // namespace Util
