/*
 * Steps a control background through hovering and through highlighting by its owner, and reads
 * back which set of pictures it shows. The set is known only by name: the first picture's name
 * without its corner suffix is the base, with "Highlight" added while highlighted. The mode given
 * to the constructor decides whether highlighting happens at all. A table of step strings covers
 * the handlers called directly, and the last test sends real moves through the frame.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using UI::Tamsel::ControlBackground;

class ControlBackgroundTest : public FamilyTest::FamilyFixture {
protected:
    // Cuts by length without checking the ending, so it relies on the first name being the top
    // left corner: "png/XHighlight_TopLeft.png" gives "png/XHighlight".
    static String shownBase(const ControlBackground& background) {
        const String first = background.imageNames()[0];
        return first.left(first.length() - String("_TopLeft.png").length());
    }
};

TEST_F(ControlBackgroundTest, StartsAsAPlainFieldOfTheDefaultSize) {
    auto* background = new ControlBackground(frame(), panel, "Field", 0);
    EXPECT_EQ(background->rect(), UI::Rect(0, 99, 0, 99));
    EXPECT_EQ(shownBase(*background), String(ControlBackground::kDefaultBase));
    EXPECT_EQ(background->getProperty<unsigned int>("Ruler Border Color").valueOr(0), 0xFF808084u);
    EXPECT_FALSE(background->wantsMouseMoves());
}

// Steps: 'e' mouse enter, 'l' leave, 'h' owner highlights, 'c' owner clears.
struct HighlightCase {
    const char* what;
    // With 1 the background asks for mouse moves and can highlight. With 0 it does neither, even
    // when the owner marks it.
    std::int32_t mode;
    // Run from left to right; a letter outside the four is skipped silently.
    const char* steps;
    // The state after the last step; the steps in between are not checked.
    bool highlightShown;
};

class ControlBackgroundHighlight : public ControlBackgroundTest,
                                   public ::testing::WithParamInterface<HighlightCase> {};

TEST_P(ControlBackgroundHighlight, ShowsTheHighlightSetWhileHoveredOrMarked) {
    const HighlightCase& c = GetParam();
    auto* background = new ControlBackground(frame(), panel, "Field", c.mode);
    EXPECT_EQ(background->wantsMouseMoves(), c.mode == 1);
    for (const char* step = c.steps; *step; ++step) {
        switch (*step) {
        case 'e':
            background->mouseEnter();
            break;
        case 'l':
            background->mouseLeave();
            break;
        case 'h':
            background->setHighlighted(true);
            break;
        case 'c':
            background->setHighlighted(false);
            break;
        }
    }
    const String base(ControlBackground::kDefaultBase);
    EXPECT_EQ(shownBase(*background), c.highlightShown ? base + "Highlight" : base);
}

// Hovering and the owner's mark are kept apart, and either one keeps the highlight up. "ehl" stays
// lit by the mark, "ehc" by the pointer, and "ehlc" has lost both. The first field becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, ControlBackgroundHighlight,
                         ::testing::Values(HighlightCase{"off_enter", 0, "e", false},
                                           HighlightCase{"off_marked", 0, "eh", false},
                                           HighlightCase{"enter", 1, "e", true},
                                           HighlightCase{"enter_leave", 1, "el", false},
                                           HighlightCase{"marked_outlives_leave", 1, "ehl", true},
                                           HighlightCase{"cleared_after_leave", 1, "ehlc", false},
                                           HighlightCase{"cleared_while_over", 1, "ehc", true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ControlBackgroundTest, ANewBaseKeepsTheHighlightState) {
    auto* background = new ControlBackground(frame(), panel, "Field", 1);
    background->mouseEnter();
    // The base changes while the pointer is over the field, so the new highlight set must appear
    // at once, without another enter.
    background->setBaseImage("png/X");
    EXPECT_EQ(shownBase(*background), String("png/XHighlight"));
    background->mouseLeave();
    EXPECT_EQ(shownBase(*background), String("png/X"));

    auto* plain = new ControlBackground(frame(), panel, "Plain", 0);
    plain->setBaseImage("png/Y");
    EXPECT_EQ(shownBase(*plain), String("png/Y"));
}

TEST_F(ControlBackgroundTest, TheFrameSendsEnterAndLeaveWithoutAButton) {
    auto* background = new ControlBackground(frame(), panel, "Field", 1);
    background->setGeometry(10, 10, 30, 20);
    // The pointer enters the host window before it moves. (20, 20) then lies inside the 30 by 20
    // field placed at (10, 10), and (150, 80) lies outside it.
    frame().onMouseEnteredHost();
    moveTo(UI::Point{20, 20}, 0);
    EXPECT_EQ(shownBase(*background), String(ControlBackground::kDefaultBase) + "Highlight");
    moveTo(UI::Point{150, 80}, 0);
    EXPECT_EQ(shownBase(*background), String(ControlBackground::kDefaultBase));
}

} // namespace
