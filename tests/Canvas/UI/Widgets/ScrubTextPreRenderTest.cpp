/*
 * Paints a ScrubText into a DrawRecorder and checks whether its readout comes out as a text op or,
 * once pre-rendering is on, as one image op. The image is made during a paint and then kept by the
 * widget, so the tests paint before they read textImage(). Changes to the value, colour or enabled
 * state drop the image at once, and the next paint makes a new one. The fixture holds the one
 * widget and the parameter it is bound to.
 */
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Widgets/values/ScrubText.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using PreRenderKind = WidgetTest::DrawRecorder::Kind;

// "0.50" in the fixed-metrics font: 4 x 6 pixels wide, a line high; its
// glyphs are solid blocks from the top down to the baseline (10 rows).
class ScrubTextPreRenderTest : public WidgetTest::WidgetFixture {
protected:
    static constexpr int kTextWidth = 4 * kCharWidth;

    // A width of 60 leaves 36 pixels beside the 24-pixel text, so a change of alignment shows in
    // the recorded position.
    ScrubTextPreRenderTest() {
        scrub = new UI::ScrubText(frame(), nullptr, "Gain", &gain);
        scrub->move(10, 10);
        scrub->setWidth(60);
        scrub->setColor(0xFF112233u);
    }

    // What a paint draws of the kind.
    std::vector<DrawRecorder::Op> drawn(PreRenderKind kind) {
        // A new recorder for each call, so the result holds the ops of this one paint.
        DrawRecorder dc;
        drawAlone(*scrub, dc);
        return dc.of(kind);
    }
    // The colour of the pre-rendered image at a point; 1 without an image.
    std::uint32_t imagePixel(int x, int y) const {
        const std::shared_ptr<UI::Image>& image = scrub->textImage();
        const std::shared_ptr<UI::DIBits> bits = image ? image->bitmapForScale(1.0f) : nullptr;
        // The 1 differs from transparent 0 and from the opaque colours tested, so a missing image
        // cannot pass for an expected pixel.
        return bits ? bits->pixel(x, y) : 1u;
    }

    WidgetTest::RecordingFloatParam gain{0.5f, value_range<float>{0.0f, 1.0f}, ""};
    UI::ScrubText* scrub = nullptr;
};

TEST_F(ScrubTextPreRenderTest, APreRenderedTextIsDrawnAsOneImageInTheWindowsColour) {
    ASSERT_EQ(scrub->displayText(), String("0.50"));
    EXPECT_EQ(drawn(PreRenderKind::Text).size(), 1u) << "glyph by glyph by default";
    EXPECT_EQ(scrub->textImage(), nullptr);

    scrub->setPreRender(true);
    EXPECT_TRUE(drawn(PreRenderKind::Text).empty());
    std::vector<DrawRecorder::Op> images = drawn(PreRenderKind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].size, (UI::Size{kTextWidth, kLineHeight}));
    EXPECT_EQ(images[0].point, (UI::Point{0, 0}));
    EXPECT_EQ(images[0].alpha, 255);
    EXPECT_EQ(imagePixel(2, 2), 0xFF112233u) << "ink takes the colour, opaque";
    // The glyphs fill rows 0 to 9, so row 11 is inside the image but beneath the ink.
    EXPECT_EQ(imagePixel(2, 11), 0u) << "below the glyphs: transparent";

    scrub->alignment = 1;
    images = drawn(PreRenderKind::Image);
    ASSERT_EQ(images.size(), 1u);
    // Centred: (60 - 24) / 2 = 18.
    EXPECT_EQ(images[0].point, (UI::Point{(60 - kTextWidth) / 2, 0}));

    scrub->setAlphaProperty(128);
    images = drawn(PreRenderKind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].alpha, 128) << "the window's own alpha";
}

TEST_F(ScrubTextPreRenderTest, TheImageIsRenderedAgainOnlyAfterTheTextColourOrStateChanged) {
    scrub->setPreRender(true);
    drawn(PreRenderKind::Image);
    // Holding a shared pointer keeps the first image alive, so an equal pointer later proves reuse
    // and not a new image at the same address.
    const std::shared_ptr<UI::Image> first = scrub->textImage();
    ASSERT_NE(first, nullptr);
    drawn(PreRenderKind::Image);
    EXPECT_EQ(scrub->textImage(), first) << "kept between paints";

    gain.setValue(0.25f);
    EXPECT_EQ(scrub->textImage(), nullptr) << "a new value";
    drawn(PreRenderKind::Image);
    ASSERT_NE(scrub->textImage(), nullptr);

    scrub->setColor(0xFF445566u);
    EXPECT_EQ(scrub->textImage(), nullptr) << "a new colour";
    drawn(PreRenderKind::Image);
    EXPECT_EQ(imagePixel(2, 2), 0xFF445566u);

    scrub->setEnabled(false);
    EXPECT_EQ(scrub->textImage(), nullptr) << "disabled";
    // Disabling drops the image but not the text: the next paint still draws one, until
    // hideTextWhenDisabled is set.
    EXPECT_EQ(drawn(PreRenderKind::Image).size(), 1u);
    scrub->hideTextWhenDisabled = true;
    EXPECT_TRUE(drawn(PreRenderKind::Image).empty());
    // Enabled again first, because hideTextWhenDisabled is still set and would also suppress the
    // text op expected at the end.
    scrub->setEnabled(true);

    scrub->setPreRender(false);
    EXPECT_EQ(scrub->textImage(), nullptr);
    EXPECT_TRUE(drawn(PreRenderKind::Image).empty());
    EXPECT_EQ(drawn(PreRenderKind::Text).size(), 1u);
}

} // namespace
