/*
 * Drives a small float control through the parameter view it inherits and checks what reaches the
 * bound parameter and what comes back to the view. Grabs and value steps go out through the
 * control's drag and key methods into the recording parameter's text log, where "b" opens a
 * gesture, "=" precedes a value and "e" closes the gesture. Changes come back through two hooks
 * that fill the control's own log and list of shown values. The tests bind by pointer, by null and
 * by key path, and also destroy a parameter while it is bound.
 */
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/ParamView.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using WidgetTest::RecordingFloatParam;

// A float control in miniature: a mouse drag is one gesture of value
// steps, a key press one step (with a gesture of its own), as a slider's.
class LevelControl : public UI::Window, public UI::ParamView<float> {
public:
    LevelControl(UI::Frame& frame, Controller::FloatParam* param)
        : UI::Window(frame, nullptr, "Level")
        , UI::ParamView<float>(*this, param) {
        // The base's constructor binds before this class's overrides and its log and shown members
        // exist, so the first display needs this explicit refresh. It leaves one "P" in the log,
        // which the tests count on.
        refresh();
    }

    void paramChanged() override { log += "P"; }
    void valueChanged(float value) override { shown.push_back(value); }

    void beginDrag() { grab(); }
    void dragTo(float value) { controller()->setValue(value); }
    void endDrag() { releaseGrab(); }
    // Run inside a drag, the grab count goes 1, 2, 1, so the parameter sees neither a second "b"
    // nor an early "e". Run alone it goes 0, 1, 0 and sends both.
    void keyStep(float value) {
        grab();
        controller()->setValue(value);
        releaseGrab();
    }

    std::string log;
    std::vector<float> shown;
};

class ParamViewTest : public WidgetTest::WidgetFixture {
protected:
    std::unique_ptr<RecordingFloatParam> makeParam(float value = 0.5f) {
        auto param =
            std::make_unique<RecordingFloatParam>(0.0f, value_range<float>{0.0f, 10.0f}, String("dB"));
        param->setValue(value);
        // Setting the starting value is itself recorded, so the log is emptied to let a test
        // compare it with exactly what it caused.
        param->log.clear();
        return param;
    }
};

TEST_F(ParamViewTest, ADragIsOneGestureEvenWithAKeyStepInside) {
    auto param = makeParam();
    auto* control = new LevelControl(frame(), param.get());
    control->beginDrag();
    control->dragTo(1.0f);
    control->keyStep(2.0f);
    control->dragTo(3.0f);
    control->endDrag();
    EXPECT_EQ(param->log, "b=1.000000=2.000000=3.000000e");
    EXPECT_EQ(control->grabCount(), 0);

    param->log.clear();
    control->keyStep(4.0f);
    EXPECT_EQ(param->log, "b=4.000000e") << "a key step alone is its own gesture";
    // The count is already zero here. The release must neither send a second "e" nor take the
    // count below zero, or the next grab would not open a gesture.
    control->releaseGrab();
    EXPECT_EQ(param->log, "b=4.000000e") << "an unmatched release changes nothing";
}

TEST_F(ParamViewTest, BindingClosesAnOpenGestureOnTheOldParameter) {
    auto first = makeParam();
    auto second = makeParam();
    auto* control = new LevelControl(frame(), first.get());
    control->beginDrag();
    // Binding ends the gesture on the first parameter, hence "be" with no value between, and
    // resets the count to zero. The endDrag() below is then an unmatched release, so the second
    // parameter never gets an "e" without its "b".
    control->setParam(second.get());
    EXPECT_EQ(first->log, "be");
    EXPECT_EQ(control->grabCount(), 0);
    control->endDrag();
    EXPECT_EQ(second->log, "") << "the release after a bind reaches nobody";
}

TEST_F(ParamViewTest, ShowsEveryValueChangeAndRereadsOnBind) {
    auto param = makeParam(2.0f);
    auto* control = new LevelControl(frame(), param.get());
    EXPECT_EQ(control->log, "P") << "the widget's refresh; the view's own binding ran the empty hooks";
    param->setValue(7.0f);
    ASSERT_FALSE(control->shown.empty());
    EXPECT_EQ(control->shown.back(), 7.0f);
    EXPECT_EQ(control->paramListAt(UI::Point{}), UI::Window::ParamList{param.get()});
}

TEST_F(ParamViewTest, WithoutAParameterADefaultOneIsBoundAndReplaced) {
    auto* control = new LevelControl(frame(), nullptr);
    EXPECT_TRUE(control->ownsDefault());
    Controller::FloatParam* first = control->controller();
    EXPECT_EQ(first->getValue(), 0.0f);
    EXPECT_EQ(first->getRange().max, 1.0f);
    control->setParam(nullptr);
    EXPECT_NE(control->controller(), first) << "a fresh default each time";
    Controller::FloatParam* second = control->controller();
    // The view is handed the very object it owns. Releasing the old default before taking the new
    // pointer would leave it bound to freed memory.
    control->bind(second);
    EXPECT_EQ(control->controller(), second) << "binding the owned default keeps it";
    EXPECT_TRUE(control->ownsDefault());
}

TEST_F(ParamViewTest, AParameterDestroyedUnderTheViewIsReplacedWithoutBeingTouched) {
    auto param = makeParam(3.0f);
    auto* control = new LevelControl(frame(), param.get());
    control->beginDrag();
    control->log.clear();
    control->shown.clear();
    // The gesture is still open when the parameter dies. The view moves to a default of its own
    // and reports it once through each hook: one "P" and the default's 0.0.
    param.reset();
    EXPECT_TRUE(control->ownsDefault());
    EXPECT_EQ(control->log, "P");
    ASSERT_EQ(control->shown.size(), 1u);
    EXPECT_EQ(control->shown[0], 0.0f);
    // This release belongs to the drag on the dead parameter and must not reach it. The next step
    // then lands on the default, which reads back 0.25.
    control->endDrag();
    control->dragTo(0.25f);
    EXPECT_EQ(control->controller()->getValue(), 0.25f);
    EXPECT_EQ(control->paramListAt(UI::Point{}), UI::Window::ParamList{control->controller()});
}

TEST_F(ParamViewTest, KeyPathsBindParametersOfTheViewsClassOnly) {
    auto level = makeParam();
    Controller::BoolParamMemory bypass(false);
    // boost::any hands a value back only as the exact type put in, so the pointer is cast to the
    // base class a float view would ask for.
    canvas->setValueForKey("Level", boost::any(static_cast<Controller::FloatParam*>(level.get())));
    canvas->setValueForKey("Bypass", boost::any(static_cast<Controller::BoolParam*>(&bypass)));
    auto* control = new LevelControl(frame(), nullptr);
    Controller::FloatParam* own = control->controller();

    UI::setOwnProperty<String>(*control, "Controller Key Path", String("Bypass"));
    // A path that leads to the wrong class or to nothing leaves the present default in place; the
    // same pointer shows it was not even replaced by a fresh one.
    EXPECT_EQ(control->controller(), own) << "a bool parameter on a float view";
    UI::setOwnProperty<String>(*control, "Controller Key Path", String("Nowhere"));
    EXPECT_EQ(control->controller(), own);
    UI::setOwnProperty<String>(*control, "Controller Key Path", String("Level"));
    EXPECT_EQ(control->controller(), level.get());
    EXPECT_EQ(control->getString("Controller Key Path").value, String("Level"))
        << "kept after a key-path bind";

    // The parameter is the one already bound through the path, yet the explicit call still clears
    // the path.
    control->setParam(level.get());
    EXPECT_TRUE(control->getString("Controller Key Path").value.isEmpty()) << "an explicit bind clears it";

    // The prefix goes in front of the property name as it is, trailing space included, and the
    // plain name is still found beside it.
    control->setKeyPathPrefix("Side ");
    EXPECT_TRUE(control->findProperty("Side Controller Key Path"));
    EXPECT_TRUE(control->findProperty("Controller Key Path"));
}

} // namespace
