/*
 * Pins down String, a byte string that keeps a null flag beside its contents. The tests go from
 * that flag and comparison through cutting, editing and splitting to filling placeholders, writing
 * and reading numbers, converting to and from UTF-16, and hashing. Lengths and positions count
 * bytes, not characters. Number tests depend on a shared decimal separator, which SeparatorGuard
 * sets and puts back, and one test also switches the numeric locale of the C runtime.
 */
#include "kvbase/util/String.h"

#include "kvbase/util/ScopeExit.h"
#include "kvtext/Utf8.h"
#include "support/CompiledLocale.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

// Contents are compared as std::string because that counts every byte, while the equality of
// String stops at the first NUL and ignores the null flag.
std::string bytes(const String& s) {
    return s.toStdString();
}

// Restores the decimal separator a test changed.
class SeparatorGuard {
public:
    // The old separator is saved in the initialiser list, before the body replaces it.
    explicit SeparatorGuard(const String& separator)
        : m_saved(String::decimalSeparator()) {
        String::setDecimalSeparatorForTesting(separator);
    }
    ~SeparatorGuard() { String::setDecimalSeparatorForTesting(m_saved); }

private:
    String m_saved;
};

TEST(StringNull, NullAndEmptyAreDistinctButEqual) {
    const String fromNull(static_cast<const char*>(nullptr));
    const String empty("");
    EXPECT_TRUE(String().isNull());
    EXPECT_TRUE(fromNull.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(fromNull.isEmpty());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(fromNull, empty);
    // c_str() gives a usable pointer even for a null string, whereas constData() returns null for
    // an empty string that is not null.
    EXPECT_NE(fromNull.c_str(), nullptr);
    EXPECT_EQ(empty.constData(), nullptr);
    EXPECT_FALSE(String("a") == static_cast<const char*>(nullptr));
}

TEST(StringNull, FlagFollowsEditing) {
    String s;
    s += String("");
    EXPECT_TRUE(s.isNull()) << "appending an empty text keeps the flag";
    s += String("x");
    EXPECT_FALSE(s.isNull());

    // A start at the very end, 3 of 3 bytes, gives null. A start inside the text with a count of 0
    // gives an empty string that is not null.
    EXPECT_TRUE(String("abc").mid(3).isNull());
    EXPECT_FALSE(String("abc").mid(1, 0u).isNull());
    EXPECT_TRUE(String().toLower().isNull());
    EXPECT_FALSE(String("").toLower().isNull());
    EXPECT_TRUE(String().trimmed().isNull());
    // Taking every byte out leaves a null string. An empty search text, on the next line, matches
    // nothing, so the text stays as it was.
    EXPECT_TRUE(String("aaa").replace(String("a"), String("")).isNull());
    EXPECT_EQ(bytes(String("abc").replace(String(""), String("x"))), "abc");
    EXPECT_TRUE(String::join(String(""), {String(""), String()}).isNull());
    EXPECT_FALSE(String::join(String(","), {String(""), String()}).isNull()) << "the separator counts";

    String grown;
    // Makes index 2 valid, so the length becomes 3; the bytes added are NULs.
    grown.growToIndex(2);
    EXPECT_FALSE(grown.isNull());
    EXPECT_EQ(grown.length(), 3u);
}

TEST(StringCompare, OrderingCountsAllBytesEqualityStopsAtNul) {
    String withNul("ab");
    withNul.growToIndex(2); // "ab\0"
    // Equality stops at the NUL and sees "ab" on both sides, while the ordering below sees three
    // bytes against two. For texts with a NUL, == and < therefore disagree, which matters for
    // ordered containers.
    EXPECT_EQ(withNul, String("ab"));
    EXPECT_TRUE(String("ab") < withNul);
    EXPECT_FALSE(withNul < String("ab"));
    // As a signed char 0xC3 would be negative and sort before 'a'. Unsigned, it is 195 against 97.
    EXPECT_TRUE(String("a") < String("\xC3\xA9")) << "bytes compare unsigned";
    EXPECT_TRUE(String("abc") <= String("abd"));
    EXPECT_TRUE(String("abc") <= String("abc"));
}

TEST(StringSubstrings, ClampAndSearch) {
    EXPECT_EQ(bytes(String("abc").left(10)), "abc");
    EXPECT_EQ(bytes(String("abc").right(2)), "bc");
    EXPECT_EQ(bytes(String("abcdef").mid(2, 3u)), "cde");
    EXPECT_EQ(bytes(String("abcdef").mid(4, 10u)), "ef");
    // Section n is the piece between separator n and the next one, counted from 0. In "a:b" no
    // second colon closes the piece, so the result is null and not "b".
    EXPECT_EQ(bytes(String("a:b:c").section(':', 0)), "b");
    EXPECT_TRUE(String("a:b").section(':', 0).isNull());
    EXPECT_TRUE(String("abc").section(':', 5).isNull());

    EXPECT_EQ(String("abcb").lastIndexOf('b').value, 3u);
    // The search runs backwards from the given index: from 2 in "abcb" the nearest 'b' is at 1. A
    // start of 4 equals the length and is refused, not clamped.
    EXPECT_EQ(String("abcb").lastIndexOf('b', 2u).value, 1u);
    EXPECT_FALSE(String("abcb").lastIndexOf('b', 4u).valid);
    EXPECT_FALSE(String("").lastIndexOf('b').valid);
    // The last argument turns case sensitivity off; it is on by default, as the next line shows.
    EXPECT_EQ(String("abc").indexOf('B', 0, false).value, 1u);
    EXPECT_FALSE(String("abc").indexOf('B').valid);
    EXPECT_FALSE(String("abc").indexOf('a', 3).valid);
    EXPECT_EQ(String("xxHello").indexOf("hello", 1, false).value, 2u);
    EXPECT_FALSE(String("xxHello").indexOf("hello").valid);

    EXPECT_TRUE(String("Hello").startsWith(String("he"), false));
    EXPECT_FALSE(String("Hello").startsWith(String("he")));
    EXPECT_TRUE(String("Hello").endsWith(String("LO"), false));
    EXPECT_TRUE(String("x").startsWith(String("")));
    EXPECT_FALSE(String("x").endsWith(String("xx")));
}

TEST(StringCase, StopsAtNul) {
    String s("AbC");
    s.growToIndex(4);
    s = s.replace('\0', '\0'); // cut at the NUL
    EXPECT_EQ(bytes(String("AbC").toLower()), "abc");
    EXPECT_EQ(bytes(String("AbC").toUpper()), "ABC");
    String inner("AB");
    inner.growToIndex(3);
    // "AB" with two NULs after it comes back as two bytes, since case conversion reads up to the
    // first NUL. If the NUL comes first, nothing is left and the result is null.
    EXPECT_EQ(inner.toLower().length(), 2u);
    String leadingNul;
    leadingNul.growToIndex(1);
    EXPECT_TRUE(leadingNul.toLower().isNull());
    EXPECT_TRUE(leadingNul.toUpper().isNull());
}

TEST(StringEdit, InsertRemoveTruncate) {
    String s("ac");
    s.insert(1, String("b"));
    EXPECT_EQ(bytes(s), "abc");
    // A position beyond the end is brought back to the end, so the text is appended.
    s.insert(99, String("d"));
    EXPECT_EQ(bytes(s), "abcd");

    String r("abc");
    r.remove(1, 1u);
    EXPECT_EQ(bytes(r), "ac");
    String r2("abc");
    r2.remove(1);
    EXPECT_EQ(bytes(r2), "a");
    String r3("abc");
    // 1 + 0xFFFFFFFF wraps round to 0 in 32 bits, so the count has to be held against the bytes
    // that remain, not added to the position.
    r3.remove(1, 0xFFFFFFFFu); // no overflow of position + count
    EXPECT_EQ(bytes(r3), "a");

    String e("\xC3\xA9");
    // The letter is C3 A9, and cutting after one byte leaves a lead byte without its second. The
    // length asked for is kept and that byte becomes NUL, so no broken UTF-8 stays behind.
    e.truncate(1);
    ASSERT_EQ(e.length(), 1u);
    EXPECT_EQ(e.toStdString()[0], '\0') << "an incomplete sequence is blanked";
    String abc("abc");
    abc.truncate(5);
    EXPECT_EQ(bytes(abc), "abc");
}

TEST(StringWhiteSpace, TrimAndSimplify) {
    EXPECT_EQ(bytes(String("  a \t b  ").simplified()), "a b");
    EXPECT_EQ(bytes(String(" \t\n ").trimmed()), "");
    EXPECT_FALSE(String(" \t\n ").trimmed().isNull());
    // None of these A0 bytes follows a lead byte, so they count as spaces of their own. The inner
    // one stays, as trimming works on the ends only.
    EXPECT_EQ(bytes(String("\xA0x\xA0y\xA0").trimmed()), "x\xA0y") << "lone 0xA0 bytes are white space";
    EXPECT_EQ(bytes(String("\xC2\xA0x\xC2\xA0").trimmed()), "x") << "U+00A0 trims as one unit";
}

TEST(StringWhiteSpace, NeverSplitsACharacter) {
    // 'à' is C3 A0: its second byte is not white space.
    EXPECT_EQ(bytes(String("voil\xC3\xA0").simplified()), "voil\xC3\xA0");
    EXPECT_EQ(bytes(String(" voil\xC3\xA0 ").trimmed()), "voil\xC3\xA0");
    // The A0 that ends the first letter touches the run of spaces and must not be swallowed when
    // the run shrinks to one space.
    EXPECT_EQ(bytes(String("\xC3\xA0  \xC3\xA0").simplified()), "\xC3\xA0 \xC3\xA0");
}

TEST(StringSplit, PartsAndTrailingSeparator) {
    // The text between the two commas is empty but not null, while the part after the last comma
    // is null. A caller can thus tell an empty field from a trailing separator.
    const std::vector<String> parts = String("a,,b,").split(',');
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(bytes(parts[0]), "a");
    EXPECT_EQ(bytes(parts[1]), "");
    EXPECT_FALSE(parts[1].isNull());
    EXPECT_EQ(bytes(parts[2]), "b");
    EXPECT_TRUE(parts[3].isNull());

    // The two forms differ on empty text: the returning one gives no parts, while the filling one
    // replaces the old contents with a single empty part.
    EXPECT_TRUE(String("").split(',').empty());
    std::vector<String> filled{String("stale")};
    String("").split(',', filled);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_TRUE(filled[0].isEmpty());

    EXPECT_EQ(bytes(String::join(String("-"), {String("a"), String(""), String("b")})), "a--b");
}

struct ArgCase {
    const char* templ;
    const char* argument;
    const char* expected;
};

class StringArgTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(StringArgTest, FillsLowestPlaceholder) {
    const ArgCase& c = GetParam();
    EXPECT_EQ(bytes(String(c.templ).arg(c.argument)), c.expected);
}

// arg() fills one placeholder, the lowest number and the leftmost of equals: %0 in "%3 %0 %3" and
// the first %1 in "%1%1". Only one digit is read, so "%12" is %1 followed by a 2, and a percent
// sign without a digit is plain text. Without a placeholder the argument is appended, and a null
// argument counts as empty.
INSTANTIATE_TEST_SUITE_P(Cases, StringArgTest,
                         ::testing::Values(ArgCase{"100%", "x", "100%x"}, ArgCase{"%1%1", "z", "z%1"},
                                           ArgCase{"%3 %0 %3", "a", "%3 a %3"},
                                           ArgCase{"no place", "!", "no place!"}, ArgCase{"%12", "x", "x2"},
                                           ArgCase{"", "x", "x"}, ArgCase{"a%1b", nullptr, "ab"}));

TEST(StringArg, ChainFillsInNumberOrder) {
    // The first call fills %1 although it stands second, leaving "%2 of 3" for the second call.
    EXPECT_EQ(bytes(String("%2 of %1").arg("3").arg("10")), "10 of 3");
}

// args() fills every placeholder in one pass: for arguments without a
// placeholder of their own it gives what the chain of arg() calls gives.
struct ArgsCase {
    const char* templ;
    std::vector<String> arguments;
    const char* expected;
};

TEST(StringArgs, MatchesTheChainForPlainArguments) {
    // Arguments go to the placeholders by number and then from left to right: in "%3 %0 %3" the
    // first goes to %0 and the others to the two %3. Gaps in the numbers do not matter, spare
    // arguments are appended in order, and spare placeholders stay in the text.
    const ArgsCase cases[] = {
        {"%2 of %1", {"3", "10"}, "10 of 3"},
        {"%1%1", {"z"}, "z%1"},
        {"%1%1", {"z", "y"}, "zy"},
        {"%3 %0 %3", {"a", "b", "c"}, "b a c"},
        {"%5 gap %9", {"a", "b"}, "a gap b"},
        {"no place", {"!", "?"}, "no place!?"},
        {"one %1", {"a", "b"}, "one ab"},
        {"%1 and %2", {"a"}, "a and %2"},
        {"100%", {"x"}, "100%x"},
        {"%12", {"x"}, "x2"},
        {"%%1", {"x"}, "%x"},
        {"", {"x"}, "x"},
        {"\tSetAlpha( \"%1\", %2 );", {"Shade", "128"}, "\tSetAlpha( \"Shade\", 128 );"},
    };
    for (const ArgsCase& c : cases) {
        String chained(c.templ);
        for (const String& argument : c.arguments)
            chained = chained.arg(argument);
        EXPECT_EQ(bytes(String(c.templ).args(std::vector<String>(c.arguments))), c.expected) << c.templ;
        EXPECT_EQ(bytes(chained), c.expected) << c.templ;
    }
}

TEST(StringArgs, PlaceholdersInsideArgumentsStayAsTheyAre) {
    // Text that was filled in is not searched again. In "%15" the %1 becomes "50%", the 5 of the
    // template stays, and "x" finds no placeholder and goes to the end, giving "50%5x".
    const ArgsCase cases[] = {
        {"\"%1\" is not a console command.", {"%2"}, "\"%2\" is not a console command."},
        {"%1 = %2", {"Color.%2", "#112233"}, "Color.%2 = #112233"},
        {"%1/%2", {"/tmp/%1", "a%1b"}, "/tmp/%1/a%1b"},
        // An argument ending in "%" next to a digit of the template makes no
        // new placeholder either.
        {"%15", {"50%", "x"}, "50%5x"},
        {"%2%1", {"9", "%"}, "%9"},
    };
    for (const ArgsCase& c : cases)
        EXPECT_EQ(bytes(String(c.templ).args(std::vector<String>(c.arguments))), c.expected) << c.templ;
    // The chain would have substituted again.
    EXPECT_EQ(bytes(String("%1 = %2").arg("Color.%2").arg("#112233")), "Color.#112233 = %2");
}

TEST(StringArgs, WithoutArgumentsTheTextIsUnchanged) {
    EXPECT_EQ(bytes(String("keep %1 as it is").args({})), "keep %1 as it is");
    // The null flag survives only while nothing is filled in; one argument makes the result
    // non-null.
    EXPECT_TRUE(String().args({}).isNull());
    EXPECT_FALSE(String().args({"x"}).isNull());
    EXPECT_EQ(bytes(String("%1, %2").args({String::number(-3), String("b")})), "-3, b");
}

TEST(StringArg, IntegerWidthsAndBases) {
    // For an int, arg() writes a negative number in base 16 as its 32-bit pattern, while a short
    // and number() keep the minus sign. Swapping arg() for number() would change the text.
    EXPECT_EQ(bytes(String("%1").arg(-1, 16)), "FFFFFFFF");
    EXPECT_EQ(bytes(String("%1").arg(static_cast<short>(-1), 16)), "-1");
    EXPECT_EQ(bytes(String::number(-1, 16)), "-1");
    EXPECT_EQ(bytes(String("%1").arg(-1L, 16)), "FFFFFFFF") << "long values that fit 32 bits as before";
    // Needs more than 32 bits; cut down to them it would read 705032704.
    EXPECT_EQ(bytes(String("%1").arg(5000000000L)), "5000000000");
    EXPECT_EQ(bytes(String("%1").arg(4294967295u)), "4294967295");
    EXPECT_EQ(bytes(String("%1").arg(static_cast<unsigned short>(65535), 10)), "65535");
}

struct NumberCase {
    long long value;
    // Picks the long long or the int overload. They differ for negative numbers in base 16: the
    // first writes the bit pattern, the second a minus sign and the digits.
    bool is64;
    unsigned int base;
    // Counts digits without the sign, so -5 with 3 gives "-005". It only pads: sixteen digits stay
    // sixteen with a minimum of 4.
    checked_value<unsigned int> minDigits;
    const char* expected;
};

TEST(StringNumber, IntegerTable) {
    // Bases 1 and 37 fall back to decimal, and so does base 8 for a 64-bit value, where 64 stays
    // "64" and does not become "100". The smallest int and long long have no positive counterpart
    // in their own type, so their digits cannot come from a plain negation.
    const NumberCase cases[] = {
        {-5, false, 10, 3u, "-005"},
        {255, false, 16, {}, "FF"},
        {255, false, 1, {}, "255"},
        {255, false, 37, {}, "255"},
        {0, false, 10, {}, "0"},
        {35, false, 36, {}, "Z"},
        {std::numeric_limits<int>::min(), false, 10, {}, "-2147483648"},
        {std::numeric_limits<int>::min(), false, 10, 12u, "-002147483648"},
        {-1, true, 16, {}, "FFFFFFFFFFFFFFFF"},
        {-1, true, 16, 4u, "FFFFFFFFFFFFFFFF"},
        {-42, true, 10, 5u, "-00042"},
        {64, true, 8, {}, "64"},
        {std::numeric_limits<long long>::min(), true, 10, {}, "-9223372036854775808"},
    };
    for (const NumberCase& c : cases) {
        const String s = c.is64 ? String::number(c.value, c.base, c.minDigits)
                                : String::number(static_cast<int>(c.value), c.base, c.minDigits);
        EXPECT_EQ(bytes(s), c.expected) << c.value << " base " << c.base;
        EXPECT_FALSE(s.isNull());
    }
}

TEST(StringNumber, FloatingPoint) {
    // Fixes the separator, so the expected texts do not depend on the settings of the machine.
    SeparatorGuard guard(".");
    EXPECT_EQ(bytes(String::number(1.5)), "1.500000");
    EXPECT_EQ(bytes(String::number(1.5, 2)), "1.50");
    EXPECT_EQ(bytes(String::number(1.5, 2, 'x')), "1.50") << "unknown letters format as f";
    EXPECT_EQ(bytes(String::number(1234.5, 2, 'e')), "1.23e+03");
    // A negative precision gives the default of six decimals, as it does in printf.
    EXPECT_EQ(bytes(String::number(0.25f, -1)), "0.250000");
    const String wide = String::number(1.0, 150);
    // One digit, the separator and 99 decimals make 101 bytes, although 150 decimals were asked
    // for.
    EXPECT_EQ(wide.length(), 2u + 99u) << "precision is limited to 99";
}

TEST(StringNumber, CommaSeparator) {
    SeparatorGuard guard(",");
    EXPECT_EQ(bytes(String::number(1.5)), "1,500000");
    EXPECT_EQ(bytes(String::number(1234.5, 2, 'e')), "1,23e+03");
    // Parsing accepts both separators whatever the user's setting.
    EXPECT_DOUBLE_EQ(String("1,5").toDouble().value, 1.5);
    EXPECT_DOUBLE_EQ(String("1.5").toDouble().value, 1.5);
}

// Pashto's and Persian's decimal separator, U+066B, is two bytes in UTF-8:
// numbers show it whole, and what shows reads back as the same number.
TEST(StringNumber, ASeparatorOfTwoBytesIsWrittenWholeAndReadBack) {
    SeparatorGuard guard("\u066B");
    EXPECT_EQ(bytes(String::number(20.0, 1)), "20\u066B0");
    EXPECT_EQ(bytes(String::number(1234.5, 2, 'e')), "1\u066B23e+03");
    // Each value has an exact binary form and at most three decimals, so the text written with
    // three decimals reads back as exactly the same double.
    for (const double value : {20.0, 255.0, -0.25, 100.0, 0.125}) {
        const String shown = String::number(value, 3);
        EXPECT_TRUE(Util::isWellFormedUtf8(bytes(shown))) << bytes(shown);
        EXPECT_EQ(shown.toDouble(), checked_value<double>(value)) << bytes(shown);
    }
    EXPECT_DOUBLE_EQ(String("20.5").toDouble().value, 20.5);
    EXPECT_DOUBLE_EQ(String("20,5").toDouble().value, 20.5);
    EXPECT_FALSE(String("20\xD9"
                        "5")
                     .toDouble()
                     .valid)
        << "the separator's first byte alone is no separator";
}

// A host that set the C runtime's numeric locale to Pashto's: its decimal
// point, the parser's, is the two bytes of U+066B. Every separator reads,
// the full-width stop too.
TEST(StringParse, ACRuntimeDecimalPointOfTwoBytes) {
    const TestSupport::CompiledLocale pashto("ps_AF");
    ASSERT_TRUE(pashto) << "localedef could not make " << pashto.name();
    // Must come before setlocale(), since glibc looks in LOCPATH for the compiled locale.
    const ScopedEnvironment path("LOCPATH", pashto.folder().c_str());
    // The name is copied into a string because a later setlocale() call may overwrite the buffer
    // the returned pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, pashto.name().c_str()), nullptr);
    // Declared after the environment change, so the old locale is put back before LOCPATH is. It
    // also runs when an ASSERT below leaves the test early.
    const Util::ScopeExit restore([&previous] { std::setlocale(LC_NUMERIC, previous.c_str()); });
    ASSERT_STREQ(std::localeconv()->decimal_point, "\u066B");
    const SeparatorGuard guard(".");
    // The last text is 20.5 written with full-width digits and a full-width stop.
    for (const char* text : {"20\u066B5", "20.5", "20,5", " 20.5 ", "\uFF12\uFF10\uFF0E\uFF15"})
        EXPECT_EQ(String(text).toDouble(), checked_value<double>(20.5)) << text;
}

struct IntParseCase {
    const char* text;
    unsigned int base;
    bool valid;
    int value;
};

TEST(StringParse, ToIntTable) {
    // White space may stand around a number but not between the sign and the digits. Empty or
    // blank text counts as a valid 0, which toUInt() refuses. A failure gives 0, not the part read
    // so far. 2147483648 is one more than the largest int, while the same number with a minus is
    // the smallest int and is accepted.
    const IntParseCase cases[] = {
        {" -42 ", 10, true, -42},
        {"- 42", 10, false, 0},
        {"+", 10, false, 0},
        {"12abc", 10, false, 0},
        {"", 10, true, 0},
        {"   ", 10, true, 0},
        {"2147483648", 10, false, 0},
        {"-2147483648", 10, true, std::numeric_limits<int>::min()},
        {"ff", 16, true, 255},
        {"FF", 16, true, 255},
        {"0x10", 16, false, 0},
        {"99999999999", 10, false, 0},
        {"\xEF\xBC\x91\xEF\xBC\x92", 10, true, 12}, // full-width 1 2
        {"\xE2\x88\x92"
         "7",
         10, true, -7}, // U+2212 minus sign
    };
    for (const IntParseCase& c : cases) {
        const checked_value<int> r = String(c.text).toInt(c.base);
        EXPECT_EQ(r.valid, c.valid) << "'" << c.text << "'";
        EXPECT_EQ(r.value, c.value) << "'" << c.text << "'";
    }
}

TEST(StringParse, ToUIntBounds) {
    EXPECT_EQ(String("4294967295").toUInt().value, 4294967295u);
    EXPECT_TRUE(String("4294967295").toUInt().valid);
    EXPECT_FALSE(String("4294967296").toUInt().valid);
    // A minus sign is refused here and does not wrap round to 4294967295.
    EXPECT_FALSE(String("-1").toUInt().valid);
    EXPECT_FALSE(String("").toUInt().valid);
    EXPECT_FALSE(String("  ").toUInt().valid);
    EXPECT_TRUE(String("+7").toUInt().valid);
}

TEST(StringParse, ToDouble) {
    SeparatorGuard guard(".");
    EXPECT_FALSE(String("").toDouble().valid);
    // Blanks alone are a valid number while an empty text is not, a distinction that neither
    // toInt() nor toUInt() makes.
    EXPECT_TRUE(String("   ").toDouble().valid);
    EXPECT_DOUBLE_EQ(String(" 1.5 ").toDouble().value, 1.5);
    EXPECT_DOUBLE_EQ(String("1,5").toDouble().value, 1.5);
    // The comma is read as a decimal separator, not as a thousands mark, so the stop after it is
    // one separator too many.
    EXPECT_FALSE(String("1,000.5").toDouble().valid);
    EXPECT_FALSE(String("1.5x").toDouble().valid);

    const checked_value<float> nan = String("nan").toFloat();
    EXPECT_TRUE(nan.valid);
    EXPECT_TRUE(std::isnan(nan.value));
    // Turns a NaN that toFloat() accepts into a failed result with the value 0.
    EXPECT_FALSE(String("nan").toFloatNotNaN().valid);
    EXPECT_EQ(String("nan").toFloatNotNaN().value, 0.0f);
    // 1e300 fits a double but not a float. The result becomes infinity and still counts as valid,
    // so callers that need a finite number must check for it.
    const checked_value<float> huge = String("1e300").toFloat();
    EXPECT_TRUE(huge.valid);
    EXPECT_TRUE(std::isinf(huge.value));
}

TEST(StringWide, RoundTripAndRepair) {
    const String text("a\xC3\xA9\xF0\x9F\x8E\xB5z"); // a é 🎵 z
    const auto wide = text.toWide();
    // Eight UTF-8 bytes become five UTF-16 units: the note lies beyond U+FFFF and takes a
    // surrogate pair, of which 0xD83C is the first half.
    EXPECT_EQ(String::wideLength(wide.get()), 5u);
    EXPECT_EQ(wide[1], u'\u00E9');
    EXPECT_EQ(wide[2], 0xD83C);
    EXPECT_EQ(String(wide.get(), String::Encoding_UTF8), text);

    EXPECT_EQ(String().toWide()[0], 0);
    EXPECT_EQ(String::wideLength(nullptr), 0u);
    EXPECT_TRUE(String(static_cast<const char16_t*>(nullptr), String::Encoding_UTF8).isNull());
    EXPECT_FALSE(String(u"", String::Encoding_UTF8).isNull());

    // The FF byte becomes one replacement character at index 1, and y keeps its place at index 2.
    // C0 AF would be a slash in two bytes, a form UTF-8 forbids, so index 3 holds a replacement as
    // well.
    const auto bad = String("x\xFFy\xC0\xAF").toWide();
    EXPECT_EQ(bad[1], 0xFFFD);
    EXPECT_EQ(bad[3], 0xFFFD) << "overlong forms are refused";
    const char16_t lone[] = {0xD800, u'a', 0};
    // A high surrogate without its partner is replaced, and the letter after it is kept. The
    // literal is split because the escape \xBD would otherwise take in the "a" as another hex
    // digit.
    EXPECT_EQ(bytes(String(lone, String::Encoding_UTF8)), "\xEF\xBF\xBD"
                                                          "a");
}

TEST(StringWide, ShiftJis) {
    // The second byte, 0x41, would be 'A' on its own. It has to be read together with its lead
    // byte, so a single unit comes out and the terminator follows at index 1.
    const String katakana("\x83\x41"); // 'ア' in code page 932
    const auto wide = katakana.toWide(String::Encoding_CP932);
    EXPECT_EQ(wide[0], 0x30A2);
    EXPECT_EQ(wide[1], 0);
}

TEST(StringHash, Fnv1a64) {
    // The hash of no bytes is the FNV-1a offset basis itself. For "a" the basis is XORed with 0x61
    // and multiplied by the 64-bit FNV prime; FNV-1 multiplies first and would give another value.
    EXPECT_EQ(std::hash<String>{}(String("")), 0xcbf29ce484222325ull);
    EXPECT_EQ(std::hash<String>{}(String("a")), 0xaf63dc4c8601ec8cull);
    std::unordered_map<String, int> map;
    map[String("key")] = 1;
    EXPECT_EQ(map.count(String("key")), 1u);
}

} // namespace
