/*
 * Loads style sheets from JSON text and checks which typed values come back, then attaches a sheet
 * to property holders and checks what a style class does to their properties. Data runs from the
 * JSON through StyleSheet::load, which takes the registry to turn type names and values into typed
 * entries, to get, whose checked_value is invalid when there is no entry of the asked type. The
 * holder tests depend on order: set the sheet, declare the properties, then add the class. Tests
 * that read the fixture need KV_TEST_DATA to name its root folder.
 */
#include "params/StyleSheet.h"
#include "params/PropertyHolder.h"
#include "params/PropertySerialization.h"
#include "params/UI/Point.h"
#include "params/UI/Rect.h"
#include "params/UI/Size.h"
#include "params/value_range.h"

#include "kvbase/util/Trackable.h"

#include "DecimalSeparatorScope.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using Util::PropertyHolder;
using Util::PropertySerialization;
using Util::StyleSheet;

// Gives an empty text both when KV_TEST_DATA is unset and when the file cannot be opened, because
// a stream that failed to open yields no characters. Either failure therefore reaches load as
// empty input, which it refuses.
std::string readFixture(const char* relativePath) {
    const char* root = std::getenv("KV_TEST_DATA");
    if (!root)
        return {};
    std::ifstream in(std::string(root) + "/" + relativePath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class StyleSheetTest : public ::testing::Test {
protected:
    // The registry must be filled before a load, since a type name it does not know ends the load
    // with false. GoogleTest builds a new fixture for every test, so registrations do not carry
    // over.
    StyleSheetTest() { registry.registerStandardTypes(); }

    PropertySerialization registry;
};

TEST_F(StyleSheetTest, LoadsTheFixtureWithEveryValueConverted) {
    const std::string text = readFixture("params/StyleSheet.json");
    ASSERT_FALSE(text.empty()) << "fixture missing; is KV_TEST_DATA set?";
    StyleSheet sheet;
    ASSERT_TRUE(sheet.load(String(text), registry));
    // The checks below read 3 CanvasText, 5 ModuleWrapper and 3 Button entries, which make up the
    // 11. An entry added to the fixture has to raise this number.
    EXPECT_EQ(sheet.size(), 11u);

    EXPECT_EQ(sheet.get<bool>("CanvasText", "Drop Shadow Enabled"), checked_value<bool>(false));
    EXPECT_EQ(sheet.get<int>("CanvasText", "Drop Shadow Offset"), checked_value<int>(-2));
    // A checked colour comes back in two layers: the outer checked_value tells whether the entry
    // exists with this type, the inner one whether it holds a colour. The comparison is made on
    // the inner layer.
    EXPECT_EQ(sheet.get<checked_value<unsigned int>>("CanvasText", "Drop Shadow Color").value,
              checked_value<unsigned int>(0x80000000u));
    EXPECT_EQ(sheet.get<unsigned int>("ModuleWrapper", "Module Wrapper Header Height"),
              checked_value<unsigned int>(40u));
    EXPECT_EQ(sheet.get<checked_value<unsigned int>>("ModuleWrapper", "Module Wrapper Tint Color").value,
              checked_value<unsigned int>(0xFF808A84u));
    EXPECT_EQ(sheet.get<String>("ModuleWrapper", "Module Wrapper Header Image").value,
              String("png/ModuleHeader.png"));
    EXPECT_EQ(sheet.get<String>("ModuleWrapper", "Module Wrapper Title").value, String("Monitor"));
    // A number and the same number as text store the same value.
    EXPECT_EQ(sheet.get<unsigned int>("ModuleWrapper", "Module Wrapper Border"),
              sheet.get<unsigned int>("Button", "Button Corner Radius"));
    // The comparison above proves only that the two entries agree; this one pins the number to 8.
    EXPECT_EQ(sheet.get<unsigned int>("Button", "Button Corner Radius"), checked_value<unsigned int>(8u));
    // "invalid" is a present entry holding an absent colour.
    const checked_value<checked_value<unsigned int>> pressed =
        sheet.get<checked_value<unsigned int>>("Button", "Button Pressed Color");
    EXPECT_TRUE(pressed.valid);
    EXPECT_FALSE(pressed.value.valid);
    EXPECT_EQ(sheet.get<bool>("Button", "Button Flat"), checked_value<bool>(true));
}

TEST_F(StyleSheetTest, LookupsMatchClassAndPropertyExactly) {
    StyleSheet sheet;
    ASSERT_TRUE(sheet.load(String(readFixture("params/StyleSheet.json")), registry));

    EXPECT_TRUE(sheet.lookup("ModuleWrapper", "Module Wrapper Header Height").valid);
    // The property exists under ModuleWrapper, so this must not find it by its name alone. The
    // next two lines ask with a class name in the wrong case and with a class that has no such
    // entry.
    EXPECT_FALSE(sheet.lookup("Button", "Module Wrapper Header Height").valid);
    EXPECT_FALSE(sheet.lookup("modulewrapper", "Module Wrapper Header Height").valid);
    EXPECT_FALSE(sheet.lookup("Window", "Module Wrapper Header Height").valid);
    // The right key asked as the wrong type is absent, not converted.
    EXPECT_FALSE(sheet.get<int>("ModuleWrapper", "Module Wrapper Header Height").valid);
}

// Both entries have the key A/P but differ in type and value. The second replaces the first whole,
// type included: asking for an int gives 2, and the size stays 1 because a repeated key adds no
// entry.
TEST_F(StyleSheetTest, TheLaterOfTwoEntriesWins) {
    StyleSheet sheet;
    ASSERT_TRUE(sheet.load(R"({"Classes": [
        {"ClassName": "A", "Properties": [{"PropertyName": "P", "PropertyType": "UInt", "Value": 1}]},
        {"ClassName": "A", "Properties": [{"PropertyName": "P", "PropertyType": "Int", "Value": 2}]}]})",
                           registry));
    EXPECT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet.get<int>("A", "P"), checked_value<int>(2));
}

// The separator stays a comma until the end of the test, so the load runs under it. Three routes
// to a float are covered: a JSON number, a number as text, and a range, where the comma in "-60.5,
// 6" parts two numbers and must not be taken for a decimal sign. The fractions used are exact in
// binary, so plain equality is enough.
TEST_F(StyleSheetTest, NumbersReadTheSameUnderACommaSeparator) {
    const DecimalSeparatorScope comma(",");
    StyleSheet sheet;
    ASSERT_TRUE(sheet.load(R"({"Classes": [{"ClassName": "Meter", "Properties": [
        {"PropertyName": "Decay", "PropertyType": "Float", "Value": 0.25},
        {"PropertyName": "Attack", "PropertyType": "Float", "Value": "1.5"},
        {"PropertyName": "Range", "PropertyType": "Float Range", "Value": "-60.5, 6"}]}]})",
                           registry));
    EXPECT_EQ(sheet.get<float>("Meter", "Decay"), checked_value<float>(0.25f));
    EXPECT_EQ(sheet.get<float>("Meter", "Attack"), checked_value<float>(1.5f));
    EXPECT_EQ(sheet.get<value_range<float>>("Meter", "Range"),
              checked_value<value_range<float>>(value_range<float>{-60.5f, 6.0f}));
}

// Bad text is fatal for a UInt but not for a checked colour, which has a way to say "no colour".
// Height stands after Tint on purpose: reading 3 from it proves that the load went on past the bad
// colour.
TEST_F(StyleSheetTest, AnUnreadableColourUnderCheckedColorIsStoredAsAbsent) {
    StyleSheet sheet;
    ASSERT_TRUE(sheet.load(R"({"Classes": [{"ClassName": "A", "Properties": [
        {"PropertyName": "Tint", "PropertyType": "Checked Color", "Value": "not a colour"},
        {"PropertyName": "Height", "PropertyType": "UInt", "Value": 3}]}]})",
                           registry));
    const checked_value<checked_value<unsigned int>> tint =
        sheet.get<checked_value<unsigned int>>("A", "Tint");
    ASSERT_TRUE(tint.valid);
    EXPECT_FALSE(tint.value.valid);
    EXPECT_EQ(sheet.get<unsigned int>("A", "Height"), checked_value<unsigned int>(3u));
}

// Style values size and place windows: the numbers of the number and
// geometry types come out of the sheet in the coordinate range (positions
// +-2^20, extents 0 ... 2^20); colours and other types keep their values.
TEST_F(StyleSheetTest, NumbersArePulledIntoTheCoordinateRange) {
    StyleSheet sheet;
    ASSERT_TRUE(sheet.load(R"({"Classes": [{"ClassName": "Far", "Properties": [
        {"PropertyName": "Spacing", "PropertyType": "UInt", "Value": 21474836},
        {"PropertyName": "Widest", "PropertyType": "UInt", "Value": 4294967295},
        {"PropertyName": "Offset", "PropertyType": "Int", "Value": -2147483648},
        {"PropertyName": "Width", "PropertyType": "Checked UInt", "Value": "2147483647"},
        {"PropertyName": "Caption", "PropertyType": "Point", "Value": "2147483647, -2147483648"},
        {"PropertyName": "Anchor", "PropertyType": "Checked Point", "Value": "-2147483000, 7"},
        {"PropertyName": "Extent", "PropertyType": "Size", "Value": "2147483647, -1"},
        {"PropertyName": "Edges", "PropertyType": "Rect", "Value": "-2147483648, 0, 2147483647, 10"},
        {"PropertyName": "Focus", "PropertyType": "Checked Rect", "Value": "2147483000, 5, 6, 2147483642"},
        {"PropertyName": "Steps", "PropertyType": "UInt Range", "Value": "3, 4294967295"},
        {"PropertyName": "Ink", "PropertyType": "Color", "Value": "ffffff"},
        {"PropertyName": "Gain", "PropertyType": "Float", "Value": "1e30"},
        {"PropertyName": "Desktop", "PropertyType": "Rect", "Value": "-16384, -1200, 16384, 16384"}]}]})",
                           registry));
    // The limit is 1048576. A rect is written as x, y, width, height and clamped in that form
    // before its inclusive edges are computed, so edges may pass the limit: Focus has x 1048576
    // and width 6, giving a right edge of 1048576 + 6 - 1 = kLimit + 5. Edges starts at -1048576
    // with the width cut to 1048576, so it ends at -1.
    constexpr int kLimit = 1 << 20;
    EXPECT_EQ(sheet.get<unsigned int>("Far", "Spacing"), checked_value<unsigned int>(kLimit));
    EXPECT_EQ(sheet.get<unsigned int>("Far", "Widest"), checked_value<unsigned int>(kLimit));
    EXPECT_EQ(sheet.get<int>("Far", "Offset"), checked_value<int>(-kLimit));
    EXPECT_EQ(sheet.get<checked_value<unsigned int>>("Far", "Width").value,
              checked_value<unsigned int>(kLimit));
    EXPECT_EQ(sheet.get<UI::Point>("Far", "Caption"), checked_value<UI::Point>(UI::Point{kLimit, -kLimit}));
    EXPECT_EQ(sheet.get<checked_value<UI::Point>>("Far", "Anchor").value,
              checked_value<UI::Point>(UI::Point{-kLimit, 7}));
    // The width is cut to the limit, while the height of -1 is expected back as it was written.
    EXPECT_EQ(sheet.get<UI::Size>("Far", "Extent"), checked_value<UI::Size>(UI::Size{kLimit, -1}));
    EXPECT_EQ(sheet.get<UI::Rect>("Far", "Edges"), checked_value<UI::Rect>(UI::Rect(-kLimit, -1, 0, 9)));
    EXPECT_EQ(sheet.get<checked_value<UI::Rect>>("Far", "Focus").value,
              checked_value<UI::Rect>(UI::Rect(kLimit, kLimit + 5, 5, 5 + kLimit - 1)));
    EXPECT_EQ(sheet.get<value_range<unsigned int>>("Far", "Steps"),
              checked_value<value_range<unsigned int>>(value_range<unsigned int>{3u, unsigned(kLimit)}));
    // A colour is an unsigned int too, so the exemption has to follow the type name and not the
    // C++ type. Clamped like a UInt, this opaque white would come out as 0x00100000.
    EXPECT_EQ(sheet.get<unsigned int>("Far", "Ink"), checked_value<unsigned int>(0xFFFFFFFFu));
    EXPECT_EQ(sheet.get<float>("Far", "Gain"), checked_value<float>(1e30f));
    // A rect already within the range must pass unchanged: the right edge is -16384 + 16384 - 1 =
    // -1 and the bottom edge -1200 + 16384 - 1 = 15183.
    EXPECT_EQ(sheet.get<UI::Rect>("Far", "Desktop"),
              checked_value<UI::Rect>(UI::Rect(-16384, -1, -1200, 15183)));
}

// Every broken input stops the load where it is found, with false, keeping
// what came before; none of them throws.
struct BrokenSheet {
    // Serves as the failure text and, with other characters turned into underscores, as the test's
    // name. It must therefore stay unique among the cases after that change.
    const char* what;
    const char* json;
    // Either 0, or 1 when the entry "Kept" of class A comes before the broken place.
    unsigned int entriesKept;
};

// GoogleTest finds this overload through the namespace of BrokenSheet and prints the case's
// description in place of its raw bytes.
void PrintTo(const BrokenSheet& c, std::ostream* os) {
    *os << c.what;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class StyleSheetBrokenInput : public StyleSheetTest, public ::testing::WithParamInterface<BrokenSheet> {};

TEST_P(StyleSheetBrokenInput, StopsWithFalseAndKeepsEarlierEntries) {
    StyleSheet sheet;
    // Starts as true so that the check for false can pass only if load really returned false.
    bool loaded = true;
    ASSERT_NO_THROW(loaded = sheet.load(String(GetParam().json), registry));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(sheet.size(), GetParam().entriesKept);
    // A count alone would not show which entry survived, so its value is read back as well. Cases
    // that keep nothing have no entry to ask for.
    if (GetParam().entriesKept > 0) {
        EXPECT_EQ(sheet.get<unsigned int>("A", "Kept"), checked_value<unsigned int>(1u));
    }
}

#define KEPT R"({"PropertyName": "Kept", "PropertyType": "UInt", "Value": 1})"
// Adjacent string literals are joined by the compiler, so the argument must itself be a literal.
// It lands after KEPT and a comma in the Properties array of class A, which puts one good entry
// ahead of the broken one.
#define CLASS_A(properties) R"({"Classes": [{"ClassName": "A", "Properties": [)" KEPT "," properties "]}]}"

// The cases go from the whole text inward: root, classes, property names and types, then values.
// Range errors differ from large values here: 4294967296 does not fit in 32 bits and ends the
// load, while 4294967295 loads and is pulled down to the coordinate limit. In "later class broken"
// the good entry belongs to the class before the faulty one and still stays.
const BrokenSheet kBrokenSheets[] = {
    {"no JSON", "{\"Classes\": [", 0},
    {"empty text", "", 0},
    {"root is an array", "[1, 2]", 0},
    {"no Classes member", R"({"classes": []})", 0},
    {"Classes is an object", R"({"Classes": {"ClassName": "A"}})", 0},
    {"class is a number", R"({"Classes": [3]})", 0},
    {"class without ClassName", R"({"Classes": [{"Properties": []}]})", 0},
    {"ClassName is null", R"({"Classes": [{"ClassName": null, "Properties": []}]})", 0},
    {"ClassName is a number", R"({"Classes": [{"ClassName": 7, "Properties": []}]})", 0},
    {"class without Properties", R"({"Classes": [{"ClassName": "A"}]})", 0},
    {"Properties is a text", R"({"Classes": [{"ClassName": "A", "Properties": "P"}]})", 0},
    {"later class broken",
     R"({"Classes": [{"ClassName": "A", "Properties": [)" KEPT R"(]}, {"ClassName": "B"}]})", 1},
    {"property is a text", CLASS_A(R"("P")"), 1},
    {"no PropertyName", CLASS_A(R"({"PropertyType": "UInt", "Value": 1})"), 1},
    {"PropertyName is a number", CLASS_A(R"({"PropertyName": 4, "PropertyType": "UInt", "Value": 1})"), 1},
    {"PropertyType is a boolean", CLASS_A(R"({"PropertyName": "P", "PropertyType": true, "Value": 1})"), 1},
    {"no Value", CLASS_A(R"({"PropertyName": "P", "PropertyType": "UInt"})"), 1},
    {"Value is null", CLASS_A(R"({"PropertyName": "P", "PropertyType": "UInt", "Value": null})"), 1},
    {"Value is an array", CLASS_A(R"({"PropertyName": "P", "PropertyType": "UInt", "Value": [1]})"), 1},
    {"Value is an object", CLASS_A(R"({"PropertyName": "P", "PropertyType": "String", "Value": {}})"), 1},
    {"unknown type", CLASS_A(R"({"PropertyName": "P", "PropertyType": "Colour", "Value": "FFFFFF"})"), 1},
    {"UInt that is no number", CLASS_A(R"({"PropertyName": "P", "PropertyType": "UInt", "Value": "eight"})"),
     1},
    {"negative UInt", CLASS_A(R"({"PropertyName": "P", "PropertyType": "UInt", "Value": -1})"), 1},
    {"UInt beyond 32 bits", CLASS_A(R"({"PropertyName": "P", "PropertyType": "UInt", "Value": 4294967296})"),
     1},
    {"Bool as a number", CLASS_A(R"({"PropertyName": "P", "PropertyType": "Bool", "Value": 1})"), 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, StyleSheetBrokenInput, ::testing::ValuesIn(kBrokenSheets),
                         [](const ::testing::TestParamInfo<BrokenSheet>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "UInt
                             // beyond 32 bits" becomes UInt_beyond_32_bits. The cast matters
                             // because isalnum is undefined for negative char values.
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(StyleSheetTest, DeepNestingIsRefusedWithoutThrowing) {
    // The brackets balance, so depth is what sets this text apart. A root array is refused anyway;
    // the point is that 100000 levels end in a plain false and not in an exception or an exhausted
    // stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    StyleSheet sheet;
    bool loaded = true;
    ASSERT_NO_THROW(loaded = sheet.load(String(deep), registry));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(sheet.isEmpty());
}

// A true result does not promise entries. An empty Properties array is a complete class, unlike a
// missing one, which ends the load.
TEST_F(StyleSheetTest, AnEmptyPropertiesArrayIsAccepted) {
    StyleSheet sheet;
    EXPECT_TRUE(sheet.load(R"({"Classes": [{"ClassName": "Window", "Properties": []}]})", registry));
    EXPECT_TRUE(sheet.isEmpty());
}

// --- Style classes applied to a holder

struct StyleChangeCounter : Trackable {
    void watch(Signal<>& signal) {
        signal.connect([this] { ++count; }, trackableInternals());
    }
    int count = 0;
};

class StyleClassTest : public StyleSheetTest {
protected:
    // The base constructor has already filled the registry when this body runs, so the load can
    // resolve its types. EXPECT is used because fatal assertions return from the function, which a
    // constructor does not allow.
    StyleClassTest() {
        sheet = std::make_shared<StyleSheet>();
        EXPECT_TRUE(sheet->load(String(readFixture("params/StyleSheet.json")), registry));
    }

    std::shared_ptr<StyleSheet> sheet;
};

TEST_F(StyleClassTest, AppliesTheClassToDeclaredPropertiesOnce) {
    PropertyHolder holder;
    holder.setStyleSheet(sheet);
    holder.addProperty<unsigned int>("Module Wrapper Header Height", "UInt", 20u);
    holder.addProperty<checked_value<unsigned int>>("Module Wrapper Tint Color", "Checked Color", {});
    holder.addProperty<unsigned int>("Unstyled", "UInt", 5u);
    // Connected after the declaration, so the count covers what the two addStyleClass calls do.
    // The first raises the height from 20 to 40 and signals once; the second finds the class
    // already listed and changes nothing.
    StyleChangeCounter counter;
    counter.watch(holder.propertyChangedSignal("Module Wrapper Header Height"));

    holder.addStyleClass("ModuleWrapper");
    holder.addStyleClass("ModuleWrapper");

    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(holder.getProperty<unsigned int>("Module Wrapper Header Height"),
              checked_value<unsigned int>(40u));
    EXPECT_EQ(holder.getProperty<checked_value<unsigned int>>("Module Wrapper Tint Color").value,
              checked_value<unsigned int>(0xFF808A84u));
    // The sheet has no entry of this name for the class, so the declared value stays.
    EXPECT_EQ(holder.getProperty<unsigned int>("Unstyled"), checked_value<unsigned int>(5u));
    EXPECT_EQ(holder.styleClasses(), std::vector<String>{String("ModuleWrapper")});
}

// A class is applied at the moment it is added, to the properties that exist then. Adding it again
// does not catch up on later ones, because a class already listed is not applied a second time;
// the height keeps its 20.
TEST_F(StyleClassTest, PropertiesDeclaredAfterTheClassAreNotStyled) {
    PropertyHolder holder;
    holder.setStyleSheet(sheet);
    holder.addStyleClass("ModuleWrapper");
    holder.addProperty<unsigned int>("Module Wrapper Header Height", "UInt", 20u);
    holder.addStyleClass("ModuleWrapper");
    EXPECT_EQ(holder.getProperty<unsigned int>("Module Wrapper Header Height"),
              checked_value<unsigned int>(20u));
}

TEST_F(StyleClassTest, AStyleValueOfTheWrongTypeStopsTheClass) {
    PropertyHolder holder;
    holder.setStyleSheet(sheet);
    // Declared as int, styled as UInt: the walk stops here, in declaration
    // order, and the colour after it keeps its value though its type fits.
    holder.addProperty<int>("Module Wrapper Header Height", "Int", 20);
    holder.addProperty<checked_value<unsigned int>>("Module Wrapper Tint Color", "Checked Color", {});
    holder.addStyleClass("ModuleWrapper");

    EXPECT_EQ(holder.getProperty<int>("Module Wrapper Header Height"), checked_value<int>(20));
    // Had the walk gone on past the mismatch, the colour would now be 0xFF808A84. The class is
    // listed all the same, so a failed application still counts as added.
    EXPECT_FALSE(holder.getProperty<checked_value<unsigned int>>("Module Wrapper Tint Color").value.valid);
    EXPECT_EQ(holder.styleClasses().size(), 1u);
}

TEST_F(StyleClassTest, WithoutApplyOnSetTheClassSetsOnlyTheStoredValue) {
    PropertyHolder holder;
    holder.setStyleSheet(sheet);
    PropertyHolder::Property* height =
        holder.addProperty<unsigned int>("Module Wrapper Header Height", "UInt", 20u);
    // Must be cleared before the class is added, since that is when the style value is set.
    height->applyOnSet = false;
    StyleChangeCounter counter;
    counter.watch(height->changedSignal());
    holder.addStyleClass("ModuleWrapper");

    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(holder.getProperty<unsigned int>("Module Wrapper Header Height"),
              checked_value<unsigned int>(20u));
    // The 40 waits in storedValue while getProperty still answers 20. The cast also checks the
    // type, as any_cast throws unless exactly an unsigned int is stored.
    EXPECT_EQ(boost::any_cast<unsigned int>(height->storedValue), 40u);
}

// Setting a sheet does not apply classes added earlier, and adding such a class again is ignored
// because it is already listed. A holder therefore needs its sheet before its first class.
TEST_F(StyleClassTest, AClassWithoutAStyleSheetIsOnlyRemembered) {
    PropertyHolder holder;
    holder.addProperty<unsigned int>("Module Wrapper Header Height", "UInt", 20u);
    holder.addStyleClass("ModuleWrapper");
    holder.setStyleSheet(sheet);
    holder.addStyleClass("ModuleWrapper");
    EXPECT_EQ(holder.getProperty<unsigned int>("Module Wrapper Header Height"),
              checked_value<unsigned int>(20u));
    EXPECT_EQ(holder.styleClasses().size(), 1u);
}

} // namespace
