/*
 * Checks colour gradients at two levels: the function that interpolates a list of bands, and the
 * background and button that draw such a list as stacked rectangles. The widget tests set start
 * and end colours as properties, give the window a height and compare the stored bands with the
 * recorded fills. Setting the geometry recomputes the bands, so the colours go in first. A colour
 * of zero stops the recomputation and leaves the previous bands in place.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Widgets/RecordingParams.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "Canvas/UI/Tamsel/backgrounds/GradientBackground.h"
#include "Canvas/UI/Tamsel/buttons/GradientOnOffButton.h"
#include "Canvas/UI/Tamsel/pictures/GradientBands.h"
#include "Canvas/UI/Tamsel/text/Label.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::GradientBackground;
using UI::Tamsel::GradientOnOffButton;
using Kind = FamilyTest::DrawRecorder::Kind;
namespace GradientBands = UI::Tamsel::GradientBands;

TEST(GradientBandsTest, InterpolatesInHsvWithoutWrappingTheHue) {
    // Red to blue runs through green (hue 0 to 2/3), never through magenta.
    const std::vector<std::uint32_t> bands = GradientBands::interpolate(0xFFFF0000u, 0xFF0000FFu, 5);
    ASSERT_EQ(bands.size(), 5u);
    EXPECT_EQ(bands.front(), 0xFFFF0000u);
    EXPECT_EQ(bands.back(), 0xFF0000FFu);
    EXPECT_EQ(bands[2] & 0x00FFFFFFu, 0x0000FF00u) << std::hex << bands[2];
    for (const std::uint32_t band : bands)
        EXPECT_FALSE((band & 0xFF0000u) && (band & 0xFFu)) << "magenta-ish " << std::hex << band;
}

// Zero bands give an empty list and one band gives the start colour, the counts where dividing by
// count - 1 would go wrong. The start colour has a zero alpha on purpose: 0x00102030 comes back as
// 0xFF102030, so the bands are made opaque.
TEST(GradientBandsTest, CountsOfZeroAndOneAreSafe) {
    struct Case {
        unsigned int count;
        std::vector<std::uint32_t> bands;
    };
    const Case cases[] = {
        {0, {}},
        {1, {0xFF102030u}},
        {2, {0xFF102030u, 0xFF000000u}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientBands::interpolate(0x00102030u, 0xFF000000u, c.count), c.bands) << c.count;
}

TEST(GradientBandsTest, BlackToWhiteRisesInValueOnly) {
    const std::vector<std::uint32_t> bands = GradientBands::interpolate(0xFF000000u, 0xFFFFFFFFu, 30);
    ASSERT_EQ(bands.size(), 30u);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const std::uint32_t grey = bands[i] & 0xFFu;
        // Rebuilds the colour from its lowest channel, so a tint in red or green would show up as
        // a difference.
        EXPECT_EQ(bands[i], 0xFF000000u | grey << 16 | grey << 8 | grey) << i;
        if (i > 0) {
            // Thirty bands put 255 / 29, about 8.8 levels, between neighbours, so rounding can't
            // make two of them equal.
            EXPECT_GT(grey, bands[i - 1] & 0xFFu) << i;
        }
    }
    EXPECT_EQ(bands.back(), 0xFFFFFFFFu);
}

class GradientTest : public FamilyTest::FamilyFixture {
protected:
    // Draws the window once and keeps the filled rectangles in drawing order, so the front one is
    // the first painted.
    std::vector<FamilyTest::DrawRecorder::Op> fills(UI::Window& window) {
        FamilyTest::DrawRecorder dc;
        dc.setOrigin(UI::Point{});
        window.draw(dc);
        return dc.of(Kind::Rect);
    }

    WidgetTest::RecordingBoolParam value{false};
};

TEST_F(GradientTest, TheBackgroundHasOneBandPerRowUpToAHundred) {
    struct Case {
        int height;
        std::size_t bands;
        int bandHeight;
    };
    // The count is the height capped at 100 and the band height is the height divided by the
    // count, rounded down. A height of 250 gives 100 bands of 2 rows, the last on rows 198 and
    // 199; 150 gives 100 bands of 1 row.
    const Case cases[] = {{50, 50, 1}, {250, 100, 2}, {150, 100, 1}, {1, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        auto* gradient = new GradientBackground(frame(), panel, "Gradient");
        setOwnProperty<unsigned int>(*gradient, "Color Gradient Start", 0xFFFF0000u);
        setOwnProperty<unsigned int>(*gradient, "Color Gradient End", 0xFF0000FFu);
        gradient->setGeometry(0, 0, 30, c.height);
        ASSERT_EQ(gradient->bandColors().size(), c.bands) << c.height;
        const auto drawn = fills(*gradient);
        ASSERT_EQ(drawn.size(), c.bands) << c.height;
        // A height of zero leaves the lists empty, and calling front() or back() on them would be
        // undefined.
        if (c.bands > 0) {
            EXPECT_EQ(gradient->bandColors().front(), 0xFFFF0000u) << c.height;
            EXPECT_EQ(drawn.front().rect, UI::Rect(0, 29, 0, c.bandHeight - 1)) << c.height;
            const int lastTop = c.bandHeight * int(c.bands - 1);
            EXPECT_EQ(drawn.back().rect, UI::Rect(0, 29, lastTop, lastTop + c.bandHeight - 1)) << c.height;
        }
        // A single band shows the start colour, so the end colour is expected from two bands up.
        if (c.bands > 1) {
            EXPECT_EQ(gradient->bandColors().back(), 0xFF0000FFu) << c.height;
        }
        delete gradient;
    }
}

TEST_F(GradientTest, TheDefaultBackgroundIsUniformGreyAndAZeroColourFreezesIt) {
    auto* gradient = new GradientBackground(frame(), panel, "Gradient");
    EXPECT_EQ(gradient->bandColors().size(), 100u) << "the hue sweep until the first geometry";
    gradient->setGeometry(0, 0, 30, 20);
    ASSERT_EQ(gradient->bandColors().size(), 20u);
    for (const std::uint32_t band : gradient->bandColors())
        EXPECT_EQ(band, 0xFFDFDFDFu);

    setOwnProperty<unsigned int>(*gradient, "Color Gradient Start", 0u);
    // The new height would call for 10 bands. Still having 20 shows that the zero start colour
    // prevented the recomputation.
    gradient->setGeometry(0, 0, 30, 10);
    EXPECT_EQ(gradient->bandColors().size(), 20u) << "frozen";
}

TEST_F(GradientTest, TheButtonFillsSolidWithEqualColoursAndDrawsItsLabel) {
    auto* button = new GradientOnOffButton(frame(), panel, "Gradient");
    button->setGeometry(0, 0, 40, 20);
    for (bool on : {false, true}) {
        button->setOn(on);
        const auto drawn = fills(*button);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front().rect, UI::Rect(0, 39, 0, 19));
        // The solid fill uses the colour as it is, with its zero alpha, where interpolated bands
        // come out opaque.
        EXPECT_EQ(drawn.front().color, 0x000F0F0Fu);
    }
    EXPECT_EQ(button->label->getName(), "GradientButton Label");
    EXPECT_EQ(button->label->parent(), button);
}

TEST_F(GradientTest, TheButtonCapsItsBandsAtAHundredComparingTheHeightUnsigned) {
    struct Case {
        int height;
        std::size_t bands;
    };
    const Case cases[] = {{30, 30}, {150, 100}, {250, 100}, {1, 1}};
    for (const Case& c : cases) {
        auto* button = new GradientOnOffButton(frame(), panel, "Gradient");
        button->setGeometry(0, 0, 40, c.height);
        // Called directly with two different colours, which leaves the solid mode the button has
        // by default and takes the band count from the height set above.
        button->computeGradient(0xFF000000u, 0xFFFFFFFFu);
        EXPECT_FALSE(button->solid);
        EXPECT_EQ(button->gradient.size(), c.bands) << c.height;
        // The fill count equals the band count, so the label adds no rectangle of its own.
        EXPECT_EQ(fills(*button).size(), c.bands) << c.height;
        delete button;
    }
}

// Gives the on and off states distinct gradients and label colours, then checks that a click
// switches both together. With the off start colour at zero, the click back still changes the
// state and the label, but the bands of the on state remain.
TEST_F(GradientTest, TheButtonFollowsItsStateOnClickAndAZeroColourSuspendsIt) {
    auto* button = new GradientOnOffButton(frame(), panel, "Gradient");
    setOwnProperty<unsigned int>(*button, "Gradient Start Color Off", 0xFF000000u);
    setOwnProperty<unsigned int>(*button, "Gradient End Color Off", 0xFFFFFFFFu);
    setOwnProperty<unsigned int>(*button, "Gradient Start Color On", 0xFFFF0000u);
    setOwnProperty<unsigned int>(*button, "Gradient End Color On", 0xFF0000FFu);
    setOwnProperty<unsigned int>(*button, "Label On Color", 0xFF112233u);
    setOwnProperty<unsigned int>(*button, "Label Off Color", 0xFF445566u);
    button->setGeometry(0, 0, 40, 10);
    EXPECT_EQ(button->gradient.front(), 0xFF000000u);
    EXPECT_EQ(button->label->color(), 0xFF445566u);

    button->simulateClick();
    EXPECT_TRUE(button->isOn());
    EXPECT_EQ(button->gradient.front(), 0xFFFF0000u);
    EXPECT_EQ(button->label->color(), 0xFF112233u);

    setOwnProperty<unsigned int>(*button, "Gradient Start Color Off", 0u);
    button->simulateClick();
    EXPECT_FALSE(button->isOn());
    EXPECT_EQ(button->gradient.front(), 0xFFFF0000u) << "the off pair is suspended";
    EXPECT_EQ(button->label->color(), 0xFF445566u);
}

TEST_F(GradientTest, APressOnTheCaptionTogglesTheButton) {
    auto* button = new GradientOnOffButton(frame(), panel, "Gradient");
    // Emits the label's signal directly instead of sending mouse events, so this tests the link
    // from the caption to the button's state.
    button->label->pressed.emit();
    EXPECT_TRUE(button->isOn());
    button->label->pressed.emit();
    EXPECT_FALSE(button->isOn());
}

} // namespace
