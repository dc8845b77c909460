/*
 * Exercises a handler that follows the "GammaCorrection" parameter of a frame and applies a power
 * curve to colours. The handler looks the parameter up in its constructor, so a test has to
 * publish it first. Afterwards changes reach the handler through the parameter and are passed on
 * by its signal, which the fixture counts. With no usable parameter, or when disabled, the handler
 * keeps the value 0 and returns colours unchanged.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/pictures/GammaHandler.h"

#include "params/BoolParamMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using UI::Tamsel::GammaHandler;

class GammaHandlerTest : public FamilyTest::FamilyFixture {
protected:
    int emissions = 0;
    // Connects after the handler was built, so the value taken in the constructor is not counted.
    void count(GammaHandler& handler) {
        handler.gammaChanged.connect([this] { ++emissions; }, observer.trackableInternals());
    }
};

TEST_F(GammaHandlerTest, WithoutAFloatParameterTheHandlerStaysNeutral) {
    GammaHandler missing(false, frame());
    count(missing);
    EXPECT_EQ(missing.correctionValue(), 0.0f);
    EXPECT_EQ(missing.correctColor(0x12345678u), 0x12345678u);

    Controller::BoolParamMemory flag(true);
    // The cast fixes the type held in the boost::any, which is matched exactly when it is read. A
    // BoolParam pointer is therefore not taken for a FloatParam one.
    canvas->setValueForKey("GammaCorrection", boost::any(static_cast<Controller::BoolParam*>(&flag)));
    GammaHandler wrongType(false, frame());
    count(wrongType);
    flag.setValue(false);
    EXPECT_EQ(wrongType.correctionValue(), 0.0f);
    EXPECT_EQ(emissions, 0);
}

TEST_F(GammaHandlerTest, ADisabledHandlerIgnoresTheParameter) {
    publishGamma(40.0f);
    GammaHandler handler(true, frame());
    count(handler);
    gamma.setValue(-30.0f);
    EXPECT_EQ(handler.correctionValue(), 0.0f);
    EXPECT_EQ(handler.correctColor(0xFF808080u), 0xFF808080u);
    EXPECT_EQ(emissions, 0);
}

TEST_F(GammaHandlerTest, FollowsTheParameterAndEmitsOnlyOnChanges) {
    publishGamma(50.0f);
    GammaHandler handler(false, frame());
    // Taken in the constructor, before anyone listened.
    EXPECT_EQ(handler.correctionValue(), 50.0f);
    // This is the float just below 0.8f, so the comparison depends on the exact order of the
    // arithmetic as well as on the formula.
    EXPECT_EQ(GammaHandler::exponentFor(50.0f), 0.79999995f);
    count(handler);

    gamma.setValue(50.0f);
    EXPECT_EQ(emissions, 0);
    gamma.setValue(-20.0f);
    EXPECT_EQ(emissions, 1);
    EXPECT_EQ(handler.correctionValue(), -20.0f);
    // NaN differs from -20, so it counts as a change. The check below uses isnan because NaN
    // doesn't compare equal even to itself.
    gamma.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(emissions, 2);
    EXPECT_TRUE(std::isnan(handler.correctionValue()));
}

TEST_F(GammaHandlerTest, EndsItsConnectionWhenDestroyed) {
    publishGamma(0.0f);
    {
        GammaHandler handler(false, frame());
        count(handler);
    }
    // The parameter outlives the handler, so this change would reach a destroyed object if the
    // connection were still there.
    gamma.setValue(10.0f);
    EXPECT_EQ(emissions, 0);
}

struct ColorCase {
    float setting;
    std::uint32_t in;
    std::uint32_t out;
};

class GammaColors : public GammaHandlerTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(GammaColors, CorrectsTheThreeColourChannelsAndKeepsAlpha) {
    publishGamma(GetParam().setting);
    GammaHandler handler(false, frame());
    EXPECT_EQ(handler.correctColor(GetParam().in), GetParam().out) << std::hex << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(Curve, GammaColors,
                         ::testing::Values(ColorCase{0.0f, 0x12345678u, 0x12345678u},
                                           ColorCase{-100.0f, 0x12808080u, 0x12616161u},
                                           ColorCase{100.0f, 0x80808080u, 0x80A9A9A9u},
                                           ColorCase{100.0f, 0x00FF00FFu, 0x00FF00FFu},
                                           ColorCase{-100.0f, 0xFF00FF00u, 0xFF00FF00u},
                                           // Each channel on its own.
                                           ColorCase{100.0f, 0x00800000u, 0x00A90000u},
                                           ColorCase{100.0f, 0x00000080u, 0x000000A9u}));

} // namespace
