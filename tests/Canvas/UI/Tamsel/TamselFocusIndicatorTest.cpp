/*
 * Checks the focus indicator's geometry and the exact line strokes of its styles. The helper sizes
 * the indicator, sets a style and draws it into a recorder, and the tests compare end points,
 * drawing mode, colour and alpha. One indicator made by the fixture serves every call within a
 * test, so the style and size set last stay in force.
 */
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/panels/FocusIndicator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = WidgetTest::DrawRecorder::Kind;
using UI::Point;

class TamselFocusIndicatorTest : public WidgetTest::WidgetFixture {
protected:
    TamselFocusIndicatorTest() { indicator = new UI::Tamsel::FocusIndicator(frame(), nullptr); }

    // Comparing the total with the number of lines makes any other kind of operation fail the
    // test, although only the lines are returned.
    std::vector<WidgetTest::DrawRecorder::Op> strokes(int width, int height, int style) {
        indicator->setGeometry(0, 0, width, height);
        indicator->setStyle(style);
        WidgetTest::DrawRecorder recorder;
        drawAlone(*indicator, recorder);
        EXPECT_EQ(recorder.ops.size(), recorder.of(Kind::Line).size()) << "lines only";
        return recorder.of(Kind::Line);
    }

    UI::Tamsel::FocusIndicator* indicator = nullptr;
};

TEST_F(TamselFocusIndicatorTest, GrowsTheFocusRectangleByTwoOnEverySide) {
    EXPECT_EQ(indicator->getName(), "FocusIndicator");
    // Edges are inclusive: columns 10 to 59 and rows 20 to 39 are 50 x 20, and two more on each
    // side make 54 x 24.
    const UI::Rect grown = indicator->adjustFocusRect(UI::Rect(10, 59, 20, 39));
    EXPECT_EQ(grown, UI::Rect(8, 61, 18, 41));
    EXPECT_EQ(grown.width(), 54);
    EXPECT_EQ(grown.height(), 24);
}

TEST_F(TamselFocusIndicatorTest, EachStyleDrawsItsSixStrokes) {
    // Strokes are compared by index, so their order and direction count too. Style 0 stays within
    // the 54 x 24 area, with corners at 53 and 23; style 1 lies outside it, from x -13 to 66
    // around row 12; style 2 expects no strokes.
    struct Case {
        int style;
        std::vector<std::pair<Point, Point>> lines;
    } const cases[] = {
        {0,
         {{{0, 0}, {0, 23}},
          {{53, 0}, {53, 23}},
          {{0, 0}, {5, 0}},
          {{0, 23}, {5, 23}},
          {{48, 0}, {53, 0}},
          {{48, 23}, {53, 23}}}},
        {1,
         {{{-13, 12}, {-3, 12}},
          {{-8, 7}, {-3, 12}},
          {{-8, 17}, {-3, 12}},
          {{56, 12}, {66, 12}},
          {{61, 7}, {56, 12}},
          {{61, 17}, {56, 12}}}},
        {2, {}},
    };
    for (const Case& c : cases) {
        const auto drawn = strokes(54, 24, c.style);
        ASSERT_EQ(drawn.size(), c.lines.size()) << c.style;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].point, c.lines[i].first) << c.style << " stroke " << i;
            EXPECT_EQ(drawn[i].to, c.lines[i].second) << c.style << " stroke " << i;
            EXPECT_EQ(drawn[i].mode, 0) << "not anti-aliased";
        }
    }
}

TEST_F(TamselFocusIndicatorTest, ThePaletteColourGivesTheStrokesTheirColourAndAlpha) {
    canvas->setPaletteColor("FocusIndicatorColor", 0x80FF0000u);
    for (const auto& line : strokes(20, 10, 0)) {
        EXPECT_EQ(line.color, 0x80FF0000u);
        // The alpha is the top byte of the palette colour, 0x80 of 0x80FF0000.
        EXPECT_EQ(line.alpha, 0x80);
    }
}

} // namespace
