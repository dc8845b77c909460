/*
 * Exercises a draggable number readout together with its two labels, one for the units inside it
 * and one caption beside it. Most tests set properties by their registered names, change the
 * parameter or the enabled state, and then read the text, colour or geometry that results. The
 * last two tests cover lifetime, since the caption lives in the parent window but belongs to the
 * readout.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/text/OrlinScrubText.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/SliderGroup.h"

#include "params/PropertySerialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using FamilyTest::DrawRecorder;

using UI::OrlinScrubText;

class OrlinScrubTextTest : public FamilyTest::FamilyFixture {
protected:
    OrlinScrubText* make() {
        auto* scrub = new OrlinScrubText(frame(), panel, "Freq", &param);
        // The caption test counts its offsets from this position.
        scrub->move(20, 30);
        return scrub;
    }

    // The range is wide enough for the largest case, 999999.6, to reach the readout without being
    // limited.
    Controller::FloatParamMemory param{1.0f, value_range<float>{-1000000.0f, 1000000.0f}, String()};
};

struct AbbreviationCase {
    const char* what;
    float value;
    const char* readout;
    const char* units;
};

class OrlinScrubTextAbbreviation : public OrlinScrubTextTest,
                                   public ::testing::WithParamInterface<AbbreviationCase> {};

TEST_P(OrlinScrubTextAbbreviation, ReadsThousandsWithAKBeforeTheUnits) {
    const AbbreviationCase& c = GetParam();
    OrlinScrubText* scrub = make();
    // With no decimals 999 reads as "999"; the abbreviated values still show decimals, so those
    // come from the abbreviation and not from this setting.
    UI::setOwnProperty<unsigned int>(*scrub, "Num Decimal Places", 0u);
    UI::setOwnProperty<String>(*scrub, "Units", String("Hz"));
    UI::setOwnProperty<bool>(*scrub, "Abbreviate Thousands", true);
    param.setValue(c.value);
    EXPECT_EQ(scrub->displayText(), String(c.readout));
    EXPECT_EQ(scrub->unitLabel()->text(), String(c.units));
    // The widget fits itself to its content. For "12.3" that is the units label, four character
    // widths and 3 pixels more.
    EXPECT_EQ(scrub->width(),
              scrub->unitLabel()->width() + kCharWidth * int(std::string(c.readout).size()) + 3);
    EXPECT_EQ(scrub->unitLabel()->rect().right, scrub->width() - 1) << "flush right";
}

// An abbreviated value keeps three significant digits: 1234 gives 1.234 and reads "1.23", 12345
// reads "12.3". The digit count is taken after rounding to a whole number, so 9999.6 counts as
// 10000 and reads "10.0", not "10.00", and 999999.6 becomes 1000000 and reads "1000". The negative
// case stays whole because -5000 is not above a thousand.
INSTANTIATE_TEST_SUITE_P(Values, OrlinScrubTextAbbreviation,
                         ::testing::Values(AbbreviationCase{"below_a_thousand", 999.0f, "999", "Hz"},
                                           AbbreviationCase{"negative", -5000.0f, "-5000", "Hz"},
                                           AbbreviationCase{"four_digits", 1234.0f, "1.23", "kHz"},
                                           AbbreviationCase{"five_digits", 12345.0f, "12.3", "kHz"},
                                           AbbreviationCase{"six_digits", 123456.0f, "123", "kHz"},
                                           AbbreviationCase{"seven_digits", 999999.6f, "1000", "kHz"},
                                           AbbreviationCase{"rounds_up_into_five_digits", 9999.6f, "10.0",
                                                            "kHz"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(OrlinScrubTextTest, WithoutAbbreviationTheUnitsStayAsTyped) {
    OrlinScrubText* scrub = make();
    UI::setOwnProperty<String>(*scrub, "Units", String("ms"));
    UI::setOwnProperty<bool>(*scrub, "Abbreviate Thousands", true);
    param.setValue(2000.0f);
    // The prefix is put before whatever units were typed, even where it makes no sense as a unit.
    // The typed text is kept apart from the shown one, which lets switching the option off bring
    // back "ms".
    EXPECT_EQ(scrub->unitLabel()->text(), String("kms"));
    UI::setOwnProperty<bool>(*scrub, "Abbreviate Thousands", false);
    EXPECT_EQ(scrub->unitLabel()->text(), String("ms"));
    EXPECT_EQ(scrub->displayText(), String("2000"));
}

TEST_F(OrlinScrubTextTest, RegistersDefaultFontOnceBesideTheFamilyFonts) {
    make();
    Util::PropertySerialization& registry = canvas->propertySerialization();
    EXPECT_EQ(registry.enumValueNames("Default Font"), UI::defaultFontNames());
    EXPECT_EQ(registry.enumValueNames("Default Font").size(), 17u);
    const boost::any parsed = registry.deserializeValue("Default Font", "defaultfont_monospace");
    // The pointer form of any_cast yields null on a type mismatch, so the test stops here instead
    // of throwing at the value cast below.
    ASSERT_NE(boost::any_cast<UI::DefaultFont>(&parsed), nullptr);
    EXPECT_EQ(boost::any_cast<UI::DefaultFont>(parsed), UI::DEFAULTFONT_MONOSPACE);
    // A second widget on the same canvas must find the names already registered; adding them again
    // would raise the count above 17.
    make();
    EXPECT_EQ(registry.enumValueNames("Default Font").size(), 17u);
}

TEST_F(OrlinScrubTextTest, ColoursFollowThePaletteAndGreyWhenDisabled) {
    canvas->setPaletteColor("ScrubFill", 0xFF112233u);
    OrlinScrubText* scrub = make();
    EXPECT_EQ(scrub->color(), OrlinScrubText::kDefaultColor);
    UI::setOwnProperty<String>(*scrub, "Fill Color Palette ID", String("ScrubFill"));
    EXPECT_EQ(scrub->color(), 0xFF112233u);
    EXPECT_EQ(scrub->unitLabel()->color(), 0xFF112233u) << "units in the fill colour";

    UI::setOwnProperty<unsigned int>(*scrub, "Units Color", 0xFF445566u);
    // Once the units stop following the palette they take their own colour, while the number keeps
    // the fill colour.
    UI::setOwnProperty<bool>(*scrub, "Palette Color For Units", false);
    scrub->colorsRefreshed();
    EXPECT_EQ(scrub->unitLabel()->color(), 0xFF445566u);

    scrub->setEnabled(false);
    EXPECT_EQ(scrub->color(), OrlinScrubText::kDisabledColor);
    EXPECT_EQ(scrub->unitLabel()->color(), OrlinScrubText::kDisabledColor);
    EXPECT_EQ(scrub->propertyAlpha(), 120);
    EXPECT_EQ(scrub->unitLabel()->propertyAlpha(), 120);
    EXPECT_EQ(scrub->autoLabel()->propertyAlpha(), 120);

    // The underline is off until now, so the pixels recorded below come from its dots.
    scrub->dottedUnderline = true;
    DrawRecorder recorder;
    drawAlone(*scrub, recorder);
    const auto texts = recorder.of(DrawRecorder::Kind::Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].color, OrlinScrubText::kDisabledColor);
    EXPECT_EQ(texts[0].alpha, 120);
    const auto dots = recorder.of(DrawRecorder::Kind::Pixel);
    ASSERT_FALSE(dots.empty());
    // The dots have half the strength of the text. With a draw alpha of 120 the result is 60.2,
    // rounded to 60.
    EXPECT_EQ(dots[0].alpha, std::lround(scrub->drawAlpha() / 255.0 * 128.0));
    EXPECT_EQ(dots[0].point.y, font().ascent() + 1);

    scrub->setEnabled(true);
    EXPECT_EQ(scrub->propertyAlpha(), 255);
    // Disabling only covers the units colour, so the separately set one returns and not the
    // palette colour.
    EXPECT_EQ(scrub->unitLabel()->color(), 0xFF445566u);
}

TEST_F(OrlinScrubTextTest, TheCaptionSitsBesideItInTheParentAndOutlivesNoOwner) {
    OrlinScrubText* scrub = make();
    UI::Text* caption = scrub->autoLabel();
    EXPECT_EQ(caption->parent(), panel);
    EXPECT_EQ(caption->toolTipSource(), scrub);
    UI::setOwnProperty<String>(*scrub, "Label", String("Cutoff"));
    UI::setOwnProperty<int>(*scrub, "Label X Offset", -40);
    UI::setOwnProperty<int>(*scrub, "Label Y Offset", 2);
    EXPECT_EQ(caption->text(), String("Cutoff"));
    // The offsets are added to the widget's own position: 20 - 40 is -20 and 30 + 2 is 32. After
    // the move to x 50 the caption follows to 50 - 40 = 10.
    EXPECT_EQ(caption->rect().left, 20 - 40);
    EXPECT_EQ(caption->rect().top, 32);
    scrub->move(50, 10);
    EXPECT_EQ(caption->rect().left, 10);

    const std::size_t children = panel->childList().size();
    delete scrub;
    // Two children leave the panel, the readout and its caption.
    EXPECT_EQ(panel->childList().size(), children - 2) << "the caption goes with its owner";
}

TEST_F(OrlinScrubTextTest, AParentDestroyedFirstLeavesNoDanglingCaption) {
    // The caption is a sibling of the readout, so it leaves the parent's child list while the
    // parent is destroying that list. Reaching the end without a crash is the whole check.
    auto* parent = new UI::Window(frame(), panel, "Holder");
    new OrlinScrubText(frame(), parent, "Gain", &param);
    delete parent; // deletes the scrub text, which deletes its caption
    SUCCEED();
}

} // namespace
