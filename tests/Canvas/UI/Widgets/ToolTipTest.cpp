#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/popups/SimpleToolTip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

// Counts the layouts a text change asks for.
class CountingToolTip : public UI::SimpleToolTip {
public:
    using SimpleToolTip::SimpleToolTip;
    void layout() override {
        ++layouts;
        SimpleToolTip::layout();
    }
    int layouts = 0;
};

class ToolTipTest : public WidgetTest::WidgetFixture {
protected:
    static std::vector<std::string> linesOf(const UI::ToolTip& tip) {
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < tip.lineCount(); ++i)
            lines.push_back(tip.line(i).toStdString());
        return lines;
    }
    // With line breaking on at the width (the fixed font is 6 pixels a byte).
    UI::SimpleToolTip* breaking(int maxWidth) {
        auto* tip = new UI::SimpleToolTip(frame());
        tip->setMaximumLineWidth(maxWidth);
        tip->setLineBreaking(true);
        return tip;
    }
};

TEST_F(ToolTipTest, StartsEmptyAndNamedToolTip) {
    auto* tip = new UI::SimpleToolTip(frame());
    EXPECT_EQ(tip->getName(), "ToolTip");
    EXPECT_EQ(tip->parent(), nullptr);
    EXPECT_EQ(tip->lineCount(), 0u);
    EXPECT_EQ(tip->line(0), "");
    EXPECT_FALSE(tip->lineBreaking());
    EXPECT_EQ(tip->maximumLineWidth(), 0);
}

TEST_F(ToolTipTest, NewlinesSplitTheTextAndTheSimpleLookSizesToTheWidestLine) {
    auto* tip = new UI::SimpleToolTip(frame());
    tip->setText("a\n\nb");
    EXPECT_THAT(linesOf(*tip), ElementsAre("a", "", "b"));
    EXPECT_EQ(tip->line(3), "");
    EXPECT_EQ(tip->width(), kCharWidth + 8);
    EXPECT_EQ(tip->height(), 3 * (kLineHeight + 2) + 2);

    tip->setText("wide line\nx");
    EXPECT_EQ(tip->maxLineWidth(), 9 * kCharWidth);
    EXPECT_EQ(tip->width(), 9 * kCharWidth + 8);
    EXPECT_EQ(tip->height(), 2 * (kLineHeight + 2) + 2);
}

TEST_F(ToolTipTest, TheSameTextTwiceLaysOutOnce) {
    auto* tip = new CountingToolTip(frame());
    tip->setText("Gain");
    tip->setText("Gain");
    EXPECT_EQ(tip->layouts, 1);
    tip->setText("Pan");
    EXPECT_EQ(tip->layouts, 2);
}

TEST_F(ToolTipTest, AnEmptyTextIsOneEmptyLineDrawnAsFrameAndFillOnly) {
    auto* tip = new UI::SimpleToolTip(frame());
    tip->setText("");
    EXPECT_THAT(linesOf(*tip), ElementsAre(""));
    EXPECT_EQ(tip->width(), 8);
    EXPECT_EQ(tip->height(), kLineHeight + 4);

    DrawRecorder recorder;
    drawAlone(*tip, recorder);
    ASSERT_EQ(recorder.ops.size(), 2u);
    EXPECT_EQ(recorder.ops[0].kind, Kind::Rect);
    EXPECT_EQ(recorder.ops[0].rect, UI::Rect(0, 7, 0, kLineHeight + 3));
    EXPECT_EQ(recorder.ops[0].mode, 0);
    EXPECT_EQ(recorder.ops[0].color, 0xFF000000u);
    EXPECT_EQ(recorder.ops[1].rect, UI::Rect(1, 6, 1, kLineHeight + 2));
    EXPECT_EQ(recorder.ops[1].mode, 1);
    EXPECT_EQ(recorder.ops[1].color, 0xFFFFFFE0u);
}

TEST_F(ToolTipTest, DrawsEachLineInDarkGreyBelowTheLastAtTheWindowsAlpha) {
    auto* tip = new UI::SimpleToolTip(frame());
    tip->applyAlpha(128);
    tip->setText("ab\ncd");
    DrawRecorder recorder;
    drawAlone(*tip, recorder);
    const std::vector<DrawRecorder::Op> texts = recorder.of(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "ab");
    EXPECT_EQ(texts[0].point, (UI::Point{4, 2}));
    EXPECT_EQ(texts[1].text, "cd");
    EXPECT_EQ(texts[1].point, (UI::Point{4, 2 + kLineHeight + 2}));
    for (const DrawRecorder::Op& op : recorder.ops)
        EXPECT_EQ(op.alpha, tip->drawAlpha());
    EXPECT_EQ(texts[0].color, 0xFF202020u);
}

TEST_F(ToolTipTest, LineBreakingFitsTheMaximumWidth) {
    struct Case {
        const char* text;
        int maxWidth;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // After the last blank that fits; the blank ends the line.
        {"one two three", 10 * kCharWidth, {"one two ", "three"}},
        // A hyphen breaks as a blank does.
        {"well-known words", 10 * kCharWidth, {"well-", "known ", "words"}},
        // A newline always starts a line, and resets the width.
        {"ab\ncdefgh ij", 8 * kCharWidth, {"ab", "cdefgh ", "ij"}},
        // No blank or hyphen: one byte before the first that does not fit.
        {"abcdefghijklmno", 10 * kCharWidth, {"abcdefghi", "jklmno"}},
        // A text that fits is left alone.
        {"short", 10 * kCharWidth, {"short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UI::SimpleToolTip* tip = breaking(c.maxWidth);
        tip->setText(c.text);
        EXPECT_THAT(linesOf(*tip), ElementsAreArray(c.lines));
    }
}

TEST_F(ToolTipTest, BreakingNeverSplitsACharacterAndAlwaysMovesOn) {
    // Two-byte characters, two of which are wider than the limit: each line
    // holds whole characters.
    UI::SimpleToolTip* tip = breaking(3 * kCharWidth);
    tip->setText("\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_THAT(linesOf(*tip), ElementsAre("\xC3\xA9", "\xC3\xA9", "\xC3\xA9"));

    // A limit narrower than one character: one character a line, no break
    // before the text and one break at each position.
    tip = breaking(kCharWidth - 1);
    tip->setText("abc");
    EXPECT_EQ(tip->text(), "a\nb\nc");
    tip->setText("\xE2\x82\xAC");
    EXPECT_EQ(tip->text(), "\xE2\x82\xAC");

    // A long text ends in a bounded number of lines.
    tip = breaking(kCharWidth - 1);
    tip->setText(String(std::string(3000, 'x')));
    EXPECT_LE(tip->lineCount(), 1001u);
    for (unsigned int i = 0; i + 1 < tip->lineCount(); ++i)
        EXPECT_EQ(tip->line(i), "x");
}

TEST_F(ToolTipTest, WithoutLineBreakingAWideLineMakesAWideWindow) {
    auto* tip = new UI::SimpleToolTip(frame());
    tip->setMaximumLineWidth(60);
    const std::string wide(200, 'w');
    tip->setText(String(wide));
    EXPECT_EQ(tip->lineCount(), 1u);
    EXPECT_EQ(tip->width(), 200 * kCharWidth + 8);
}

TEST_F(ToolTipTest, TheCanvasTextPropertySetsTheText) {
    auto* tip = new UI::SimpleToolTip(frame());
    ASSERT_TRUE(tip->setStringByName("Text", "Solo\nMute"));
    EXPECT_THAT(linesOf(*tip), ElementsAre("Solo", "Mute"));
}

} // namespace
