/*
 * Checks the colour picker's channel sliders, alone and in a group with a letter and a readout. A
 * group ties one slider to a float parameter from 0 to 255, and a value set on the parameter shows
 * up as knob position and readout text. A double click on the readout goes the other way and asks
 * the platform for a text entry. The remaining tests use bare sliders for the colour arithmetic,
 * resizing and the alpha checkerboard.
 */
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/colorpicker/RGBASlider.h"
#include "Canvas/UI/Widgets/colorpicker/RGBASliderGroup.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <gtest/gtest.h>

namespace {

using WidgetTest::DrawRecorder;
using ChannelKind = WidgetTest::DrawRecorder::Kind;

class RGBASliderGroupTest : public WidgetTest::WidgetFixture {
protected:
    RGBASliderGroupTest() {
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 200, 100);
    }

    UI::Window* panel = nullptr;
    // Declared in the fixture so that it outlives the groups a test creates and deletes one after
    // another on it.
    WidgetTest::RecordingFloatParam param{0.0f, value_range<float>{0.0f, 255.0f}, ""};
};

TEST_F(RGBASliderGroupTest, ChannelLetterSitsLeftOfTheTrack) {
    auto* group = new UI::RGBASliderGroup(frame(), panel, "Alpha", 3, &param);
    group->setGeometry(30, 20, 256, 21);
    EXPECT_EQ(group->label()->text(), String("A"));
    EXPECT_EQ(group->label()->parent(), panel);
    ASSERT_NE(group->slider(), nullptr);
    EXPECT_EQ(group->slider()->getName(), String("Alpha Slider"));
    // The label is a child of the panel, so its place is in panel coordinates: 15 pixels left of
    // the group's own left edge and centred on its height.
    EXPECT_EQ(group->label()->rect().left, 30 - 15);
    EXPECT_EQ(group->label()->rect().top, 20 + (21 - group->label()->height()) / 2);
    EXPECT_EQ(group->labelText(), String(""));

    // Whole-number readouts, and the whole track is travel.
    EXPECT_EQ(group->slider()->maximum(), 255u);
    param.setValue(127.6f);
    EXPECT_EQ(group->slider()->readoutText(), String("128"));
    EXPECT_EQ(group->slider()->position(), 128u);
}

// A double click on the readout opens the value entry centred on the knob:
// at the knob's column, half-way down the slider.
TEST_F(RGBASliderGroupTest, TheValueEntryOpensCentredOnTheKnob) {
    struct Case {
        int height;
        float value;
        UI::Point expected; // frame coordinates; the group sits at (30, 20)
    };
    // The column is 30 plus the knob position, so 100 gives 130. The row is 20 + (height - 1) / 2,
    // rounded down: 21 gives 30, 30 gives 34 and 12 gives 25.
    const Case cases[] = {
        {21, 100.0f, UI::Point{130, 30}},
        {30, 0.0f, UI::Point{30, 34}},
        {12, 255.0f, UI::Point{285, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        auto* group = new UI::RGBASliderGroup(frame(), panel, "Red", 0, &param);
        group->setGeometry(30, 20, 256, c.height);
        param.setValue(c.value);
        ASSERT_EQ(group->slider()->position(), unsigned(c.value));
        // Entries from earlier rows are dropped, so that the single one expected can only come
        // from this double click.
        platform->textEntries.clear();
        group->slider()->readout()->leftDoubleClick(UI::Point{1, 1}, 0);
        ASSERT_EQ(platform->textEntries.size(), 1u);
        EXPECT_EQ(platform->textEntries[0].point, c.expected);
        EXPECT_EQ(platform->textEntries[0].width.valueOr(-1), 50) << "the readout's width";
        // The group goes before the next row sets the shared parameter, so each row has one group
        // following it.
        delete group;
    }
}

// Channels 0 to 3 replace red, green, blue and alpha with 128, which is 0x80. The colour channels
// also force the alpha to 0xFF in place of the base's 0x40, while channel 3 keeps the base's RGB.
// An unknown channel such as 7 returns the base colour unchanged.
TEST_F(RGBASliderGroupTest, ChannelColourReplacesOneByte) {
    struct Case {
        int channel;
        std::uint32_t expected;
    } const cases[] = {
        {0, 0xFF802233u}, {1, 0xFF118033u}, {2, 0xFF112280u}, {3, 0x80112233u}, {7, 0x40112233u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        auto* slider = new UI::RGBASlider(frame(), panel, "Channel", c.channel);
        slider->setGeometry(0, 0, 256, 20);
        slider->setBaseColor(0x40112233u);
        EXPECT_EQ(slider->channelColor(128), c.expected);
        delete slider;
    }
}

TEST_F(RGBASliderGroupTest, FlatSliderKeepsItsKnob) {
    auto* slider = new UI::RGBASlider(frame(), panel, "Red", 0);
    slider->setGeometry(0, 0, 101, 20);
    slider->setPosition(50);
    // At two pixels high the slider must not rescale its position, even though the width changes.
    // Back at a usable height the knob keeps its share of the track: 50 of 100 becomes 100 of 200.
    slider->setGeometry(0, 0, 201, 2);
    EXPECT_EQ(slider->position(), 50u);
    slider->setGeometry(0, 0, 201, 20);
    EXPECT_EQ(slider->position(), 100u);
    // A point beyond the right end is held to the last position, 200 on a track 201 pixels wide.
    EXPECT_EQ(slider->positionFromPoint(UI::Point{250, 5}, true), 200);
}

// Colours alternate down a column, so with three rows the first and third squares match. The
// second column then starts on that same colour instead of switching. Squares are 5 by 5, which
// puts two columns into the 10 pixel width.
TEST_F(RGBASliderGroupTest, AlphaCheckerColumnsContinueThePreviousColumn) {
    auto* slider = new UI::RGBASlider(frame(), panel, "Alpha", 3);
    slider->setGeometry(0, 0, 10, 19); // rows at 3, 8, 13: three per column
    DrawRecorder recorder;
    drawAlone(*slider, recorder);
    const auto squares = recorder.of(ChannelKind::Rect);
    ASSERT_EQ(squares.size(), 6u);
    EXPECT_EQ(squares[0].color, 0xFF646464u);
    EXPECT_EQ(squares[2].color, 0xFF646464u);
    EXPECT_EQ(squares[3].color, 0xFF646464u)
        << "the second column starts with the colour the first ended with";
    EXPECT_EQ(squares[3].rect, UI::Rect(5, 9, 3, 7));
    // The ten lines equal the slider's width in pixels.
    EXPECT_EQ(recorder.of(ChannelKind::Line).size(), 10u);
}

} // namespace
