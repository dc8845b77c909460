/*
 * Checks the fixed-layout record that fillPluginDescription() writes for a product: which value
 * stands at which byte offset, how texts end and are cut, and which bytes stay untouched.
 * describe() fills a record with a known byte pattern before the call, and the small readers then
 * look at raw bytes instead of members, so a shifted layout shows up. The last test calls
 * copyDescriptionText() directly for field sizes that the record does not have.
 */
#include "FakeProduct.h"

#include "plugincore/PluginDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Differs from a NUL, from the flag values 0 and 1 and from ASCII text, so a byte still holding it
// can be told from those written by the code under test.
constexpr std::uint8_t kUntouched = 0xAB;

std::unique_ptr<PluginDescription> describe(const PluginDefinition& definition) {
    auto description = std::make_unique<PluginDescription>();
    // Has to stand between construction and filling. make_unique value-initialises the record, and
    // zeros left by that would look the same as written terminators and zero flags.
    std::memset(description.get(), kUntouched, sizeof *description);
    fillPluginDescription(definition, *description);
    return description;
}

const std::uint8_t* bytesOf(const PluginDescription& description) {
    return reinterpret_cast<const std::uint8_t*>(&description);
}

// Copies four bytes in the machine's own byte order, so the offset needs no alignment; offset + 4
// must still lie inside the record.
std::int32_t wordAt(const PluginDescription& description, std::size_t offset) {
    std::int32_t word;
    std::memcpy(&word, bytesOf(description) + offset, sizeof word);
    return word;
}

// Reads up to the first NUL, so a field without a terminator would run on into the bytes of the
// next one and fail the comparison.
std::string textAt(const PluginDescription& description, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(bytesOf(description) + offset));
}

// The offsets are written as plain numbers on purpose of the layout check: taking them from the
// members would let a moved member pass unnoticed.
TEST(PluginDescription, HoldsTheAnswersAtTheirOffsets) {
    FakeDefinition definition;
    const auto d = describe(definition);
    EXPECT_EQ(textAt(*d, 0), "Fake Maker");
    EXPECT_EQ(textAt(*d, 64), "Fake Maker, Inc.");
    EXPECT_EQ(textAt(*d, 576), "FakeCode");
    EXPECT_EQ(textAt(*d, 640), "Fake Product");
    EXPECT_EQ(textAt(*d, 960), "1.2");
    EXPECT_EQ(wordAt(*d, 1024), 1200);
    EXPECT_EQ(wordAt(*d, 1028), 77);
    EXPECT_EQ(wordAt(*d, 1032), -5);
    EXPECT_EQ(wordAt(*d, 1036), 3);
    EXPECT_EQ(wordAt(*d, 1040), 1); // base answer true
    EXPECT_EQ(wordAt(*d, 1072), 1);
    EXPECT_EQ(wordAt(*d, 1080), 0);
    EXPECT_EQ(wordAt(*d, 1144), 1); // recordWord1056 is 0
    EXPECT_EQ(wordAt(*d, 2180), -1);
    EXPECT_EQ(static_cast<std::uint32_t>(wordAt(*d, 2300)), fourCharCode("FkA1"));
    EXPECT_EQ(textAt(*d, 2308), "Fake\nFk");
    EXPECT_EQ(static_cast<std::uint32_t>(wordAt(*d, 6652)), fourCharCode("aufx"));
    EXPECT_EQ(wordAt(*d, 6420), 0); // follows recordFlag6416
    EXPECT_EQ(wordAt(*d, 6424), 1);
    EXPECT_EQ(static_cast<std::uint32_t>(wordAt(*d, 6732)), fourCharCode("FkC3"));
    // Pins the byte order of the code: the first character lands in the highest byte, 'Y' being
    // 0x59, and the last in the lowest, 'P' being 0x50.
    EXPECT_EQ(fourCharCode("Yq8P"), 0x59713850u);
}

TEST(PluginDescription, ANullTextIsEmptyAndNothingFollowsTheTerminator) {
    FakeDefinition definition;
    const auto d = describe(definition);
    // productFullName answers a null String; helpFilePath a null one too.
    EXPECT_EQ(bytesOf(*d)[704], 0);
    // Only the terminator is written and the rest of the field is not cleared. Zeroing whole
    // fields would break this check.
    EXPECT_EQ(bytesOf(*d)[705], kUntouched);
    EXPECT_EQ(bytesOf(*d)[1156], 0);
    EXPECT_EQ(bytesOf(*d)[1157], kUntouched);
    // "1.2" and its NUL, then the wrapper's bytes.
    EXPECT_EQ(bytesOf(*d)[963], 0);
    EXPECT_EQ(bytesOf(*d)[964], kUntouched);
}

TEST(PluginDescription, LeavesTheReservedRangesAsTheWrapperWroteThem) {
    FakeDefinition definition;
    const auto d = describe(definition);
    // Both ends are inclusive, so 1136 to 1139 is four bytes. The range ending at 2299 stops right
    // before the code word that the layout test reads at 2300.
    const struct {
        std::size_t first, last;
    } reserved[] = {{1136, 1139}, {2248, 2299}, {5384, 6407}, {6492, 6495}};
    for (const auto& range : reserved)
        for (std::size_t i = range.first; i <= range.last; ++i)
            ASSERT_EQ(bytesOf(*d)[i], kUntouched) << i;
}

TEST(PluginDescription, FlagsAreZeroOrOne) {
    FakeDefinition definition;
    definition.flagAnswer = true;
    // The byte held the pattern before, so both the 1 here and the 0 below must have been written.
    EXPECT_EQ(describe(definition)->recordFlag1044, 1);
    definition.flagAnswer = false;
    EXPECT_EQ(describe(definition)->recordFlag1044, 0);
}

TEST(PluginDescription, TextsAreCutOnACharacterBoundary) {
    const std::string euro = "\xe2\x82\xac";
    // Three bytes in UTF-8, which lets the cases below place a character across the limit of 63
    // text bytes.
    const struct {
        const char* what;
        std::string text;
        std::string expectedField; // the 64 bytes up to and including the terminator
        std::size_t written;       // bytes written, the terminator included
    } cases[] = {
        {"70 ASCII bytes", std::string(70, 'a'), std::string(63, 'a'), 64},
        {"62 bytes and a three-byte character", std::string(62, 'b') + euro, std::string(62, 'b'), 64},
        {"60 bytes and a three-byte character fit", std::string(60, 'c') + euro, std::string(60, 'c') + euro,
         64},
        {"63 bytes fit", std::string(63, 'd'), std::string(63, 'd'), 64},
        {"60 bytes and a four-byte character", std::string(60, 'e') + "\xf0\x9f\x8e\xb5",
         std::string(60, 'e'), 64},
        {"short", "ok", "ok", 3},
    };
    for (const auto& c : cases) {
        FakeDefinition definition;
        definition.productNameText = String(c.text);
        const auto d = describe(definition);
        const char* field = d->productName;
        // Last index that has to be NUL. For 62 bytes plus the three-byte character it is min(65,
        // 63) = 63, so with 62 bytes kept, both 62 and 63 are checked; for "ok" it is 2.
        const std::size_t cutAt = std::min<std::size_t>(c.text.size(), 63);
        EXPECT_EQ(std::string(field), c.expectedField) << c.what;
        // Every byte from the end of the kept text to the cut is a NUL...
        for (std::size_t i = c.expectedField.size(); i <= cutAt; ++i)
            EXPECT_EQ(field[i], '\0') << c.what << " byte " << i;
        // ...and nothing after that is written.
        if (c.written < 64) {
            // Applies only to the short text, where three bytes are written and index 3 must keep
            // the pattern. With 64 written, the index would lie outside the field.
            EXPECT_EQ(static_cast<std::uint8_t>(field[c.written]), kUntouched) << c.what;
        }
    }
}

TEST(CopyDescriptionText, HandlesTinyFieldsAndNullTexts) {
    char field[4];
    std::memset(field, 'x', sizeof field);
    // A field of one byte has room for the terminator only, and the byte after it must stay as it
    // was.
    copyDescriptionText(field, 1, "abc", 3);
    EXPECT_EQ(field[0], '\0');
    EXPECT_EQ(field[1], 'x');
    // A null text counts as empty, whatever length comes with it.
    copyDescriptionText(field, 4, nullptr, 10);
    EXPECT_EQ(field[0], '\0');
    copyDescriptionText(field, 0, "abc", 3);
    EXPECT_EQ(field[0], '\0');
    // A stray continuation byte at the cut is not a character to drop.
    copyDescriptionText(field, 4, "ab\x80\x80", 4);
    EXPECT_EQ(std::string(field), "ab\x80");
}

} // namespace
