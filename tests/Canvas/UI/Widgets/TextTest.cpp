/*
 * Checks how a text sizes itself, paints, answers clicks, elides and maps points to characters.
 * The tests create a text, change it through setters or named properties, and draw it into a
 * recorder that lists the operations in order, so background, shadow and text are checked by their
 * place in that list. Expected widths build on kCharWidth, 6 pixels for each byte of the string,
 * not for each character. In pre-rendered mode the text is instead drawn into a bitmap that is
 * kept until a change, and the tests read its pixels.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/display/Text.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class TextTest : public WidgetTest::WidgetFixture {
protected:
    UI::Text* makeText(const String& text, checked_value<std::uint32_t> color = {}, bool autoSize = true) {
        return new UI::Text(frame(), nullptr, "Status", text, {}, UI::Window::CodeCreated, UI::Point{10, 20},
                            color, {}, autoSize);
    }
    static void setAlignment(UI::Text& text, UI::HAlignment alignment) {
        UI::setOwnProperty<UI::HAlignment>(text, "HAlignment", alignment);
    }
};

TEST_F(TextTest, AutoSizesToItsTextAndDrawsItAligned) {
    UI::Text* text = makeText("Monitor Status: Connected", 0xFF20C040u);
    const int width = 25 * kCharWidth;
    EXPECT_EQ(text->rect(), UI::Rect(10, 10 + width - 1, 20, 20 + kLineHeight - 1));

    struct Case {
        UI::HAlignment alignment;
        int x;
    };
    // Widened by hand, the text sits left, centred or right inside.
    text->setAutoSize(false);
    // The spare width of 21 is odd, so the centred case also shows the rounding: 21 / 2 gives 10.
    // The alignment value 7 is treated as left.
    text->setSize(width + 21, kLineHeight);
    for (const Case& c : {Case{UI::HAlignLeft, 0}, Case{UI::HAlignCenter, 10}, Case{UI::HAlignRight, 21},
                          Case{UI::HAlignment(7), 0}}) {
        setAlignment(*text, c.alignment);
        DrawRecorder dc;
        drawAlone(*text, dc);
        ASSERT_EQ(dc.ops.size(), 1u);
        EXPECT_EQ(dc.ops[0].kind, Kind::Text);
        EXPECT_EQ(dc.ops[0].point.x, c.x) << "alignment " << c.alignment;
        EXPECT_EQ(dc.ops[0].point.y, 0);
        EXPECT_EQ(dc.ops[0].text, String("Monitor Status: Connected"));
        EXPECT_EQ(dc.ops[0].color & 0xFFFFFFu, 0x20C040u);
        EXPECT_EQ(dc.ops[0].alpha, 255);
    }
}

TEST_F(TextTest, IsCreatedDisabledAndReportsClicksOnceEnabled) {
    UI::Text* text = makeText("Click");
    int pressed = 0;
    std::vector<UI::Point> rightPoints;
    text->pressed.connect([&] { ++pressed; }, observer.trackableInternals());
    text->rightPressed.connect([&](const UI::Point& p, unsigned int) { rightPoints.push_back(p); },
                               observer.trackableInternals());

    EXPECT_FALSE(press(*text)) << "a new text lets clicks through";
    release(*text);
    EXPECT_EQ(pressed, 0);

    text->setEnabled(true);
    EXPECT_TRUE(press(*text));
    release(*text);
    EXPECT_EQ(pressed, 1);
    // The point (3, 4) in a text placed at (10, 20) is (13, 24) in the frame.
    mouse(UITest::kRightDown, at(*text, UI::Point{3, 4}));
    ASSERT_EQ(rightPoints.size(), 1u);
    EXPECT_EQ(rightPoints[0].x, 13) << "frame coordinates";
    EXPECT_EQ(rightPoints[0].y, 24);
}

TEST_F(TextTest, AnEmptiedAutoSizedTextShrinksTowardsItsAnchor) {
    struct Case {
        UI::HAlignment alignment;
        int left;
    };
    // 10 characters (60 pixels) at x 10: the left edge, centre (40) or right
    // edge (70) stays.
    for (const Case& c : {Case{UI::HAlignLeft, 10}, Case{UI::HAlignCenter, 40}, Case{UI::HAlignRight, 70}}) {
        UI::Text* text = makeText("0123456789");
        setAlignment(*text, c.alignment);
        // The width drops from 60 to 0, and the left edge takes up none, half or all of the
        // difference: 10, 10 + 30 or 10 + 60.
        text->setText("");
        EXPECT_EQ(text->width(), 0);
        EXPECT_EQ(text->rect().left, c.left) << "alignment " << c.alignment;
        EXPECT_EQ(text->height(), kLineHeight);
        delete text;
    }
}

TEST_F(TextTest, AnEmptyTextSetsOnlyItsHeightAtConstruction) {
    auto* text = new UI::Text(frame(), nullptr, "Empty", "", {}, UI::Window::CodeCreated, {}, {}, {}, true);
    // Unlike emptying a text that had characters, building it empty leaves the width to the
    // caller: 40 stays, even with autosizing on and the width unlocked.
    text->setWidth(40);
    text->setWidthLocked(false);
    EXPECT_EQ(text->height(), kLineHeight);
    EXPECT_EQ(text->width(), 40);
}

TEST_F(TextTest, FeatheredBackgroundFadesInFrameByFrame) {
    UI::Text* text = makeText("abc", {}, false);
    text->setSize(20, 16);
    text->setBackground(0xFF000080u, 3);
    DrawRecorder dc;
    drawAlone(*text, dc);
    const std::vector<DrawRecorder::Op> rects = dc.of(Kind::Rect);
    ASSERT_EQ(rects.size(), 4u);
    // A feather of 3 gives three steps, each 1 pixel further in, and then the solid middle. The
    // alphas match the middle of each step: (i + 0.5) / 3 of 255 is 42.5, 127.5 and 212.5, rounded
    // up.
    const struct {
        UI::Rect rect;
        int mode;
        int alpha;
    } expected[] = {{UI::Rect(0, 19, 0, 15), 0, 43},
                    {UI::Rect(1, 18, 1, 14), 0, 128},
                    {UI::Rect(2, 17, 2, 13), 0, 213},
                    {UI::Rect(3, 16, 3, 12), 1, 255}};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].rect, expected[i].rect) << i;
        EXPECT_EQ(rects[i].mode, expected[i].mode) << i;
        EXPECT_EQ(rects[i].alpha, expected[i].alpha) << i;
        EXPECT_EQ(rects[i].color & 0xFFFFFFu, 0x000080u);
    }
    EXPECT_EQ(dc.ops.back().kind, Kind::Text) << "the text goes over the background";

    text->setBackground({}, 0);
    DrawRecorder plain;
    drawAlone(*text, plain);
    EXPECT_TRUE(plain.of(Kind::Rect).empty());
}

TEST_F(TextTest, ShadowUpAndLeftMovesTheTextAndGrowsTheAutoSize) {
    UI::Text* text = makeText("ab", 0xFFFFFFFFu);
    text->setDropShadow(0xFF000000u, UI::Point{-2, -2});
    // A shadow 2 up and 2 left needs 2 more pixels each way. The shadow takes the aligned position
    // and the text moves to (2, 2), so neither is drawn at negative coordinates.
    EXPECT_EQ(text->width(), 2 * kCharWidth + 2);
    EXPECT_EQ(text->height(), kLineHeight + 2);
    DrawRecorder dc;
    drawAlone(*text, dc);
    ASSERT_EQ(dc.ops.size(), 2u);
    EXPECT_EQ(dc.ops[0].point.x, 0) << "the shadow first, at the aligned position";
    EXPECT_EQ(dc.ops[0].color & 0xFFFFFFu, 0u);
    // The shadow gets three quarters of the full alpha: 255 * 3 = 765, shifted right by 2, is 191.
    EXPECT_EQ(dc.ops[0].alpha, (255 * 3) >> 2);
    EXPECT_EQ(dc.ops[1].point.x, 2);
    EXPECT_EQ(dc.ops[1].point.y, 2);

    // With the shadow disabled the colour stays but counts for nothing.
    UI::setOwnProperty<bool>(*text, "Drop Shadow Enabled", false);
    text->autoSize();
    EXPECT_EQ(text->width(), 2 * kCharWidth);
    DrawRecorder off;
    drawAlone(*text, off);
    ASSERT_EQ(off.ops.size(), 1u);
    EXPECT_EQ(off.ops[0].point.x, 0);
}

TEST_F(TextTest, AColourArgumentsAlphaBecomesTheWindowsAlpha) {
    UI::Text* text = makeText("half", 0x80FFFFFFu);
    EXPECT_EQ(text->getProperty<unsigned int>("Alpha").valueOr(0), 0x80u);
    DrawRecorder dc;
    drawAlone(*text, dc);
    ASSERT_EQ(dc.ops.size(), 1u);
    EXPECT_EQ(dc.ops[0].alpha, 0x80);
}

TEST_F(TextTest, PaletteColourFollowsTheRefreshedPalette) {
    auto palette = std::make_unique<UI::Palette>();
    palette->SetColor("Status Text", 0xC0102030u);
    canvas->setPalette(std::move(palette));
    auto* text = new UI::Text(frame(), nullptr, "Status", "x", {}, UI::Window::CodeCreated, {}, {},
                              String("Status Text"), true);
    EXPECT_EQ(text->color(), 0xC0102030u);
    EXPECT_EQ(text->propertyAlpha(), 0xC0);

    canvas->palette()->SetColor("Status Text", 0xFF405060u);
    // The text looks its palette name up again here, and both colour and alpha come from the new
    // entry.
    text->refreshColors(false);
    EXPECT_EQ(text->color(), 0xFF405060u);
    EXPECT_EQ(text->propertyAlpha(), 0xFF);

    auto* unknown = new UI::Text(frame(), nullptr, "Unknown", "x", {}, UI::Window::CodeCreated, {}, {},
                                 String("No Such Colour"), true);
    EXPECT_EQ(unknown->color(), 0u);
    EXPECT_EQ(unknown->propertyAlpha(), 0) << "an unknown palette name makes the text invisible";
}

TEST_F(TextTest, AlignmentChangeAloneDoesNotRepaint) {
    UI::Text* text = makeText("abc");
    frame().paint(true);
    const std::size_t dirty = frame().dirtyRects().size();
    setAlignment(*text, UI::HAlignRight);
    EXPECT_EQ(frame().dirtyRects().size(), dirty);
    EXPECT_EQ(text->alignment(), UI::HAlignRight);
}

TEST_F(TextTest, AlignmentNamesAreRegisteredForLayouts) {
    // Making a text is what registers the names under TextHAlignment with the canvas, so it comes
    // before the parsing.
    UI::Text* text = makeText("abc");
    Util::PropertySerialization& types = canvas->propertySerialization();
    const boost::any parsed = types.deserializeValue("TextHAlignment", "center");
    // The pointer form of any_cast gives null for another type, where the value form below would
    // throw.
    ASSERT_NE(boost::any_cast<UI::HAlignment>(&parsed), nullptr);
    EXPECT_EQ(boost::any_cast<UI::HAlignment>(parsed), UI::HAlignCenter);
    EXPECT_EQ(types.serializeValue("TextHAlignment", boost::any(UI::HAlignRight)).valueOr(String("")),
              String("Right"));
    (void)text;
}

TEST_F(TextTest, FontChangeResizesAndAnnounces) {
    UI::Text* text = makeText("abcd");
    int changes = 0;
    text->fontChanged.connect([&] { ++changes; }, observer.trackableInternals());
    // A new text does not count as having font 0 yet, so the first call is a change and the second
    // is not.
    text->setFont(0u);
    EXPECT_EQ(changes, 1);
    text->setFont(0u);
    EXPECT_EQ(changes, 1) << "an equal font changes nothing";
    UI::setOwnProperty<unsigned int>(*text, "Font", 5u);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(text->width(), 4 * kCharWidth) << "an unknown font index measures with font 0";
}

TEST_F(TextTest, ElisionKeepsHeadTailOrBoth) {
    UI::Text* text = makeText("");
    const String source("abcdefghijklmnop");
    // 16 characters are 96 pixels; "…" is 18 (three bytes); a result may
    // fill the width exactly.
    struct Case {
        int mode;
        int width;
        const char* expected;
    };
    // At width 60 the ellipsis leaves 60 - 18 = 42 pixels, or 7 characters: all from the head in
    // mode 0, 4 from the head and 3 from the tail in mode 1, all from the tail in mode 2. The
    // whole text needs 96 and fits in 97. Below 18 not even the ellipsis fits and the result is
    // empty.
    for (const Case& c : {Case{0, 60, "abcdefg\xE2\x80\xA6"}, Case{1, 60, "abcd\xE2\x80\xA6nop"},
                          Case{2, 60, "\xE2\x80\xA6jklmnop"}, Case{0, 97, "abcdefghijklmnop"},
                          Case{1, 17, ""}, Case{2, 18, "\xE2\x80\xA6"}}) {
        EXPECT_EQ(text->elidedText(source, c.width, c.mode), String(c.expected))
            << "mode " << c.mode << " width " << c.width;
    }
}

// The literal is split because a hex escape takes in every hex digit that follows, and b is one:
// joined, it would read \xA9b.
TEST_F(TextTest, CharacterIndexLandsOnUtf8Boundaries) {
    // "aé" then "b": é is two bytes, 12 pixels wide; boundaries at 0, 1, 3, 4.
    UI::Text* text = makeText("a\xC3\xA9"
                              "b");
    struct Case {
        int x;
        int index;
    };
    // Boundaries lie at x 0, 6, 18 and 24, and a point goes to the nearer one, from halfway on to
    // the right one: 3 is half of the a, 12 = 6 + 12 / 2 is half of the é, and 21 = 18 + 3 is half
    // of the b. Index 2, inside the é, is not among the results.
    for (const Case& c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{11, 1}, Case{12, 3}, Case{20, 3},
                          Case{21, 4}, Case{500, 4}}) {
        const checked_value<int> index = text->characterIndexAt(UI::Point{c.x, 0});
        ASSERT_TRUE(index.valid);
        EXPECT_EQ(index.value, c.index) << "x " << c.x;
    }
    text->setText("");
    EXPECT_FALSE(text->characterIndexAt(UI::Point{0, 0}).valid);
}

TEST_F(TextTest, PreRenderedImageIsBuiltOnceAndDroppedByChanges) {
    UI::Text* text = makeText("ab", 0xFF336699u);
    text->setPreRendered(true);
    DrawRecorder dc;
    drawAlone(*text, dc);
    ASSERT_EQ(dc.of(Kind::Bitmap).size(), 1u);
    EXPECT_TRUE(dc.of(Kind::Text).empty());
    // Holding the pointer keeps the first image alive, so a new one could not turn up at the same
    // address and pass for it.
    const std::shared_ptr<UI::DIBits> image = text->preRenderedImage();
    ASSERT_TRUE(image);
    // The glyph blocks are fully covered: the text's colour at full alpha;
    // below the ascent nothing.
    EXPECT_EQ(image->pixel(1, 1), 0xFF336699u);
    EXPECT_EQ(image->pixel(1, kLineHeight - 1) >> 24, 0u);

    drawAlone(*text, dc);
    EXPECT_EQ(text->preRenderedImage(), image) << "kept while nothing changes";
    text->setColor(0xFF000000u);
    EXPECT_FALSE(text->preRenderedImage());
    // A change only drops the image; the next drawing builds it again.
    drawAlone(*text, dc);
    ASSERT_TRUE(text->preRenderedImage());
    text->setText("abc");
    EXPECT_FALSE(text->preRenderedImage());
}

TEST_F(TextTest, PreRenderedShadowShowsInTheShadowColour) {
    UI::Text* text = makeText("a", 0xFFFFFFFFu);
    text->setDropShadow(0xFF0000FFu, UI::Point{2, 2});
    text->setPreRendered(true);
    DrawRecorder dc;
    drawAlone(*text, dc);
    const std::shared_ptr<UI::DIBits> image = text->preRenderedImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(0, 0), 0xFFFFFFFFu) << "text";
    // The letter covers x 0 to 5 and its shadow, 2 to the right, x 2 to 7, so x 7 has shadow only.
    const std::uint32_t shadow = image->pixel(7, 11);
    EXPECT_EQ(shadow & 0xFFFFFFu, 0x0000FFu) << "shadow colour where only the shadow covers";
    EXPECT_EQ(shadow >> 24, (255u * 3) >> 2);
}

TEST_F(TextTest, RenderTextToBitmapColoursTheCoverage) {
    // The size is in units and the bitmap in device pixels: 20 * 2 = 40 wide, with the two letters
    // taking 2 * 6 * 2 = 24, so x 30 stays transparent.
    const std::shared_ptr<UI::DIBits> bits =
        UI::renderTextToBitmap("ab", font(), UI::Size{20, 13}, 0xFF112233u, 2.0f);
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->width(), 40);
    EXPECT_EQ(bits->scaleFactor(), 2.0f);
    EXPECT_EQ(bits->pixel(2, 2), 0xFF112233u);
    EXPECT_EQ(bits->pixel(30, 2), 0u) << "past the text's 24 device pixels";
}

} // namespace
