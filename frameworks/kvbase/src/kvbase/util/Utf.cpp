/*
 * Converts NUL-terminated texts between UTF-8 and UTF-16 without ever reporting an error. Going to
 * UTF-16, utf8SequenceLength checks each sequence first, so the decoding below it can mask and
 * shift without further tests. Going back, surrogate pairs are joined before the code point is
 * written as one to four bytes.
 */
#include "kvbase/util/Utf.h"

namespace Util {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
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
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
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
    // The length test comes first so that neither s[1] nor the bytes in the loop below are read
    // past the available ones.
    if (available < n || s[1] < lo || s[1] > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (!isContinuation(s[i]))
            return 0;
    }
    return n;
}

std::u16string utf8ToUtf16(const char* text, std::size_t length) {
    std::u16string out;
    if (!text)
        return out;
    // Enough for any input: sequences of one to three bytes give one unit, and four bytes give
    // two.
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length && s[i] != 0) {
        const std::size_t n = utf8SequenceLength(s + i, length - i);
        if (n == 0) {
            out.push_back(kReplacement);
            // Only one byte is passed over, so decoding resumes at the next possible start. A
            // truncated E2 82 therefore gives two U+FFFD, and a valid character right after it
            // survives.
            ++i;
            continue;
        }
        char32_t cp;
        switch (n) {
        case 1:
            cp = s[i];
            break;
        case 2:
            cp = (char32_t(s[i] & 0x1F) << 6) | (s[i + 1] & 0x3F);
            break;
        case 3:
            cp = (char32_t(s[i] & 0x0F) << 12) | (char32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            break;
        default:
            cp = (char32_t(s[i] & 0x07) << 18) | (char32_t(s[i + 1] & 0x3F) << 12) |
                 (char32_t(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            break;
        }
        // Past the 16-bit range a surrogate pair is needed. U+1F600 less 0x10000 is 0xF600; its
        // upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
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
    // Only a starting size: a single unit can take three bytes, so the string may still grow.
    out.reserve(length);
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) {
        char32_t cp = text[i];
        // A high surrogate counts as paired only if a low one follows within length; a high one in
        // the last unit falls to the replacement below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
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
    return out;
}

} // namespace Util
