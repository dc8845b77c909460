/*
 * Checks that a frame which is also a controller set can be used through either base class. One
 * object is viewed as a frame and as a set, and casts and parameter lookups from both sides must
 * lead back to it. The flag written by the destructor then shows that deleting through the set
 * side ends the whole object.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/ControllerSetFrame.h"

#include "params/BoolParamMemory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers one bool parameter, "Bypass", and reports its own destruction.
class OneParamFrame : public UI::ControllerSetFrame {
public:
    OneParamFrame(UI::Canvas& canvas, bool& destroyed)
        : ControllerSetFrame(canvas, UI::Point{}, "Params Frame", UI::Rect(0, 99, 0, 49))
        , m_destroyed(destroyed) {}
    // Writes through a reference, so the caller's flag must outlive the frame.
    ~OneParamFrame() override { m_destroyed = true; }

    Controller::FloatParam* GetFloatController(const String&) override { return nullptr; }
    Controller::BoolParam* GetBoolController(const String& name) override {
        return name == String("Bypass") ? &bypass : nullptr;
    }
    Controller::EnumParam* GetEnumController(const String&) override { return nullptr; }

    Controller::BoolParamMemory bypass{false};

private:
    bool& m_destroyed;
};

using ControllerSetFrameTest = UITest::CanvasFixture;

TEST_F(ControllerSetFrameTest, CodeHoldingEitherSideReachesTheSameParameters) {
    bool destroyed = false;
    auto* frame = new OneParamFrame(*canvas, destroyed);
    UI::Frame* asFrame = frame;
    Controller::ControllerSet* asSet = frame;
    EXPECT_EQ(dynamic_cast<OneParamFrame*>(asFrame), frame);
    EXPECT_EQ(asSet->GetBoolController("Bypass"), &frame->bypass);
    EXPECT_EQ(asSet->GetBoolController("Gain"), nullptr);
    // A cast from the set side has to find the full object, since the two bases need not share an
    // address.
    EXPECT_EQ(dynamic_cast<UI::ControllerSetFrame*>(asSet), frame);
    // The set side owns nothing of its own: deleting through it ends the
    // whole frame.
    delete asSet;
    EXPECT_TRUE(destroyed);
}

} // namespace
