// Which texts the platform lays out (bidirectional order, shaping) rather
// than drawing one glyph a character, left to right.

#include "platform/TextLayout.h"

#include "kvtext/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One character that needs layout is enough for the whole text: "ThaiInLatin" has a single Thai
// letter between Latin ones, and "DirectionMark" only U+200F, which steers the order of its
// neighbours. The first three cases guard the other side, that text outside ASCII is not laid out
// merely for that.
TEST(TextLayoutNeed, ScriptsWhoseLettersJoinCombineOrRunRightToLeft) {
    struct Case {
        const char* name;
        std::u32string text;
        bool laidOut;
    } const cases[] = {
        {"Latin", U"Monitor 20.0 %", false},
        {"Cyrillic", U"\u041C\u043E\u043D\u0438\u0442\u043E\u0440", false},
        {"Chinese", U"\u4E2D\u6587", false},
        {"Hebrew", U"\u05D0\u05D1", true},
        {"Arabic", U"\u0633\u0644\u0627\u0645", true},
        {"Devanagari", U"\u0915\u094D\u0937", true},
        // Vowels and tone marks stack on the consonants.
        {"Thai", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", true},
        {"Lao", U"\u0EAA\u0EB0\u0E9A\u0EB2\u0E8D\u0E94\u0EB5", true},
        {"ThaiInLatin", U"x \u0E01 y", true},
        {"Khmer", U"\u1780\u17D2\u179A", true},
        {"ConjoiningHangul", U"\u1100\u1161\u11A8", true},
        {"Javanese", U"\uA98F\uA9C0", true},
        {"Balinese", U"\u1B13\u1B44", true},
        {"Brahmi", U"\U00011013\U00011046", true},
        {"DirectionMark", U"a\u200Fb", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::needsTextLayout(std::u32string_view(c.text)), c.laidOut) << c.name;
        // The same characters go through the UTF-8 overload, U+05D0 as the bytes D7 90 for
        // example, so the two overloads cannot drift apart.
        std::string utf8;
        for (const char32_t code : c.text)
            Util::appendUtf8(utf8, code);
        EXPECT_EQ(Platform::needsTextLayout(std::string_view(utf8)), c.laidOut) << c.name << " in UTF-8";
    }
}

} // namespace
