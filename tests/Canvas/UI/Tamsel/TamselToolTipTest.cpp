/*
 * Checks a tool tip's palette colours, the size it takes from its text and the order in which it
 * draws box and lines. The fixture installs the palette before any tip is made, and make sets the
 * wrap width before a test sets text, so each text is measured with wrapping on. Sizes are given
 * in the fixture's character width and line height.
 */
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/panels/ToolTip.h"

#include "Canvas/UI/QxPalette.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = WidgetTest::DrawRecorder::Kind;

class TamselToolTipTest : public WidgetTest::WidgetFixture {
protected:
    // The product's colours.
    TamselToolTipTest() { canvas->setPalette(std::make_unique<UI::QxPalette>()); }

    // As the main window sets it up: wrapping at 600 pixels.
    UI::Tamsel::ToolTip* make() {
        auto* tip = new UI::Tamsel::ToolTip(frame());
        tip->setMaximumLineWidth(600);
        tip->setLineBreaking(true);
        return tip;
    }
};

TEST_F(TamselToolTipTest, TakesItsColoursFromThePaletteAndFollowsARefresh) {
    UI::Tamsel::ToolTip* tip = make();
    EXPECT_EQ(tip->getName(), "ToolTip");
    EXPECT_EQ(tip->parent(), nullptr);
    EXPECT_EQ(tip->borderColor(), 0xFF222222u);
    EXPECT_EQ(tip->fillColor(), 0xFFD7D7F4u);
    EXPECT_EQ(tip->textColor(), 0xFF0E0E0Eu);
    // The fill is compared after colorsRefreshed, so this does not show whether the palette change
    // alone reaches the tip.
    canvas->setPaletteColor("TooltTipFillColor", 0xFF102030u);
    tip->colorsRefreshed();
    EXPECT_EQ(tip->fillColor(), 0xFF102030u);
}

TEST_F(TamselToolTipTest, AWrapWidthOf600SizesTheTipToItsText) {
    UI::Tamsel::ToolTip* tip = make();
    // The width is the longest line plus 8, the height is each line plus 2 and another 2 for the
    // whole. At 6 pixels a character "Bypass" gives 44. In the last case the blank stays on the
    // first line, so 91 characters give 554.
    struct Case {
        std::string text;
        int width;
        int height;
    } const cases[] = {
        {"a\nbbb", 3 * kCharWidth + 8, 2 * (kLineHeight + 2) + 2},
        {"Bypass", 6 * kCharWidth + 8, kLineHeight + 2 + 2},
        // 120 characters are 720 pixels: broken after the last blank that
        // fits in 600.
        {std::string(90, 'x') + " " + std::string(29, 'y'), 90 * kCharWidth + 8 + kCharWidth,
         2 * (kLineHeight + 2) + 2},
    };
    for (const Case& c : cases) {
        tip->setText(String(c.text));
        EXPECT_EQ(tip->width(), c.width) << c.text;
        EXPECT_EQ(tip->height(), c.height) << c.text;
        EXPECT_LE(tip->maxLineWidth(), 600) << c.text;
    }
}

TEST_F(TamselToolTipTest, DrawsTheBoxInThePaletteColoursAndEachLineBelowTheLast) {
    UI::Tamsel::ToolTip* tip = make();
    tip->setText("a\nbbb");
    WidgetTest::DrawRecorder recorder;
    drawAlone(*tip, recorder);
    const auto rects = recorder.of(Kind::Rect);
    // The border is a full rectangle and the fill a second one, a pixel smaller on each side, so
    // the order decides whether the frame stays visible.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].rect, UI::Rect(0, tip->width() - 1, 0, tip->height() - 1));
    EXPECT_EQ(rects[0].color, 0xFF222222u);
    EXPECT_EQ(rects[1].rect, UI::Rect(1, tip->width() - 2, 1, tip->height() - 2));
    EXPECT_EQ(rects[1].color, 0xFFD7D7F4u);
    const auto texts = recorder.of(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].point, (UI::Point{4, 2}));
    EXPECT_EQ(texts[1].point, (UI::Point{4, 2 + kLineHeight + 2}));
    EXPECT_EQ(texts[1].text, "bbb");
    EXPECT_EQ(texts[1].color, 0xFF0E0E0Eu);

    tip->setText("");
    // Without this the earlier operations would be counted again and four rectangles found.
    recorder.clearOps();
    drawAlone(*tip, recorder);
    EXPECT_EQ(recorder.of(Kind::Rect).size(), 2u);
    EXPECT_TRUE(recorder.of(Kind::Text).empty()) << "an empty text draws only the box";
}

} // namespace
