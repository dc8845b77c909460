/*
 * Checks the text forms of the types that registerStandardTypes adds: which texts are read, what
 * they mean and how values are written back. The fixture gives each test its own registry and a
 * typed read helper. A table of texts runs once under each of two decimal separators, reading,
 * writing and reading again, while separate tests look at the values themselves. The float tests
 * show that text written under one separator keeps its exact value and can be read under another,
 * which layouts need if they are to move between locales.
 */
#include "params/PropertySerialization.h"
#include "params/UI/Point.h"
#include "params/UI/Rect.h"
#include "params/UI/Size.h"
#include "params/value_range.h"

#include "DecimalSeparatorScope.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <tuple>

namespace {

using Util::PropertySerialization;

class StandardTypes : public ::testing::Test {
protected:
    StandardTypes() { registry.registerStandardTypes(); }

    // Wraps the untyped result so that a test can compare it directly. The result is invalid both
    // when the text did not parse and when it gave another C++ type than T.
    template <typename T>
    checked_value<T> read(const char* typeName, const String& text) const {
        const boost::any value = registry.deserializeValue(typeName, text);
        // The pointer form of any_cast gives null for an empty any or a different type, where the
        // value form would throw.
        const T* held = boost::any_cast<T>(&value);
        if (!held)
            return {};
        return *held;
    }

    PropertySerialization registry;
};

// The two names expected to be absent have to be registered separately, by whoever needs them.
TEST_F(StandardTypes, EveryCanvasTypeIsRegisteredButNotTheWindowEnumerations) {
    for (const char* name : {"Int", "UInt", "Point", "Size", "Rect", "Checked Rect", "String", "KeyPath",
                             "Image", "Float", "Checked UInt", "Checked Point", "Checked Float", "Bool",
                             "Float Range", "UInt Range", "Color", "Checked Color", "CommandID"})
        EXPECT_TRUE(registry.isRegistered(name)) << name;
    EXPECT_FALSE(registry.isRegistered("Cursor"));
    EXPECT_FALSE(registry.isRegistered("FilePaths"));
    // Registering them again changes nothing.
    registry.registerStandardTypes();
    EXPECT_EQ(registry.serializeValue("UInt", boost::any(3u)).value, String("3"));
}

// Text in, and the text the value is written back as; null when the text
// must not read. Every case runs under both decimal separators.
struct TextCase {
    // Also becomes part of the test's name, with spaces replaced.
    const char* typeName;
    const char* text;
    // Null and "" differ: null means the text is refused, while "" is the proper result for an
    // empty String.
    const char* written;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.typeName << " \"" << c.text << '"';
}

// Some rows show less obvious rules. A lone Float takes either separator, but in a range the comma
// divides the numbers, so "0,5, 1,5" has four parts and is refused. Range ends given in reverse
// are swapped. The Rect starting at 2147483647 with extent 2 would end past the largest int.
// Colours are read in pairs of characters, so "+F" counts as 15, and alpha needs a separating
// character: eight digits in a row are refused. The Checked types turn text they cannot parse into
// "invalid" instead of refusing it.
const TextCase kTextCases[] = {
    {"Int", "42", "42"},
    {"Int", " -7 ", "-7"},
    {"Int", "-2147483648", "-2147483648"},
    {"Int", "2147483648", nullptr},
    {"Int", "4 2", nullptr},
    {"Int", "0x2A", nullptr},
    {"UInt", " 42 ", "42"},
    {"UInt", "+42", "42"},
    {"UInt", "4294967295", "4294967295"},
    {"UInt", "4294967296", nullptr},
    {"UInt", "-1", nullptr},
    {"UInt", "4 2", nullptr},
    {"UInt", "0x2A", nullptr},
    {"Float", "0.5", "0.5"},
    {"Float", "0,5", "0.5"},
    {"Float", "-1.25", "-1.25"},
    {"Float", "0.1", "0.1"},
    {"Float", "1e-7", "1e-07"},
    {"Float", "3.5.1", nullptr},
    {"Float", "half", nullptr},
    {"Bool", "TRUE", "true"},
    {"Bool", "False", "false"},
    {"Bool", " true", nullptr},
    {"Bool", "1", nullptr},
    {"Point", "1,2", "1, 2"},
    {"Point", "1 , 2", "1, 2"},
    {"Point", "3, -4", "3, -4"},
    {"Point", "1,2,3", nullptr},
    {"Point", "1", nullptr},
    {"Point", "1, y", nullptr},
    {"Size", "640, 480", "640, 480"},
    {"Size", "640", nullptr},
    {"Rect", "10, 20, 30, 40", "10, 20, 30, 40"},
    {"Rect", "10,20,30,40", "10, 20, 30, 40"},
    {"Rect", "0, 0, 0, 0", "0, 0, 0, 0"},
    {"Rect", "10, 20, 30", nullptr},
    {"Rect", "2147483647, 0, 2, 1", nullptr},
    {"Checked Rect", "invalid", "invalid"},
    {"Checked Rect", "10, 5, 10, 10", "10, 5, 10, 10"},
    {"Checked Rect", "10, 5", "invalid"},
    {"Checked UInt", "invalid", "invalid"},
    {"Checked UInt", "abc", "invalid"},
    {"Checked UInt", "Invalid", "invalid"},
    {"Checked UInt", "7", "7"},
    {"Checked Point", "5,6", "5, 6"},
    {"Checked Point", "5", "invalid"},
    {"Checked Float", "0,25", "0.25"},
    {"Checked Float", "invalid", "invalid"},
    {"Float Range", "5, 1", "1, 5"},
    {"Float Range", "0.5,1.5", "0.5, 1.5"},
    {"Float Range", "-0.5, 2", "-0.5, 2"},
    {"Float Range", "0,5, 1,5", nullptr},
    {"Float Range", "1", nullptr},
    {"UInt Range", "100, 0", "0, 100"},
    {"UInt Range", "1, -2", nullptr},
    {"Color", "#ff8000", "FF8000"},
    {"Color", "  336699 ", "336699"},
    {"Color", "336699-80", "336699.80"},
    {"Color", "#336699.80", "336699.80"},
    {"Color", "+F+F+F", "0F0F0F"},
    {"Color", "ff800080", nullptr},
    {"Color", "33669", nullptr},
    {"Color", "#3366990", nullptr},
    {"Color", "GG3366", nullptr},
    {"Color", "##336699", nullptr},
    {"Checked Color", "invalid", "invalid"},
    {"Checked Color", "nonsense", "invalid"},
    {"Checked Color", "#336699", "336699"},
    {"String", "Any text, even 1,5", "Any text, even 1,5"},
    {"String", "", ""},
    {"KeyPath", "dsp.Monitor.Monitor State", "dsp.Monitor.Monitor State"},
    {"Image", "png/Knob.png", "png/Knob.png"},
    {"CommandID", "Undo", "Undo"},
};

// Joins the registry fixture with a parameter made of one table row and one decimal separator.
class StandardTextForms : public StandardTypes,
                          public ::testing::WithParamInterface<std::tuple<TextCase, const char*>> {};

TEST_P(StandardTextForms, ReadAndWriteBack) {
    const auto& [textCase, separator] = GetParam();
    // Stays in force until the test ends, so the reading, the writing and the second reading all
    // happen under this separator.
    const DecimalSeparatorScope scope(separator);
    const boost::any value = registry.deserializeValue(textCase.typeName, textCase.text);
    if (!textCase.written) {
        EXPECT_TRUE(value.empty());
        return;
    }
    ASSERT_FALSE(value.empty());
    const checked_value<String> written = registry.serializeValue(textCase.typeName, value);
    ASSERT_TRUE(written.valid);
    EXPECT_EQ(written.value.toStdString(), textCase.written);
    // What is written reads back to what writes the same text.
    EXPECT_EQ(
        registry
            .serializeValue(textCase.typeName, registry.deserializeValue(textCase.typeName, written.value))
            .value.toStdString(),
        textCase.written);
}

// Combine pairs every row with both separators, so each row added to the table makes two tests.
INSTANTIATE_TEST_SUITE_P(Cases, StandardTextForms,
                         ::testing::Combine(::testing::ValuesIn(kTextCases), ::testing::Values(".", ",")),
                         [](const ::testing::TestParamInfo<std::tuple<TextCase, const char*>>& info) {
                             // The index comes first because many rows share a type name, and test
                             // names must be unique. The first row under a point is called
                             // "0_Int_point".
                             std::string name = std::to_string(info.index) + "_";
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "Checked UInt" becomes "Checked_UInt". The cast is needed because
                             // isalnum is undefined for negative char values.
                             for (const char* c = std::get<0>(info.param).typeName; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             name += std::string(std::get<1>(info.param)) == "," ? "_comma" : "_point";
                             return name;
                         });

TEST_F(StandardTypes, ValuesHoldWhatTheTextSays) {
    // The text gives a start and an extent on each axis, while the Rect holds inclusive edges: 10
    // with extent 30 ends at 10 + 30 - 1 = 39, and 20 with extent 40 ends at 59.
    EXPECT_EQ(read<UI::Rect>("Rect", "10, 20, 30, 40"), checked_value<UI::Rect>(UI::Rect(10, 39, 20, 59)));
    // A zero extent is an empty rectangle, written back as zero.
    EXPECT_EQ(read<UI::Rect>("Rect", "0, 0, 0, 0"), checked_value<UI::Rect>(UI::Rect()));
    EXPECT_EQ(registry.serializeValue("Rect", boost::any(UI::Rect())).value, String("0, 0, 0, 0"));
    EXPECT_EQ(read<UI::Point>("Point", "3, -4"), checked_value<UI::Point>(UI::Point{3, -4}));
    EXPECT_EQ(read<UI::Size>("Size", "640, 480"), checked_value<UI::Size>(UI::Size{640, 480}));
    // Without an alpha in the text the colour is opaque, so the top byte is FF; the next line
    // gives 80 explicitly.
    EXPECT_EQ(read<unsigned int>("Color", "#ff8000"), checked_value<unsigned int>(0xFFFF8000u));
    EXPECT_EQ(read<unsigned int>("Color", "ff8000.80"), checked_value<unsigned int>(0x80FF8000u));

    const checked_value<value_range<float>> floats = read<value_range<float>>("Float Range", "5, 1");
    ASSERT_TRUE(floats.valid);
    EXPECT_EQ(floats.value.min, 1.0f);
    EXPECT_EQ(floats.value.max, 5.0f);
    const checked_value<value_range<unsigned int>> uints =
        read<value_range<unsigned int>>("UInt Range", "100, 0");
    ASSERT_TRUE(uints.valid);
    EXPECT_EQ(uints.value.min, 0u);
    EXPECT_EQ(uints.value.max, 100u);

    // Optional values read every text; only presence says whether it parsed.
    const checked_value<checked_value<unsigned int>> notANumber =
        read<checked_value<unsigned int>>("Checked UInt", "abc");
    // The outer flag says that the text was read as this type, the inner one whether it held a
    // number.
    ASSERT_TRUE(notANumber.valid);
    EXPECT_FALSE(notANumber.value.valid);
    const checked_value<checked_value<UI::Rect>> noRect = read<checked_value<UI::Rect>>("Checked Rect", "x");
    ASSERT_TRUE(noRect.valid);
    // Even without a rectangle, the value inside is a default one and not leftover data.
    EXPECT_EQ(noRect.value.value, UI::Rect());

    // Text types keep a null text null.
    const checked_value<String> null = read<String>("String", String());
    // A null string is different from an empty one, and the difference has to survive the trip
    // through boost::any.
    ASSERT_TRUE(null.valid);
    EXPECT_TRUE(null.value.isNull());
}

// Every float reads back bit for bit from the text it is written as, under
// either separator, and the text never holds a comma, so number lists stay
// readable.
TEST_F(StandardTypes, FloatsRoundTripExactlyUnderEitherSeparator) {
    // A fixed seed gives the same floats on every run, so a failure can be repeated.
    std::mt19937 random(20240601);
    // Edge values come first: both zeros, numbers with no exact decimal or binary form (16777217
    // is one more than 2^24 and is rounded), the smallest and largest magnitudes, and the
    // infinities.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.1f,
                                 1.0f / 3.0f,
                                 16777217.0f,
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 20000; ++i) {
        // Taking random bits instead of random numbers covers all exponents, including very small
        // and very large ones.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        // Leaves out NaN, the one value unequal to itself. The equality check on ranges below
        // would fail for it, so it has its own test.
        if (f == f)
            values.push_back(f);
    }

    // Pashto's and Persian's separator is one character of two bytes.
    for (const char* separator : {".", ",", "\u066B"}) {
        const DecimalSeparatorScope scope(separator);
        for (const float f : values) {
            const checked_value<String> text = registry.serializeValue("Float", boost::any(f));
            ASSERT_TRUE(text.valid);
            // An empty checked_value means that no comma was found. One inside a number would
            // split it in two when a range is read.
            ASSERT_EQ(text.value.indexOf(','), checked_value<unsigned int>()) << text.value.c_str();
            const checked_value<float> back = read<float>("Float", text.value);
            ASSERT_TRUE(back.valid) << text.value.c_str();
            // Comparing bits tells -0.0 from 0.0, which == treats as equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(back.value), std::bit_cast<std::uint32_t>(f))
                << text.value.c_str();

            // The second end is never below the first, which matters because reading sorts the
            // ends and a reversed pair would not compare equal. For very large floats the doubling
            // gives infinity, which must read back as well.
            const value_range<float> range{f, std::abs(f) * 2.0f};
            const checked_value<String> rangeText = registry.serializeValue("Float Range", boost::any(range));
            const checked_value<value_range<float>> rangeBack =
                read<value_range<float>>("Float Range", rangeText.value);
            ASSERT_TRUE(rangeBack.valid) << rangeText.value.c_str();
            ASSERT_EQ(rangeBack.value, range) << rangeText.value.c_str();
        }
    }
}

TEST_F(StandardTypes, NaNStaysNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const checked_value<String> text = registry.serializeValue("Float", boost::any(nan));
    ASSERT_TRUE(text.valid);
    const checked_value<float> back = read<float>("Float", text.value);
    ASSERT_TRUE(back.valid);
    // Only NaN differs from itself, so this passes exactly when the value read is NaN.
    EXPECT_NE(back.value, back.value);
}

// Stands for a layout saved in one locale and opened in another.
TEST_F(StandardTypes, FloatsWrittenUnderACommaSeparatorReadBackUnderAPoint) {
    const value_range<float> range{-0.75f, 2.5f};
    String text;
    {
        const DecimalSeparatorScope comma(",");
        text = registry.serializeValue("Float Range", boost::any(range)).value;
    }
    // The only comma is the one between the two numbers, although the separator in force was a
    // comma.
    EXPECT_EQ(text, String("-0.75, 2.5"));
    const DecimalSeparatorScope point(".");
    // Exact equality is fair here, as -0.75 and 2.5 are both exact in binary.
    EXPECT_EQ(read<value_range<float>>("Float Range", text), checked_value<value_range<float>>(range));
}

} // namespace
