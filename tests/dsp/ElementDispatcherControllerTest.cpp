/*
 * Checks the controllers an element hands out for its parameters by name. A change made through a
 * controller is clamped, announced to its listeners at once, reported to the host inside a gesture
 * and queued for processing. A change made on the processing side reaches the listeners only when
 * UpdateControllers polls, and then without a gesture. The fake host's records show the order of
 * these reports.
 */
#include "DispatchTestElement.h"
#include "FakeElementHost.h"

#include "dsp/parameters/ElementParamIdentity.h"

#include "params/BoolParam.h"
#include "params/EnumParam.h"
#include "params/FloatParam.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <vector>

namespace {

using DSPTest::DispatchTestElement;
using DSPTest::FakeElementHost;
using Event = FakeElementHost::Event;

// Audio is running (commands queue in the Process FIFO) until a test says
// otherwise.
class ControllerTest : public ::testing::Test, public Trackable {
protected:
    ControllerTest() {
        host.BeginProcessCall();
        host.EndProcessCall();
        // Drops what was recorded during construction so that the tests see their own events only.
        host.ClearRecords();
        gain = element.GetFloatController("Gain");
        enabled = element.GetBoolController("Enabled");
        state = element.GetEnumController("Monitor State");
    }

    std::vector<Event> EventsFor(const String& name) {
        std::vector<Event> events;
        for (const FakeElementHost::Record& r : host.Records()) {
            if (r.name == name) {
                EXPECT_EQ(r.element, &element);
                events.push_back(r.event);
            }
        }
        return events;
    }

    FakeElementHost host;
    // Needs the host's address, so it is declared after the host and destroyed before it. The
    // three controllers below belong to it.
    DispatchTestElement element{&host};
    Controller::FloatParam* gain = nullptr;
    Controller::BoolParam* enabled = nullptr;
    Controller::EnumParam* state = nullptr;
};

TEST_F(ControllerTest, TakesRangeDefaultAndUnitsFromTheRegistration) {
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(gain->getRange().min, -60.0f);
    EXPECT_EQ(gain->getRange().max, 12.0f);
    EXPECT_EQ(gain->getDefault(), 0.0f);
    EXPECT_TRUE(enabled->getDefault());
    EXPECT_EQ(state->getRange().max, 5u);
    EXPECT_EQ(state->getValueName(4), "Unavailable");
    EXPECT_TRUE(state->getValueName(6).isNull());
    EXPECT_TRUE(gain->getUnits().isNull()) << "the registration's own (null) text, not the base's empty one";
    EXPECT_FALSE(gain->getFlag());

    const boost::any identity = gain->getIdentity();
    // The pointer form of any_cast gives null on a wrong type instead of throwing, and the result
    // points into identity, which must stay alive.
    const auto* pair = boost::any_cast<DSP::ElementParamIdentity>(&identity);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->first, &element);
    EXPECT_EQ(pair->second, "Gain");
}

TEST_F(ControllerTest, SetValueIsAGestureAroundOneControlSideChange) {
    std::vector<float> heard;
    gain->valueChanged->connect([&](const float& v) { heard.push_back(v); }, trackableInternals());
    gain->setValue(-6.0f);
    EXPECT_EQ(EventsFor("Gain"),
              (std::vector<Event>{Event::BeginGesture, Event::ValueChanged, Event::EndGesture}));
    EXPECT_EQ(heard, std::vector<float>{-6.0f}) << "the controller hears its change at once";
    EXPECT_EQ(gain->getValue(), -6.0f);
    EXPECT_EQ(element.gain, 0.0f) << "queued for the processing side";
    EXPECT_EQ(host.PostedCount(), 1u);

    host.ClearRecords();
    // Setting the same value again still opens and closes a gesture, but sends no ValueChanged and
    // calls no listener. ClearRecords left the posted count alone, so it is still 1 from the first
    // change.
    gain->setValue(-6.0f);
    EXPECT_EQ(EventsFor("Gain"), (std::vector<Event>{Event::BeginGesture, Event::EndGesture}));
    EXPECT_EQ(host.PostedCount(), 1u) << "an unchanged value posts nothing";
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(ControllerTest, ValuesOutsideTheRangeAreClamped) {
    // The Gain range ends at 12 and the state's at 5, so 40 becomes 12 and 9 becomes 5.
    gain->setValue(40.0f);
    EXPECT_EQ(gain->getValue(), 12.0f);
    state->setValue(9u);
    EXPECT_EQ(state->getValue(), 5u);
}

TEST_F(ControllerTest, ResetToDefaultSetsTheRegisteredDefault) {
    // Moved off the default 0 first, so that the reset has something to undo.
    state->setValue(3u);
    EXPECT_EQ(state->getValue(), 3u);
    state->resetToDefault();
    EXPECT_EQ(state->getValue(), 0u);
    enabled->setValue(false);
    enabled->resetToDefault();
    EXPECT_TRUE(enabled->getValue());
}

TEST_F(ControllerTest, AProcessingSideChangeArrivesWithoutAGesture) {
    std::vector<unsigned> heard;
    state->valueChanged->connect([&](const unsigned& v) { heard.push_back(v); }, trackableInternals());
    element.PublishState(2);
    EXPECT_TRUE(heard.empty());
    element.UpdateControllers();
    EXPECT_EQ(heard, std::vector<unsigned>{2u});
    EXPECT_EQ(EventsFor("Monitor State"), std::vector<Event>{Event::ValueChanged});
}

} // namespace
