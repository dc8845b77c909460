/*
 * Checks a slider whose handle settles on evenly spaced steps and which shares its value with an
 * enum parameter. The tests build the slider on a parameter, drive it by dropped positions, wheel,
 * keys or clicks, and read back the step index, the handle position and the parameter. Index and
 * position count from the low end of the range, while the parameter and the labels carry the
 * actual value. Changes also run the other way: setting the parameter moves the handle.
 */
#include "SliderFixture.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/sliders/SnapSlider.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/EnumParamMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using FamilyTest::DrawRecorder;

using UI::Tamsel::SnapSlider;

class SnapSliderTest : public FamilyTest::SliderFixture {
protected:
    // Horizontal, length 100 (113 wide), on the parameter.
    SnapSlider* make(Controller::EnumParam* bound) {
        auto* slider = new SnapSlider(frame(), panel, "Mode", 0, {}, bound);
        // With a length of 100 a position reads as a percentage, which the expected positions rely
        // on. The slider's own height is handed back unchanged.
        slider->setGeometry(10, 20, 113, slider->height());
        return slider;
    }
    std::vector<std::string> undoTexts;

    // Default 0 and an inclusive range 0 to 4, so the five steps lie 25 apart on a length of 100.
    Controller::EnumParamMemory fiveSteps{0u, value_range<unsigned int>{0u, 4u}};
};

struct StepsCase {
    // The highest value of a range that starts at 0, so there are last + 1 steps.
    unsigned int last;
    std::vector<unsigned int> positions;
};

class SnapSliderSteps : public SnapSliderTest, public ::testing::WithParamInterface<StepsCase> {};

TEST_P(SnapSliderSteps, SpreadsTheStepsEvenlyOverTheLength) {
    Controller::EnumParamMemory param{0u, value_range<unsigned int>{0u, GetParam().last}};
    SnapSlider* slider = make(&param);
    EXPECT_EQ(slider->maximum(), 100u);
    EXPECT_EQ(slider->snapPositions(), GetParam().positions);
    // Stops here on a mismatch, because the loop below indexes the expected positions by label
    // number.
    ASSERT_EQ(slider->labelCount(), GetParam().positions.size());
    for (std::size_t j = 0; j < slider->labelCount(); ++j) {
        const UI::Text& label = *slider->labelAt(j);
        // The labels are children of the panel, not of the slider. Their rectangles are therefore
        // in panel coordinates, and the slider's left edge has to be subtracted before comparing
        // with handleCentre.
        EXPECT_EQ(label.parent(), panel);
        EXPECT_EQ(label.text(), String::number(unsigned(j)));
        EXPECT_EQ(label.rect().top, slider->rect().bottom - 1);
        EXPECT_EQ(label.rect().left + label.width() / 2 - slider->rect().left,
                  slider->handleCentre(GetParam().positions[j]).value.x)
            << "centred under step " << j;
    }
}

// Positions are rounded to the nearest whole number: with last = 3 the steps fall at 33.3 and
// 66.7, giving 33 and 67. A range of a single value has no spacing to divide by and puts its one
// step at 100.
INSTANTIATE_TEST_SUITE_P(Counts, SnapSliderSteps,
                         ::testing::Values(StepsCase{4u, {0, 25, 50, 75, 100}},
                                           StepsCase{3u, {0, 33, 67, 100}}, StepsCase{0u, {100}}));

struct DropCase {
    unsigned int dropped;
    unsigned int step;
};

class SnapSliderDrop : public SnapSliderTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(SnapSliderDrop, SnapsToTheNearestStepAndWritesIt) {
    SnapSlider* slider = make(&fiveSteps);
    slider->setPosition(GetParam().dropped);
    EXPECT_EQ(slider->currentIndex(), GetParam().step);
    EXPECT_EQ(slider->position(), slider->snapPositions()[GetParam().step]);
    EXPECT_EQ(fiveSteps.getValue(), GetParam().step);
}

// With steps 25 apart the border lies at 12.5: 12 falls back to step 0 and 13 goes on to step 1.
// Likewise 63 is past 62.5 and lands on step 3.
INSTANTIATE_TEST_SUITE_P(Positions, SnapSliderDrop,
                         ::testing::Values(DropCase{37, 1}, DropCase{12, 0}, DropCase{13, 1},
                                           DropCase{100, 4}, DropCase{63, 3}));

TEST_F(SnapSliderTest, TheWheelStepsOnceItGathersMoreThanSixty) {
    SnapSlider* slider = make(&fiveSteps);
    struct Event {
        std::int32_t delta;
        unsigned int step;
        std::int32_t gathered;
    } const events[] = {{40, 0, 40}, {40, 1, 0}, {40, 1, 40}, {-30, 1, -30}, {-40, 0, 0}, {-120, 0, -120}};
    // The events share one slider, so their order matters. 40 + 40 = 80 passes 60, steps up and
    // clears the sum. After the next 40, a delta of -30 leaves -30 and not 10, because a change of
    // direction drops what was gathered. -30 - 40 = -70 steps down. The final -120 finds no lower
    // step, so the index stays 0 and the sum is kept.
    for (const Event& e : events) {
        EXPECT_TRUE(slider->mouseWheel(UI::Point{}, e.delta, 0));
        EXPECT_EQ(slider->currentIndex(), e.step) << e.delta;
        EXPECT_EQ(slider->wheelAccumulator(), e.gathered) << e.delta;
    }
}

TEST_F(SnapSliderTest, ArrowKeysStepAndAreRefusedAtTheEnds) {
    SnapSlider* slider = make(&fiveSteps);
    struct Press {
        std::uint32_t key;
        bool handled;
        unsigned int step;
    } const presses[] = {{37, false, 0}, {40, false, 0}, {39, true, 1},  {38, true, 2},
                         {38, true, 3},  {39, true, 4},  {38, false, 4}, {39, false, 4},
                         {40, true, 3},  {37, true, 2},  {33, false, 2}};
    // Codes 37 and 40 step down, 38 and 39 step up. A press that cannot move the handle returns
    // false, as at both ends, and 33 is refused even at step 2, where there is room either way.
    for (const Press& p : presses) {
        EXPECT_EQ(slider->keyDown(p.key, 0, false), p.handled) << p.key;
        EXPECT_EQ(slider->currentIndex(), p.step) << p.key;
    }
    EXPECT_EQ(fiveSteps.getValue(), 2u);
}

TEST_F(SnapSliderTest, ShiftClickSwapsWithTheStepBeforeTheParametersChange) {
    SnapSlider* slider = make(&fiveSteps);
    fiveSteps.setValue(1);
    // Two changes are needed: the second makes 1 the earlier value that the click goes back to.
    fiveSteps.setValue(3);
    EXPECT_EQ(slider->currentIndex(), 3u);
    const UI::Point handle = at(*slider, slider->handleCentre(slider->position()).value);
    mouse(UITest::kLeftDown, handle, UITest::kLeftButton | kShift);
    releaseAt(handle);
    EXPECT_EQ(slider->currentIndex(), 1u);
    // The handle has moved to step 1, so its centre must be worked out again. The second click
    // then returns to 3, which shows that the two values trade places.
    const UI::Point again = at(*slider, slider->handleCentre(slider->position()).value);
    mouse(UITest::kLeftDown, again, UITest::kLeftButton | kShift);
    releaseAt(again);
    EXPECT_EQ(slider->currentIndex(), 3u);
    EXPECT_EQ(fiveSteps.getValue(), 3u);
}

TEST_F(SnapSliderTest, TheParameterPlacesTheHandleByItsOffsetFromTheMinimum) {
    Controller::EnumParamMemory param{2u, value_range<unsigned int>{2u, 6u}};
    param.setValue(4);
    SnapSlider* slider = make(&param);
    // The value 4 in a range from 2 is index 4 - 2 = 2, the middle of five steps, hence position
    // 50. The slider picks up the value the parameter already had when it was built.
    EXPECT_EQ(slider->currentIndex(), 2u);
    EXPECT_EQ(slider->position(), 50u);
    EXPECT_EQ(slider->labelAt(0)->text(), String("2"));
    EXPECT_EQ(slider->defaultIndex(), 0);
}

TEST_F(SnapSliderTest, TheLayoutTypeMakesTwoStepsWithoutAParameter) {
    UI::Tamsel::registerWindowTypes(canvas->windowFactory());
    UI::Window* made = canvas->windowFactory().create("Tamsel SnapSlider", frame(), panel, String("Made"));
    auto* slider = dynamic_cast<SnapSlider*>(made);
    ASSERT_NE(slider, nullptr);
    slider->setGeometry(0, 0, 113, slider->height());
    ASSERT_EQ(slider->labelCount(), 2u);
    EXPECT_EQ(slider->labelAt(0)->text(), String("0"));
    EXPECT_EQ(slider->labelAt(1)->text(), String("1")) << "outside the default range 0 to 0";
    // Two steps sit at the ends of the length, so a drop at 90 is nearer to 100 and selects step
    // 1.
    EXPECT_EQ(slider->snapPositions(), (std::vector<unsigned int>{0u, 100u}));
    EXPECT_EQ(slider->readout(), nullptr);
    slider->setPosition(90);
    EXPECT_EQ(slider->currentIndex(), 1u);
}

TEST_F(SnapSliderTest, AltClickReturnsToTheDefaultAndAnnouncesIt) {
    Controller::EnumParamMemory param{1u, value_range<unsigned int>{0u, 2u}, {"Low", "Mid", "High"}};
    param.setValue(2);
    SnapSlider* slider = make(&param);
    slider->undoPointSignal.connect([&](const String& text) { undoTexts.push_back(text.toStdString()); },
                                    observer.trackableInternals());
    platform->alt = true;
    press(*slider);
    // Alt is let go before the button is released, and the slider still ends on the default step.
    platform->alt = false;
    release(*slider);
    EXPECT_EQ(slider->currentIndex(), 1u);
    EXPECT_EQ(param.getValue(), 1u);
    EXPECT_TRUE(undoTexts.empty()) << "no prefix, no announcement";

    // The announcement is the prefix, a colon and the name of the step. Moving to step 0 first
    // gives the double click something to reset, and it comes back to "Mid" as the alt click did.
    UI::setOwnProperty<String>(*slider, "UndoPrefix", String("Mode"));
    slider->setIndex(0, true);
    slider->doubleClicked.emit();
    ASSERT_FALSE(undoTexts.empty());
    EXPECT_EQ(undoTexts.back(), "Mode: Mid");
}

TEST_F(SnapSliderTest, TicksMarkEachStepLongerAtTheEnds) {
    canvas->setPaletteColor("SliderGrooveActiveColor", 0xFF111111u);
    canvas->setPaletteColor("SliderGrooveOffsetColor", 0xFF999999u);
    SnapSlider* slider = make(&fiveSteps);
    fiveSteps.setValue(3);
    DrawRecorder recorder;
    slider->drawGrooveDecorations(recorder);
    const std::vector<DrawRecorder::Op> ticks = recorder.of(DrawRecorder::Kind::Line);
    ASSERT_EQ(ticks.size(), 5u);
    // The end ticks run from 7 to 13 and the inner ones from 8 to 12. With the value at 3 the
    // handle stands at 75, so the tick at 50 takes the offset colour and the one at 100, past the
    // handle, the active colour.
    EXPECT_EQ(ticks[0].point.y, 7);
    EXPECT_EQ(ticks[0].to.y, 13);
    EXPECT_EQ(ticks[2].point.y, 8);
    EXPECT_EQ(ticks[2].to.y, 12);
    EXPECT_EQ(ticks[2].color, 0xFF999999u) << "between the zero point and the handle";
    EXPECT_EQ(ticks[4].color, 0xFF111111u);
}

TEST_F(SnapSliderTest, ItsLabelsGoWithIt) {
    SnapSlider* slider = make(&fiveSteps);
    const std::size_t before = panel->childList().size();
    delete slider;
    // Six children go: the slider and its five labels, which belong to the panel and would
    // otherwise stay behind.
    EXPECT_EQ(panel->childList().size(), before - 6);
}

} // namespace
