/*
 * Checks, decodes, encodes and cuts UTF-8 text. The decoders and the well-formedness check walk
 * the text by the length utf8SequenceLength reports, and differ in what they do when it is 0: give
 * up, skip the byte or put in U+FFFD. codePointOf relies on that check and makes none of its own.
 * All encoding goes through appendUtf8, which also handles values that have no UTF-8 form.
 */
#include "kvtext/Utf8.h"

namespace Util {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The code point of a sequence utf8SequenceLength found well formed.
char32_t codePointOf(const unsigned char* s, std::size_t length) {
    switch (length) {
    case 1:
        return s[0];
    case 2:
        return (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    case 3:
        // Each mask removes the marker bits and keeps the payload: E2 82 AC gives 0x2000, 0x80 and
        // 0x2C, together U+20AC.
        return (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    // Stands for length 4. A length of 0 would also land here and read four bytes, so callers must
    // deal with it first.
    default:
        return (char32_t(s[0] & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6) |
               (s[3] & 0x3F);
    }
}

} // namespace

std::size_t utf8SequenceLength(const unsigned char* s, std::size_t available) {
    if (available == 0)
        return 0;
    const unsigned char b0 = s[0];
    if (b0 < 0x80)
        return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // The first byte fixes the length. 80 to BF are continuation bytes, C0 and C1 could only start
    // overlong forms, and F5 and above would pass U+10FFFF; all of these end in the final 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong
        else if (b0 == 0xED)
            hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0)
            lo = 0x90; // overlong
        else if (b0 == 0xF4)
            hi = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // Tested before s[1] is read, so a sequence cut off by the end of the text is rejected without
    // reading past it.
    if (available < n || s[1] < lo || s[1] > hi)
        return 0;
    // Only the second byte has a narrowed range; the third and fourth may be any continuation
    // byte.
    for (std::size_t i = 2; i < n; ++i) {
        if (!isContinuation(s[i]))
            return 0;
    }
    return n;
}

std::optional<std::u32string> decodeUtf8(std::string_view text) {
    std::u32string out;
    // An upper bound, since each code point takes at least one byte.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8SequenceLength(s + i, text.size() - i);
        if (n == 0)
            return std::nullopt;
        out.push_back(codePointOf(s + i, n));
        i += n;
    }
    return out;
}

std::u32string decodeUtf8SkippingMalformed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8SequenceLength(bytes + i, text.size() - i);
        if (n == 0) {
            // Moves on by a single byte, so the next valid start isn't lost: in E2 82 41 the first
            // two bytes are dropped and "A" is kept.
            ++i;
            continue;
        }
        out.push_back(codePointOf(bytes + i, n));
        i += n;
    }
    return out;
}

// The same walk as decodeUtf8 without building a result, so both accept exactly the same texts; an
// empty one is well formed.
bool isWellFormedUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8SequenceLength(s + i, text.size() - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Replaced before the length is chosen, so such a value is written as the three bytes EF BF
    // BD.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9, for example, becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string utf8ToUtf16(const char* text, std::size_t length) {
    std::u16string out;
    if (!text)
        return out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length && s[i] != 0) {
        const std::size_t n = utf8SequenceLength(s + i, length - i);
        if (n == 0) {
            // The constant is a char32_t here, and U+FFFD fits in one UTF-16 unit, so the cast
            // loses nothing.
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        char32_t cp = codePointOf(s + i, n);
        // The highest code point, U+10FFFF, leaves 0xFFFFF and gives DBFF DFFF, so both halves
        // stay within their surrogate ranges.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::string utf16ToUtf8(const char16_t* text, std::size_t length) {
    std::string out;
    if (!text)
        return out;
    out.reserve(length);
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Undoes the split in utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
            // U+1F600. The extra increment passes over the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // A surrogate left unpaired arrives here unchanged, and appendUtf8 turns it into U+FFFD.
        appendUtf8(out, cp);
    }
    return out;
}

std::size_t utf8CutPosition(const char* text, std::size_t limit) {
    // Only the last lead byte before the cut can start a sequence that the
    // cut splits; it lies at most three bytes back.
    std::size_t lead = limit;
    // Steps back from the cut over at most four bytes, and reads nothing at or after limit.
    while (lead > 0 && limit - lead < 4) {
        --lead;
        const auto byte = static_cast<unsigned char>(text[lead]);
        if (isContinuation(byte))
            continue;
        // The length comes from the lead byte's marker bits alone, without a check for
        // well-formedness; ASCII and any other byte count as one.
        std::size_t sequence = 1;
        if ((byte & 0xE0) == 0xC0)
            sequence = 2;
        else if ((byte & 0xF0) == 0xE0)
            sequence = 3;
        else if ((byte & 0xF8) == 0xF0)
            sequence = 4;
        // With the bytes 61 E2 82 AC and limit 3, the lead is at 1 and its sequence ends at 4, so
        // the cut moves back to 1. With limit 4 the sequence just fits and the cut stays at 4.
        return lead + sequence > limit ? lead : limit;
    }
    // Reached when limit is 0 or only continuation bytes were found before the cut, so there is no
    // lead byte to move back to.
    return limit;
}

} // namespace Util
