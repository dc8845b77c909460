/*
 * Checks the editing model of a one-line text entry through tables of cases. Each row starts a
 * fresh buffer, applies one edit or a short run of them, and compares what is left. Caret, anchor
 * and the counts in a Change are in code points, while the size bound is in UTF-16 units, and the
 * last table checks where the two differ. A new buffer has its whole text selected, so many rows
 * first move the caret to drop that selection.
 */
#include "Canvas/UI/Native/dialogs/TextEntryBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using UI::Native::TextEntryBuffer;

// What an edit leaves: the text, the caret and the selection's other end.
struct BufferCase {
    const char* name;
    std::u32string start;
    std::function<void(TextEntryBuffer&)> edit;
    std::u32string text;
    std::size_t caret;
    // Equal to the caret when nothing is selected. It may lie on either side of the caret,
    // depending on the direction in which the selection was made.
    std::size_t anchor;
};

void expectCases(const std::vector<BufferCase>& cases) {
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextEntryBuffer buffer(c.start);
        c.edit(buffer);
        EXPECT_TRUE(buffer.text() == c.text);
        EXPECT_EQ(buffer.caret(), c.caret);
        EXPECT_EQ(buffer.anchor(), c.anchor);
    }
}

TEST(TextEntryBuffer, MovesTheCaretAndCollapsesOrExtendsTheSelection) {
    expectCases({
        {"a new entry has all of it selected, the caret at the end", U"old", [](TextEntryBuffer&) {}, U"old",
         3, 0},
        {"Left collapses a selection to its start", U"old", [](TextEntryBuffer& b) { b.moveLeft(false); },
         U"old", 0, 0},
        {"Right collapses it to its end", U"old", [](TextEntryBuffer& b) { b.moveRight(false); }, U"old", 3,
         3},
        {"Left and Right step one character, and stop at the ends", U"old",
         [](TextEntryBuffer& b) {
             // Traced: Home puts the caret at 0, Left stays there, and two Rights reach 2. Without
             // Home, the first Left would only collapse the initial selection.
             b.moveHome(false);
             b.moveLeft(false);
             b.moveRight(false);
             b.moveRight(false);
         },
         U"old", 2, 2},
        {"Right stops at the end", U"old",
         [](TextEntryBuffer& b) {
             b.moveEnd(false);
             b.moveRight(false);
         },
         U"old", 3, 3},
        {"Shift+Left grows a selection from the caret", U"old",
         [](TextEntryBuffer& b) {
             // Caret and anchor both go to 3, then the two extending moves take the caret alone to
             // 1.
             b.moveEnd(false);
             b.moveLeft(true);
             b.moveLeft(true);
         },
         U"old", 1, 3},
        {"Shift+Home and Shift+End keep the anchor", U"abcd",
         [](TextEntryBuffer& b) {
             // The selection changes sides: the caret goes from 2 to 0 and on to 4 while the
             // anchor stays at 2.
             b.placeCaret(2, false);
             b.moveHome(true);
             b.moveEnd(true);
         },
         U"abcd", 4, 2},
        {"Left after a selection made rightwards goes to its start", U"abcd",
         [](TextEntryBuffer& b) {
             b.moveHome(false);
             b.moveRight(true);
             b.moveRight(true);
             // With 0 to 2 selected and the caret at 2, a plain Left goes to 0 and not one step
             // back to 1.
             b.moveLeft(false);
         },
         U"abcd", 0, 0},
        {"a click past the end places the caret at the end", U"old",
         [](TextEntryBuffer& b) { b.placeCaret(99, false); }, U"old", 3, 3},
        {"a Shift+click selects from the anchor", U"abcd",
         [](TextEntryBuffer& b) {
             b.placeCaret(1, false);
             b.placeCaret(3, true);
         },
         U"abcd", 3, 1},
    });
}

TEST(TextEntryBuffer, TypingAndDeletingWorkAtTheCaretOrOnTheSelection) {
    expectCases({
        {"typing replaces the selection", U"old", [](TextEntryBuffer& b) { b.insert(U"x"); }, U"x", 1, 1},
        {"typing inserts at the caret", U"old",
         [](TextEntryBuffer& b) {
             // Two characters go in at 1, so the caret ends behind them at 3.
             b.placeCaret(1, false);
             b.insert(U"xy");
         },
         U"oxyld", 3, 3},
        {"Back deletes before the caret", U"old",
         [](TextEntryBuffer& b) {
             b.placeCaret(2, false);
             b.deleteBackward();
         },
         U"od", 1, 1},
        {"Back at the start deletes nothing", U"old",
         [](TextEntryBuffer& b) {
             b.moveHome(false);
             b.deleteBackward();
         },
         U"old", 0, 0},
        {"Delete deletes after the caret", U"old",
         [](TextEntryBuffer& b) {
             b.placeCaret(1, false);
             b.deleteForward();
         },
         U"od", 1, 1},
        {"Delete at the end deletes nothing", U"old",
         [](TextEntryBuffer& b) {
             b.moveEnd(false);
             b.deleteForward();
         },
         U"old", 3, 3},
        {"Back deletes a selection and nothing more", U"abcd",
         [](TextEntryBuffer& b) {
             b.placeCaret(3, false);
             // The caret is now left of the anchor, so the deletion must order the two ends first.
             // It takes "bc" and leaves the "a" before the caret alone.
             b.placeCaret(1, true);
             b.deleteBackward();
         },
         U"ad", 1, 1},
        {"Delete deletes a selection and nothing more", U"abcd",
         [](TextEntryBuffer& b) {
             b.placeCaret(1, false);
             b.placeCaret(3, true);
             b.deleteForward();
         },
         U"ad", 1, 1},
        {"a character beyond the first plane goes whole", U"a\U0001F3B5b",
         [](TextEntryBuffer& b) {
             b.moveEnd(false);
             // The note symbol is one code point but two UTF-16 units. Left steps from 3 to 2 and
             // Back removes it in one go; positions counted in units would split the pair.
             b.moveLeft(false);
             b.deleteBackward();
         },
         U"ab", 1, 1},
    });
}

TEST(TextEntryBuffer, APasteTakesTheFirstLineOverTheSelection) {
    // In the last row nothing precedes the line feed, so the paste does nothing at all: even the
    // selection stays, with the caret at 3 and the anchor at 0.
    expectCases({
        {"at the caret", U"old",
         [](TextEntryBuffer& b) {
             b.moveHome(false);
             b.paste(U"pa");
         },
         U"paold", 2, 2},
        {"over the selection, up to a line feed", U"old", [](TextEntryBuffer& b) { b.paste(U"pa\nste"); },
         U"pa", 2, 2},
        {"up to a carriage return", U"old",
         [](TextEntryBuffer& b) {
             b.moveEnd(false);
             b.paste(U"12\r\n34");
         },
         U"old12", 5, 5},
        {"an empty first line changes nothing", U"old", [](TextEntryBuffer& b) { b.paste(U"\nlater"); },
         U"old", 3, 0},
    });
}

// The bound counts UTF-16 units: a code point above U+FFFF takes two, and
// one that would not fit whole stays out.
TEST(TextEntryBuffer, TypingAndPastingStopAtTheBound) {
    struct Case {
        const char* name;
        std::u32string start;
        std::function<TextEntryBuffer::Change(TextEntryBuffer&)> edit;
        std::u32string text;
        std::size_t units;
        // Holds start, removed and inserted, in that order, for the last edit of the row only.
        TextEntryBuffer::Change change;
    };
    const std::u32string wide = U"\U0001F600";
    // All rows run with a bound of 7 units. In the second, the 7 selected characters are counted
    // out before the paste is measured, so 7 of the 10 digits fit and the change is {0, 7, 7}.
    const Case cases[] = {
        {"a paste is cut where the bound is",
         U"abc",
         [](TextEntryBuffer& b) {
             b.moveEnd(false);
             // Three units are in use, so of the first line "defghij" only the 4 characters "defg"
             // go in.
             return b.paste(U"defghij\nklm");
         },
         U"abcdefg",
         7,
         {3, 0, 4}},
        {"a paste over the selection has the selection's room",
         U"abcdefg",
         [](TextEntryBuffer& b) { return b.paste(U"1234567890"); },
         U"1234567",
         7,
         {0, 7, 7}},
        {"a pair of units that would not fit whole stays out",
         U"abcdef",
         [&](TextEntryBuffer& b) {
             b.moveEnd(false);
             // One unit is free and the wide character needs two. The "x" behind it would fit but
             // stays out as well: insertion stops at the first character without room.
             return b.paste(wide + U"x");
         },
         U"abcdef",
         6,
         {6, 0, 0}},
        {"a pair of units that fits goes in",
         U"abcde",
         [&](TextEntryBuffer& b) {
             b.moveEnd(false);
             // Two units fill the text from 5 to 7, yet the change reports one inserted, because
             // it counts code points.
             return b.insert(wide);
         },
         U"abcde" + wide,
         7,
         {5, 0, 1}},
        {"typing into a full text changes nothing",
         U"abcdefg",
         [](TextEntryBuffer& b) {
             b.moveHome(false);
             return b.insert(U"x");
         },
         U"abcdefg",
         7,
         {0, 0, 0}},
        {"a text given longer only stops growing",
         U"abcdefghi",
         [](TextEntryBuffer& b) {
             b.moveEnd(false);
             // The nine starting units are kept although the bound is 7. Back leaves 8, still over
             // it, so the room must count as none and not wrap round as an unsigned 7 - 8 would.
             b.deleteBackward();
             return b.insert(U"x");
         },
         U"abcdefgh",
         8,
         {8, 0, 0}},
        {"deleting makes room again",
         U"abcdefg",
         [](TextEntryBuffer& b) {
             b.moveHome(false);
             b.deleteForward();
             // Deleting "a" freed one unit, so "x" goes in and "y" does not. The removed count is
             // 0 because the deletion was a separate edit.
             return b.insert(U"xy");
         },
         U"xbcdefg",
         7,
         {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEntryBuffer buffer(c.start, 7);
        const TextEntryBuffer::Change change = c.edit(buffer);
        EXPECT_TRUE(buffer.text() == c.text);
        EXPECT_EQ(buffer.units(), c.units);
        // After an edit the caret stands behind what went in, for example 3 + 4 = 7 in the first
        // row, so the rows need no caret column.
        EXPECT_EQ(buffer.caret(), c.change.start + c.change.inserted);
        EXPECT_EQ(change.start, c.change.start);
        EXPECT_EQ(change.removed, c.change.removed);
        EXPECT_EQ(change.inserted, c.change.inserted);
    }
}

} // namespace
