// The system's one UTF-8 codec (kvtext), which the platform layer uses.
#include "kvtext/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each entry is checked by three functions that must agree. An entry holds at most one sequence,
// so the text as a whole is well formed exactly when the length found at its start equals its
// size: "\xC3" has size 1 and length 0 and must be refused by the other two as well.
TEST(Utf8, TellsWellFormedSequencesFromEveryKindOfIllFormedOne) {
    const struct {
        std::string bytes;
        std::size_t length; // of the sequence at the start; 0: ill-formed
    } cases[] = {
        {"A", 1},
        {"\xC3\xA9", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9F\x8E\xB5", 4},
        {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
        {"\x80", 0},              // a continuation byte alone
        {"\xC3", 0},              // cut short
        {"\xC0\xAF", 0},          // overlong
        {"\xE0\x80\xAF", 0},      // overlong
        {"\xF0\x80\x80\xAF", 0},  // overlong
        {"\xED\xA0\x80", 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xF5\x80\x80\x80", 0},  // no such lead byte
        {"\xE2\x28\xA1", 0},      // a second byte that does not continue
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(Util::utf8SequenceLength(bytes, c.bytes.size()), c.length);
        EXPECT_EQ(Util::isWellFormedUtf8(c.bytes), c.length == c.bytes.size());
        EXPECT_EQ(Util::decodeUtf8(c.bytes).has_value(), c.length == c.bytes.size());
    }
    EXPECT_EQ(Util::decodeUtf8("a\xC3\xA9\xF0\x9F\x8E\xB5"), std::u32string(U"a\u00E9\U0001F3B5"));
    // The length of 3 is given because the literal would otherwise end at its NUL. Decoding keeps
    // the NUL as a character, while utf8ToUtf16 below stops at one.
    EXPECT_EQ(Util::decodeUtf8(std::string("a\0b", 3)), std::u32string(U"a\0b", 3));
}

// Nothing is put in the place of a byte that is left out: C0 AF x gives just x.
TEST(Utf8, DecodesWhatIsWellFormedAndLeavesOutEveryOtherByte) {
    const struct {
        const char* name;
        std::string text;
        std::u32string expected;
    } cases[] = {
        {"all well formed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", U"a\u00E9\u20AC\U0001F3B5"},
        {"a stray continuation byte", "a\x80" "b", U"ab"},
        {"a truncated sequence at the end", "ab\xE2\x82", U"ab"},
        {"an overlong form", "\xC0\xAFx", U"x"},
        {"a surrogate", "\xED\xA0\x80y", U"y"},
        {"nothing", "", U""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Util::decodeUtf8SkippingMalformed(c.text), c.expected) << c.name;
}

TEST(Utf8, ConvertsToAndFromUtf16ReplacingWhatIsIllFormed) {
    // The text has 1 + 2 + 4 = 7 bytes and the 8 takes in the literal's terminator, where the
    // conversion stops. The last character becomes the pair D83C DFB5.
    EXPECT_EQ(Util::utf8ToUtf16("a\xC3\xA9\xF0\x9F\x8E\xB5", 8), std::u16string(u"a\u00E9\U0001F3B5"));
    // Each byte that cannot be used gives a U+FFFD of its own, so the three bytes of the encoded
    // surrogate give three.
    EXPECT_EQ(Util::utf8ToUtf16("a\x80z\xED\xA0\x80", 6), std::u16string(u"a\uFFFDz\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(Util::utf8ToUtf16("ab\0cd", 5), std::u16string(u"ab")) << "stops at the first NUL";
    EXPECT_EQ(Util::utf8ToUtf16(nullptr, 3), std::u16string());

    const std::u16string units = u"a\u00E9\U0001F3B5";
    EXPECT_EQ(Util::utf16ToUtf8(units.data(), units.size()), "a\xC3\xA9\xF0\x9F\x8E\xB5");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
    // D800 is followed by no low half and DC00 has no high half before it. Each becomes one
    // U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(Util::utf16ToUtf8(lone, 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");

    std::string out;
    Util::appendUtf8(out, 0x10FFFF);
    // One past the last code point: U+FFFD is appended, and the call neither fails nor appends
    // nothing.
    Util::appendUtf8(out, 0x110000);
    EXPECT_EQ(out, "\xF4\x8F\xBF\xBF\xEF\xBF\xBD");
}

// The cut moves back to the start of a character that does not fit: the three-byte character after
// "a" ends at 4, so limits of 2 and 3 both cut at 1. The size of the text is not passed to the
// function, so each limit in the table stays within its text.
TEST(Utf8, CutsBeforeACharacterThatWouldReachPastTheLimit) {
    const struct {
        std::string text;
        std::size_t limit;
        std::size_t cut;
    } cases[] = {
        {"abcdef", 4, 4},
        {"ab\xC3\xA9", 3, 2},
        {"ab\xC3\xA9", 4, 4},
        {"a\xE2\x82\xAC", 2, 1},
        {"a\xE2\x82\xAC", 3, 1},
        {"a\xF0\x9F\x8E\xB5", 4, 1},
        {"a\xF0\x9F\x8E\xB5", 5, 5},
        {"\x80\x80\x80\x80\x80", 4, 4}, // no lead byte in reach: cut where asked
    };
    for (const auto& c : cases)
        EXPECT_EQ(Util::utf8CutPosition(c.text.data(), c.limit), c.cut) << testing::PrintToString(c.text);
}

} // namespace
