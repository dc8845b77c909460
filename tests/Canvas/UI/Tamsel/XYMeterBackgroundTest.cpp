/*
 * Checks three passive panels: the meter background, the divider and the sunken background. Most
 * tests concern the meter, which composes its field and overlay into a picture of its own size,
 * keeps that picture until the size changes, and draws it followed by two edge lines. The picture
 * is bounded by the desktop size, and plain rectangles fill what lies beyond it. The tests read
 * the composed pixels directly and use a recorder for the drawing calls.
 */
#include "FamilyFixture.h"

#include "support/FixedDesktopSize.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackgroundDivider.h"
#include "Canvas/UI/Tamsel/backgrounds/IndentedBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/XYMeterBackground.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Line.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using UI::Tamsel::XYMeterBackground;
using WidgetTest::DrawRecorder;
using Kind = DrawRecorder::Kind;

class PassivePanelsTest : public FamilyTest::FamilyFixture {};

// Allows two steps in each channel, alpha included, for the rounding of the blend: 0xC8 matches
// 0xCA but not 0xCB. The int casts let the difference go below zero before abs is taken.
bool nearMeterColour(std::uint32_t actual, std::uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xFF);
        const int e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 2)
            return false;
    }
    return true;
}

TEST_F(PassivePanelsTest, MeterBackgroundIsRenderedOncePerSize) {
    auto* meter = new XYMeterBackground(frame(), panel, "Meter");
    EXPECT_EQ(meter->rect(), UI::Rect(0, 99, 0, 99));
    // The picture exists straight after construction, before anything is drawn.
    ASSERT_TRUE(meter->renderedBackground());
    EXPECT_EQ(meter->renderedBackground()->size(), UI::Size({100, 100}));

    // This copy of the pointer keeps the first picture alive, so a new one cannot get the same
    // address and pass for it.
    const std::shared_ptr<UI::DIBits> first = meter->renderedBackground();
    meter->setGeometry(10, 20, 100, 100);
    EXPECT_EQ(meter->renderedBackground(), first) << "moving keeps the rendering";
    // A single extra column is enough to compose anew.
    meter->setGeometry(10, 20, 101, 100);
    EXPECT_NE(meter->renderedBackground(), first);
    EXPECT_EQ(meter->renderedBackground()->size(), UI::Size({101, 100}));
}

TEST_F(PassivePanelsTest, MeterOverlayIsBlendedAtThreeQuartersOverTheField) {
    auto* meter = new XYMeterBackground(frame(), panel, "Meter");
    // The default overlay is not in the test archive: a plain field.
    EXPECT_EQ(meter->renderedBackground()->pixel(50, 50), XYMeterBackground::kFieldColor);

    UI::setOwnProperty<String>(*meter, "Background Overlay Image",
                               images.add("overlay", 10, 10, 0xFFFFFFFFu));
    // The 10 x 10 overlay must reach the far corner (39, 29) of the 40 x 30 panel. As it has one
    // plain colour, the test does not tell stretching from repeating.
    meter->setGeometry(0, 0, 40, 30);
    const std::shared_ptr<UI::DIBits>& rendered = meter->renderedBackground();
    // 0x22 + (0xFF - 0x22) x 192 / 255 = 0xC8, and so on.
    for (const UI::Point p : {UI::Point{0, 0}, UI::Point{39, 29}, UI::Point{20, 15}})
        EXPECT_TRUE(nearMeterColour(rendered->pixel(p.x, p.y), 0xFFC8C9CAu))
            << std::hex << rendered->pixel(p.x, p.y);
}

TEST_F(PassivePanelsTest, MeterDrawsItsPanelAndEdgesButNoChildren) {
    auto* meter = new XYMeterBackground(frame(), panel, "Meter");
    meter->setGeometry(0, 0, 60, 40);
    // If children were drawn, this line would appear as a fourth operation.
    new UI::Line(frame(), meter, "Child", UI::Window::CodeCreated, UI::Rect(0, 9, 0, 0), 0xFFFF0000u);
    meter->setAlphaProperty(200);
    DrawRecorder recorder;
    drawAlone(*meter, recorder);
    // The picture has to come first, or it would cover the edge lines.
    ASSERT_EQ(recorder.ops.size(), 3u);
    EXPECT_EQ(recorder.ops[0].kind, Kind::Bitmap);
    EXPECT_EQ(recorder.ops[0].point, UI::Point({0, 0}));
    EXPECT_EQ(recorder.ops[0].size, UI::Size({60, 40}));
    for (int i : {1, 2}) {
        EXPECT_EQ(recorder.ops[i].kind, Kind::Line);
        EXPECT_EQ(recorder.ops[i].color, XYMeterBackground::kEdgeColor);
        EXPECT_EQ(recorder.ops[i].mode, 0) << "not antialiased";
        EXPECT_EQ(recorder.ops[i].point, UI::Point({0, 0}));
    }
    // The lines run along the top and the left; each ends at the full width or height, one past
    // the last pixel.
    EXPECT_EQ(recorder.ops[1].to, UI::Point({60, 0}));
    EXPECT_EQ(recorder.ops[2].to, UI::Point({0, 40}));
    EXPECT_EQ(recorder.ops[0].alpha, meter->drawAlpha());
}

// A layout may make the panel far larger than any screen: the picture it
// composes stops at the screen's size, and the plain field covers the rest.
TEST_F(PassivePanelsTest, AMeterLargerThanTheScreenComposesAtMostTheScreen) {
    // Made before the meter, so that every picture composed in this test sees a 320 x 240 desktop.
    const FixedDesktopSize desktop(320, 240);
    auto* meter = new XYMeterBackground(frame(), panel, "Meter");
    UI::setOwnProperty<String>(*meter, "Background Overlay Image",
                               images.add("overlay", 10, 10, 0xFFFFFFFFu));
    // Composed in full, this would take ten thousand million pixels, about 40 GB at four bytes
    // each.
    meter->setGeometry(0, 0, 100000, 100000);
    const std::shared_ptr<UI::DIBits> rendered = meter->renderedBackground();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size(), UI::Size({320, 240}));
    // The last pixel of the bounded picture must carry the overlay too.
    EXPECT_TRUE(nearMeterColour(rendered->pixel(319, 239), 0xFFC8C9CAu))
        << std::hex << rendered->pixel(319, 239);

    // The bound works on width and height separately, so doubling the height still gives 320 x 240
    // and the same picture object.
    meter->setGeometry(0, 0, 100000, 200000);
    EXPECT_EQ(meter->renderedBackground(), rendered) << "the same bounded size is not composed again";

    DrawRecorder recorder;
    drawAlone(*meter, recorder);
    // One picture, two field rectangles and two edge lines, in that order.
    ASSERT_EQ(recorder.ops.size(), 5u);
    EXPECT_EQ(recorder.ops[0].kind, Kind::Bitmap);
    EXPECT_EQ(recorder.ops[0].size, UI::Size({320, 240}));
    // The first rectangle takes everything right of the picture over the full height, the second
    // just the strip beneath it. They share no pixel, so none is filled twice.
    const UI::Rect fields[] = {UI::Rect(320, 99999, 0, 199999), UI::Rect(0, 319, 240, 199999)};
    for (int i : {1, 2}) {
        EXPECT_EQ(recorder.ops[i].kind, Kind::Rect);
        EXPECT_EQ(recorder.ops[i].rect, fields[i - 1]);
        EXPECT_EQ(recorder.ops[i].color, XYMeterBackground::kFieldColor);
    }
    // The edges follow the panel's real size and not the bounded one.
    EXPECT_EQ(recorder.ops[3].to, UI::Point({100000, 0}));
    EXPECT_EQ(recorder.ops[4].to, UI::Point({0, 200000}));
}

TEST_F(PassivePanelsTest, DividerKeepsItsWidthAndTakesThePaletteColour) {
    // Set before the divider is made, since its colour is read right after construction.
    canvas->palette()->SetColor("ComboBoxPopupFrameColor", 0xFF303132u);
    auto* divider = new UI::Tamsel::ControlBackgroundDivider(frame(), panel, "Divider");
    EXPECT_EQ(divider->rect(), UI::Rect(0, 0, 0, 15));
    EXPECT_EQ(divider->color(), 0xFF303132u);
    EXPECT_FALSE(divider->isEnabled());
    EXPECT_EQ(divider->layoutOrigin(), UI::Window::LayoutCreated);
    // A width of 2 is asked for, but left and right both stay at 5, one pixel wide; position and
    // height are taken as given.
    divider->setGeometry(5, 0, 2, 30);
    EXPECT_EQ(divider->rect(), UI::Rect(5, 5, 0, 29));
}

TEST_F(PassivePanelsTest, IndentedBackgroundUsesItsNinePictures) {
    auto* background = new UI::Tamsel::IndentedBackground(frame(), panel, "Sunken");
    EXPECT_EQ(background->rect(), UI::Rect(0, 99, 0, 99));
    // Index 0 and index 8 are the opposite corners; the order of the seven pictures between them
    // is not checked here.
    EXPECT_EQ(background->imageNames()[0], String("png/IndentedBackground_TopLeft.png"));
    EXPECT_EQ(background->imageNames()[8], String("png/IndentedBackground_BottomRight.png"));
    EXPECT_EQ(background->layoutOrigin(), UI::Window::LayoutCreated);
}

} // namespace
