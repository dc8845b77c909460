/*
 * Checks the slider's own behaviour: how pixels map to positions, what a resize does to the
 * position, how active and enabled states differ, and where its companion windows live. The
 * readout and units label are siblings of the slider, not children, so tests also cover their
 * placement, state and destruction. Draw style matters throughout: style 0 rescales the position
 * on resize, while style 1 keeps it and changes height and alignment. Handle pictures are checked
 * by the size the slider reports after a lookup or fallback.
 */
#include "SliderFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/sliders/SliderGroup.h"
#include "Canvas/UI/Tamsel/sliders/SliderReadoutText.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/SliderGroup.h"

#include <gtest/gtest.h>

namespace {

using FamilyTest::DrawRecorder;

using UI::Tamsel::Slider;

class TamselSliderTest : public FamilyTest::SliderFixture {};

TEST_F(TamselSliderTest, MapsPositionsOnAHorizontalTrack) {
    Slider* slider = makeSlider();
    slider->setGeometry(0, 0, 120, 15);
    EXPECT_EQ(slider->height(), 15) << "draw style 0 is \"Slider Height\" high";
    // The track length is width - handle width + 2, here 120 - 15 + 2 = 107, because the handle
    // may stick out by one pixel at either end: its origin runs from -1 to 106.
    EXPECT_EQ(slider->maximum(), 107u);
    EXPECT_EQ(slider->handleOrigin(0).value, (UI::Point{-1, 0}));
    EXPECT_EQ(slider->handleOrigin(107).value, (UI::Point{106, 0}));
    EXPECT_EQ(slider->thumbExtents(), (std::pair<int, int>{7, 7}));
    // A handle at position p has its centre at p - 1 + 7 = p + 6, so x 10 maps to 10 - 6 = 4.
    EXPECT_EQ(slider->positionFromPoint(UI::Point{10, 5}, false), 4);
    // With true as second argument the result is held within the track: x 3 would give -3 and
    // becomes 0, x 500 would give 494 and becomes 107.
    EXPECT_EQ(slider->positionFromPoint(UI::Point{3, 5}, true), 0);
    EXPECT_EQ(slider->positionFromPoint(UI::Point{500, 5}, true), 107);

    slider->setPosition(50);
    slider->setGeometry(0, 0, 70, 15);
    EXPECT_EQ(slider->maximum(), 57u);
    // The position keeps its share of the track: 50 * 57 / 107 = 26.64, rounded to the nearest
    // position and not cut to 26.
    EXPECT_EQ(slider->position(), 27u) << "26.64 rounded";
}

TEST_F(TamselSliderTest, DrawStyleOneKeepsThePositionOnResize) {
    Slider* slider = makeSlider();
    slider->setGeometry(0, 0, 120, 15);
    UI::setOwnProperty<unsigned int>(*slider, "Draw Style", 1u);
    slider->setPosition(50);
    slider->setGeometry(0, 0, 70, slider->height());
    // Style 1 has a shorter track, 70 - 15 - 3 = 52. The old position 50 still fits, so it can
    // stay as it is.
    EXPECT_EQ(slider->maximum(), 70u - kHandleWidth - 3);
    EXPECT_EQ(slider->position(), 50u);
}

// Sizes at which the handle leaves no usable track, for both orientations and for the fat type.
struct ShortTrackCase {
    const char* what;
    int orientation;
    std::int32_t type;
    int width;
    int height;
};

class TamselSliderShortTrack : public TamselSliderTest,
                               public ::testing::WithParamInterface<ShortTrackCase> {};

TEST_P(TamselSliderShortTrack, KeepsItsOldLength) {
    const ShortTrackCase& c = GetParam();
    Slider* slider = makeSlider(c.orientation, c.type);
    // Taken before the resize, as the rule is that the previous length survives. By the horizontal
    // formula a width of 12 would give 12 - 15 + 2 = -1, which an unsigned maximum can't hold.
    const unsigned int before = slider->maximum();
    slider->setGeometry(0, 0, c.width, c.height);
    EXPECT_EQ(slider->maximum(), before);
}

INSTANTIATE_TEST_SUITE_P(Tracks, TamselSliderShortTrack,
                         ::testing::Values(ShortTrackCase{"horizontal_12_wide", 0, Slider::Standard, 12, 15},
                                           ShortTrackCase{"vertical_fat_22_high", 1, Slider::Fat, 32, 22},
                                           ShortTrackCase{"vertical_16_high", 1, Slider::Standard, 21, 16}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TamselSliderTest, AnInactiveSliderGreysItselfAndItsReadoutButNotWhenOnlyDisabled) {
    Slider* slider = makeSlider();
    slider->setActive(false);
    EXPECT_EQ(slider->ownAlpha(), 120);
    // Being inactive greys the slider without disabling it, while the readout and units label are
    // both greyed and disabled.
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_FALSE(slider->readout()->isEnabled());
    EXPECT_EQ(slider->readout()->propertyAlpha(), 120);
    EXPECT_FALSE(slider->unitsLabel()->isEnabled());
    EXPECT_EQ(slider->unitsLabel()->propertyAlpha(), 120);

    // The slider is made active again first, so that the checks below see the effect of being
    // disabled alone.
    slider->setActive(true);
    slider->setEnabled(false);
    EXPECT_EQ(slider->ownAlpha(), 255) << "only being active decides the alpha";
    EXPECT_FALSE(slider->readout()->isEnabled());
}

TEST_F(TamselSliderTest, ReadoutAndUnitsLiveBesideTheSliderOrItsFamilyGroup) {
    Slider* alone = makeSlider();
    EXPECT_EQ(alone->readout()->parent(), panel);
    EXPECT_EQ(alone->unitsLabel()->parent(), panel);

    // A family group is skipped when the parent is chosen: the readout goes to the group's own
    // parent, the panel. An ordinary window such as Host below is not skipped.
    auto* group = new UI::Tamsel::SliderGroup(frame(), panel, "Gain", String(""), 0, nullptr);
    Slider* grouped = group->familySlider();
    ASSERT_NE(grouped, nullptr);
    EXPECT_EQ(grouped->readout()->parent(), panel);
    EXPECT_EQ(grouped->unitsLabel()->parent(), panel);

    auto* host = new UI::Window(frame(), panel, "Host");
    Slider* inner = makeSlider(0, Slider::Standard, host);
    EXPECT_EQ(inner->readout()->parent(), host);

    // Counted after all other windows exist, so that only the deletion changes it: the slider, its
    // readout and its units label make 3.
    const std::size_t before = panel->childList().size();
    delete alone;
    EXPECT_EQ(panel->childList().size(), before - 3) << "the slider takes its readout and units label along";
}

TEST_F(TamselSliderTest, AParentDestroyedFirstLeavesNothingBehind) {
    auto* host = new UI::Window(frame(), panel, "Host");
    auto* inner = new UI::Window(frame(), host, "Inner");
    // The slider, readout and units label are all children of Inner, so the teardown of Host
    // reaches all three. Neither the slider nor its parent may delete a companion that is already
    // gone.
    makeSlider(0, Slider::Standard, inner);
    const std::size_t before = panel->childList().size();
    delete host;
    // Only Host was a direct child of the panel, so exactly one entry disappears.
    EXPECT_EQ(panel->childList().size(), before - 1);
}

TEST_F(TamselSliderTest, DrawStyleOneRightAlignsAndGrowsByTheHandle) {
    Slider* slider = makeSlider();
    auto* readout = static_cast<UI::Tamsel::SliderReadoutText*>(slider->readout());
    ASSERT_TRUE(readout->background()->isVisible());
    EXPECT_EQ(readout->alignment(), UI::HAlignCenter);
    EXPECT_TRUE(slider->grooveOffset);

    // The colour is set before the style changes, to show that it survives the switch to style 1
    // and the one back.
    UI::setOwnProperty<unsigned int>(*slider, "Text Readout Color", 0xFF102030u);
    UI::setOwnProperty<unsigned int>(*slider, "Draw Style", 1u);
    EXPECT_EQ(readout->alignment(), UI::HAlignRight);
    EXPECT_FALSE(readout->background()->isVisible());
    EXPECT_FALSE(slider->grooveOffset);
    // In style 1 the height is no longer "Slider Height" but the sum of the readout, the handle
    // and 15 more pixels.
    EXPECT_EQ(slider->height(), readout->height() + kHandleHeight + 15);
    EXPECT_EQ(readout->color(), 0xFF102030u);

    // Going back restores alignment and groove offset, but not the background, so the switch is
    // not a full undo.
    UI::setOwnProperty<unsigned int>(*slider, "Draw Style", 0u);
    EXPECT_EQ(readout->alignment(), UI::HAlignCenter);
    EXPECT_TRUE(slider->grooveOffset);
    EXPECT_FALSE(readout->background()->isVisible()) << "stays hidden until something shows it";
    EXPECT_EQ(readout->color(), 0xFF102030u);
}

TEST_F(TamselSliderTest, AltPressOnTheReadoutResetsWithoutOpeningTheEditor) {
    Slider* slider = makeSlider();
    slider->setGeometry(0, 0, 120, 15);
    int alt = 0;
    int pressed = 0;
    // The observer ties both connections to its own lifetime; the handlers write to the local
    // counters above.
    slider->altClicked.connect([&] { ++alt; }, observer.trackableInternals());
    slider->readoutPressed.connect([&] { ++pressed; }, observer.trackableInternals());
    platform->alt = true;
    slider->readout()->pressed.emit();
    // The key is released before the second press, which must take the ordinary path.
    platform->alt = false;
    EXPECT_EQ(alt, 1);
    // An Alt press is reported through altClicked alone: neither readoutPressed nor a text entry
    // may follow from it.
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(platform->textEntries.size(), 0u);

    slider->readout()->pressed.emit();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(platform->textEntries.size(), 1u) << "a plain press opens the value editor";
}

TEST_F(TamselSliderTest, TheUnitsLabelSitsAfterTheReadoutByTheGroupsGaps) {
    Slider* slider = makeSlider();
    slider->setGeometry(0, 0, 120, 15);
    slider->unitsLabelXGap = 4;
    slider->showUnitsLabel(true);
    const UI::Rect readout = slider->readout()->rect();
    const UI::Rect units = slider->unitsLabel()->rect();
    EXPECT_TRUE(slider->unitsLabel()->isVisible());
    // The group's gap of 4 is added to a fixed distance of 5, so even a gap of 0 leaves space
    // after the readout.
    EXPECT_EQ(units.left, readout.right + 4 + 5);
    EXPECT_EQ(units.bottom, readout.bottom + 1);
    EXPECT_EQ(slider->unitsLabel()->width(), 35);
    slider->showUnitsLabel(false);
    EXPECT_FALSE(slider->unitsLabel()->isVisible());
}

TEST_F(TamselSliderTest, ReadoutHeightSetsOnlyTheHeight) {
    Slider* slider = makeSlider();
    const checked_value<int> width = slider->readoutWidthOverride();
    UI::setOwnProperty<unsigned int>(*slider, "Text Readout Height", 24u);
    EXPECT_EQ(slider->readout()->height(), 24);
    // Validity and value are both compared, since a height change must neither create a width
    // override nor alter one.
    EXPECT_EQ(slider->readoutWidthOverride().valid, width.valid);
    EXPECT_EQ(slider->readoutWidthOverride().value, width.value);

    UI::setOwnProperty<unsigned int>(*slider, "Text Readout Width", 44u);
    EXPECT_EQ(slider->readoutWidthOverride().valueOr(0), 44);
    EXPECT_EQ(slider->readout()->width(), 44);
}

struct HandleCase {
    const char* what;
    std::int32_t type;
    // nullptr leaves the image property untouched, so the type's default handle is tested without
    // any assignment.
    const char* property;
    UI::Size size;
};

class TamselSliderHandle : public TamselSliderTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(TamselSliderHandle, FallsBackToTheTypesHandleElseNone) {
    const HandleCase& c = GetParam();
    Slider* slider = makeSlider(0, c.type);
    if (c.property)
        UI::setOwnProperty<String>(*slider, "Slider Handle Image", String(c.property));
    // The standard type falls back to its 15 by 21 picture when the named one can't be found. The
    // fat type has no such fallback here and reports 0 by 0.
    EXPECT_EQ(slider->handleSize(), c.size);
    slider->setGeometry(0, 0, 120, 15);
    DrawRecorder recorder;
    // There is no check after this call; getting through the draw with a 0 by 0 handle is the
    // test.
    drawAlone(*slider, recorder); // never divides by, or draws, a missing handle
}

INSTANTIATE_TEST_SUITE_P(
    Images, TamselSliderHandle,
    ::testing::Values(HandleCase{"default", Slider::Standard, nullptr, UI::Size{15, 21}},
                      HandleCase{"empty", Slider::Standard, "", UI::Size{15, 21}},
                      HandleCase{"unknown", Slider::Standard, "png/NoSuchHandle.png", UI::Size{15, 21}},
                      HandleCase{"popover", Slider::Popover, nullptr, UI::Size{13, 12}},
                      HandleCase{"fat_without_picture", Slider::Fat, "png/NoSuchHandle.png", UI::Size{0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TamselSliderTest, AHandleFromTheArchiveReplacesTheDefault) {
    Slider* slider = makeSlider();
    // images.add registers the picture and returns the name to store in the property, so the
    // lookup succeeds here, unlike in the fallback cases.
    UI::setOwnProperty<String>(*slider, "Slider Handle Image", images.add("Knob", 9, 11, 0xFFFFFFFFu));
    EXPECT_EQ(slider->handleSize(), (UI::Size{9, 11}));
}

TEST_F(TamselSliderTest, PlacesItsBackgroundUnderTheTrack) {
    Slider* slider = makeSlider();
    slider->setGeometry(0, 0, 120, 15);
    // The background keeps the slider's full width and 15 rows but sits 3 lower, so it ends on row
    // 17, below the slider's last row, 14.
    EXPECT_EQ(slider->background()->rect(), UI::Rect(0, 119, 3, 17));
    Slider* vertical = makeSlider(1);
    vertical->setGeometry(0, 0, 21, 80);
    // The vertical one leaves 3 columns free on each side of the 21 and ends at 75, four rows
    // above the slider's end at 79.
    EXPECT_EQ(vertical->background()->rect(), UI::Rect(3, 17, 0, 75));
    // The bare type has no background at all, so code that uses background() must allow for null.
    EXPECT_EQ(makeSlider(0, Slider::Bare)->background(), nullptr);
}

} // namespace
