/*
 * Pins down what a font specification holds after construction and which of its fields its hash
 * depends on. One test fixes the hash of a known specification to an exact value; the next changes
 * a single field at a time and compares the result with an unchanged base. Two specifications can
 * therefore share a hash and still differ, so an equal hash does not prove equality.
 */
#include "Canvas/UI/FontSpec.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using UI::FontSpec;

TEST(FontSpec, ConstructsWithTheDefaults) {
    const FontSpec spec("Arial", 12.0f, 1);
    EXPECT_TRUE(spec.path.isNull());
    EXPECT_FALSE(spec.faceIndex.valid);
    EXPECT_TRUE(spec.fallbackFace.isNull());
    EXPECT_EQ(spec.smoothing, 1);
    EXPECT_EQ(spec.antialiasMode, 0);
    EXPECT_EQ(spec.systemRenderer, 0);
    EXPECT_TRUE(spec.kerning);
    EXPECT_FALSE(spec.bold || spec.italic || spec.underline || spec.forceAutohint || spec.extraFlag);
    EXPECT_EQ(spec.weight + spec.skew + spec.tracking + spec.stretch, 0.0f);
}

// The checksum 0x3033 sits in the upper half of the result. The bytes 00 00 40 41 are 12.0f in
// little-endian order, so the value also depends on the byte order of the size.
TEST(FontSpec, HashOfArialTwelveIsFixed) {
    // CRC-16/ARC of FF FF FF FF, "Arial", 00 00 40 41 and sixteen zero bytes.
    EXPECT_EQ(FontSpec("Arial", 12.0f, 0).hash(), 0x30330000u);
}

TEST(FontSpec, HashCoversTheFieldsThatChangeTheGlyphs) {
    const std::uint32_t base = FontSpec("Arial", 12.0f, 0).hash();
    struct Change {
        const char* what;
        std::function<void(FontSpec&)> apply;
        bool changesHash;
    } const changes[] = {
        {"path", [](FontSpec& s) { s.path = "/fonts/a.ttf"; }, true},
        {"face index", [](FontSpec& s) { s.faceIndex = 0u; }, true},
        {"face", [](FontSpec& s) { s.face = "Arial Black"; }, true},
        {"size", [](FontSpec& s) { s.size = 12.5f; }, true},
        {"system renderer", [](FontSpec& s) { s.systemRenderer = 1; }, true},
        {"smoothing", [](FontSpec& s) { s.smoothing = 1; }, true},
        {"anti-alias mode", [](FontSpec& s) { s.antialiasMode = 2; }, true},
        {"autohint", [](FontSpec& s) { s.forceAutohint = true; }, true},
        {"bold", [](FontSpec& s) { s.bold = true; }, true},
        {"italic", [](FontSpec& s) { s.italic = true; }, true},
        {"underline", [](FontSpec& s) { s.underline = true; }, true},
        {"fallback face", [](FontSpec& s) { s.fallbackFace = "Tahoma"; }, false},
        {"weight", [](FontSpec& s) { s.weight = 0.5f; }, false},
        {"kerning", [](FontSpec& s) { s.kerning = false; }, false},
        {"extra flag", [](FontSpec& s) { s.extraFlag = true; }, false},
    };
    // Each change starts from a fresh specification, so that no earlier change can hide or cause a
    // difference. Setting the face index to 0 must alter the hash, which keeps an explicit index 0
    // apart from no index.
    for (const Change& change : changes) {
        FontSpec spec("Arial", 12.0f, 0);
        change.apply(spec);
        EXPECT_EQ(spec.hash() != base, change.changesHash) << change.what;
        // The lower 16 bits stay zero whichever field changed.
        EXPECT_EQ(spec.hash() & 0xFFFFu, 0u) << change.what;
    }
}

} // namespace
