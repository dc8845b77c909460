#include "Canvas/UI/Native/dialogs/TextEntryLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using UI::Native::TextEntryLayout;

// Every code point 5 pixels wide, "W" 9.
int fiveWide(char32_t code) {
    return code == U'W' ? 9 : 5;
}

TextEntryLayout laidOut(const std::u32string& text, int fieldWidth, std::int32_t alignment,
                        std::size_t caret) {
    TextEntryLayout layout;
    layout.setText(text, fiveWide);
    layout.update(fieldWidth, alignment, caret);
    return layout;
}

TEST(TextEntryLayout, ATextThatFitsIsAlignedInsideTheInset) {
    struct Case {
        std::int32_t alignment;
        int firstX;
    };
    // "aWb" is 19 wide in a field of 40: left at the inset 3, centred at
    // (40 - 19) / 2, right ending at the inset.
    for (const Case c : {Case{0, 3}, Case{1, 10}, Case{2, 18}, Case{7, 18}}) {
        SCOPED_TRACE(c.alignment);
        const TextEntryLayout layout = laidOut(U"aWb", 40, c.alignment, 3);
        EXPECT_EQ(layout.scroll(), 0);
        EXPECT_EQ(layout.xOf(0), c.firstX);
        EXPECT_EQ(layout.xOf(1), c.firstX + 5);
        EXPECT_EQ(layout.xOf(2), c.firstX + 14);
        EXPECT_EQ(layout.xOf(3), c.firstX + 19);
        EXPECT_EQ(layout.xOf(99), c.firstX + 19);
    }
}

TEST(TextEntryLayout, AClickGoesToTheNearestBorder) {
    // Borders at 3, 8, 17 and 22.
    const TextEntryLayout layout = laidOut(U"aWb", 40, 0, 0);
    struct Case {
        int x;
        std::size_t position;
    };
    const Case cases[] = {{-20, 0}, {3, 0}, {5, 0}, {6, 1}, {12, 1}, {13, 2}, {19, 2}, {20, 3}, {200, 3}};
    for (const Case c : cases)
        EXPECT_EQ(layout.positionAt(c.x), c.position) << "x " << c.x;
    // Exactly between two borders: the later one.
    TextEntryLayout even;
    even.setText(U"ab", [](char32_t) { return 6; });
    even.update(40, 0, 0);
    EXPECT_EQ(even.positionAt(6), 1u);
}

TEST(TextEntryLayout, ALongTextScrollsJustEnoughToShowTheCaret) {
    // Ten code points, 50 pixels, in a field of 29: 23 pixels of room, the
    // caret's column at most 22 pixels into it.
    const std::u32string text(10, U'x');
    TextEntryLayout layout;
    layout.setText(text, fiveWide);
    layout.update(29, 2, 0);
    EXPECT_EQ(layout.scroll(), 0);
    EXPECT_EQ(layout.xOf(0), 3) << "a text that does not fit starts at the left, whatever its alignment";

    layout.update(29, 2, 10);
    EXPECT_EQ(layout.scroll(), 28);
    EXPECT_EQ(layout.xOf(10), 25);
    layout.update(29, 2, 9);
    EXPECT_EQ(layout.scroll(), 28) << "a caret in view moves nothing";
    layout.update(29, 2, 2);
    EXPECT_EQ(layout.scroll(), 10);
    EXPECT_EQ(layout.xOf(2), 3);
    EXPECT_EQ(layout.positionAt(3), 2u);

    // Cut to six code points with the caret at the end: the text's end
    // stays at the room's right edge rather than leaving it empty.
    layout.update(29, 2, 10);
    layout.setText(text.substr(0, 6), fiveWide);
    layout.update(29, 2, 6);
    EXPECT_EQ(layout.scroll(), 8);
    EXPECT_EQ(layout.xOf(6), 25);
    // Cut until it fits: aligned again.
    layout.setText(U"xx", fiveWide);
    layout.update(29, 2, 2);
    EXPECT_EQ(layout.scroll(), 0);
    EXPECT_EQ(layout.xOf(0), 16);
}

// An edit is followed without measuring the text again: the layout after
// it is the one of the edited text measured whole, and only what came in
// was measured.
TEST(TextEntryLayout, AnEditMeasuresOnlyWhatCameIn) {
    struct Case {
        const char* name;
        std::size_t start;
        std::size_t removed;
        std::u32string inserted;
    };
    const Case cases[] = {
        {"appended", 5, 0, U"WxW"},          {"inserted inside", 2, 0, U"WW"}, {"removed", 1, 3, U""},
        {"replaced by more", 1, 2, U"WWWW"}, {"replaced by less", 0, 4, U"W"}, {"all of it", 0, 5, U""},
    };
    const std::u32string text = U"aWbcd";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEntryLayout layout;
        layout.setText(text, fiveWide);
        std::size_t measured = 0;
        layout.replace(c.start, c.removed, c.inserted, [&measured](char32_t code) {
            ++measured;
            return fiveWide(code);
        });
        EXPECT_EQ(measured, c.inserted.size());
        std::u32string edited = text;
        edited.replace(c.start, c.removed, c.inserted);
        TextEntryLayout whole;
        whole.setText(edited, fiveWide);
        layout.update(200, 0, 0);
        whole.update(200, 0, 0);
        for (std::size_t position = 0; position <= edited.size() + 1; ++position)
            EXPECT_EQ(layout.xOf(position), whole.xOf(position)) << "position " << position;
        EXPECT_EQ(layout.textWidth(), whole.textWidth());
    }
}

} // namespace

// "x אב" as the platform lays it out: x and the space left to right, then
// the Hebrew word right to left, bet left of alef. The caret at a position
// stands where its character starts as it reads, at the end where the last
// one ends: left of the word while the word is typed. A click goes to the
// start or the end of the character under it, by the half it falls in.
class PlacedTextEntryLayout : public ::testing::Test {
protected:
    PlacedTextEntryLayout() {
        layout.setPlaces({{0, 5, false}, {5, 8, false}, {14, 20, true}, {8, 14, true}});
        layout.update(40, 0, 4);
    }
    TextEntryLayout layout;
};

TEST_F(PlacedTextEntryLayout, TheCaretStandsWhereItsCharacterStartsAsItReads) {
    EXPECT_TRUE(layout.hasPlaces());
    EXPECT_EQ(layout.textWidth(), 20);
    // The line starts at the inset, 3.
    const int expected[] = {3, 8, 23, 17, 11};
    for (std::size_t position = 0; position < 5; ++position)
        EXPECT_EQ(layout.xOf(position), expected[position]) << "position " << position;
    EXPECT_EQ(layout.xOf(99), 11);
}

TEST_F(PlacedTextEntryLayout, AClickGoesToTheStartOrEndOfTheCharacterUnderIt) {
    struct Case {
        int x;
        std::size_t position;
    };
    const Case cases[] = {{-20, 0}, {4, 0},  {7, 1},  {9, 1},  {10, 2},
                          {12, 4},  {16, 3}, {18, 3}, {22, 2}, {200, 2}};
    for (const Case c : cases)
        EXPECT_EQ(layout.positionAt(c.x), c.position) << "x " << c.x;
}

TEST_F(PlacedTextEntryLayout, ASelectionAcrossTheChangeOfDirectionShowsInPieces) {
    using Spans = std::vector<std::pair<int, int>>;
    // The space and alef: apart on the line, bet between them.
    EXPECT_EQ(layout.spansOf(1, 3), (Spans{{8, 11}, {17, 23}}));
    // The whole word: one stretch.
    EXPECT_EQ(layout.spansOf(2, 4), (Spans{{11, 23}}));
    EXPECT_TRUE(layout.spansOf(2, 2).empty());
}

// The places hold until the text is measured again: an edit's replace
// cannot follow them, and setText measures the plain way.
TEST_F(PlacedTextEntryLayout, MeasuringAgainDropsThePlaces) {
    layout.replace(0, 1, U"W", fiveWide);
    EXPECT_TRUE(layout.hasPlaces());
    layout.setText(U"aWb", fiveWide);
    EXPECT_FALSE(layout.hasPlaces());
    layout.update(40, 0, 0);
    EXPECT_EQ(layout.xOf(3), 3 + 19);
}
