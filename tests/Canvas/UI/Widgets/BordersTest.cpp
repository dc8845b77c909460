/*
 * Checks the border painter that windows use: the operations each style issues, their alphas, and
 * where the colour comes from. A test makes borders for an owner window, draws them into a
 * recorder and compares the operations in order. The owner supplies the alpha that scales the
 * drawing, and its canvas supplies the palette in which a colour name is looked up. Without a
 * valid colour, or with a style outside 1 to 5, nothing is drawn.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/Borders.h"

#include "Canvas/UI/Palette.h"
#include "params/PropertySerialization.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class BordersTest : public WidgetTest::WidgetFixture {
protected:
    // The 50 x 30 size matches box, whose inclusive edges end at 49 and 29.
    BordersTest() {
        owner = new UI::Window(frame(), nullptr, "Owner");
        owner->setGeometry(0, 0, 50, 30);
    }

    // Uses a new recorder for each call, so operation counts and indexes start from zero every
    // time.
    std::vector<DrawRecorder::Op> draw(const UI::Borders& borders) {
        DrawRecorder dc;
        borders.draw(dc);
        return dc.ops;
    }

    UI::Window* owner = nullptr;
    const UI::Rect box{0, 49, 0, 29};
};

struct StyleCase {
    std::int32_t style;
    std::uint8_t ownerAlpha;
    // The first operation's kind and alpha, the count, and the alpha of the
    // second operation (-1: none).
    Kind first;
    // Alphas lie between 0 and 255, which leaves -1 free to mean that there is no second operation
    // to check.
    int firstAlpha;
    std::size_t count;
    int secondAlpha;
};

class BorderStyleTest : public BordersTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(BorderStyleTest, OperationsAndAlphas) {
    const StyleCase& c = GetParam();
    // The owner's alpha has to be set before drawing, as it scales the alpha of the recorded
    // operations.
    owner->setAlphaProperty(c.ownerAlpha);
    const UI::Borders borders(*owner, c.style, 0xFF204060u, box);
    const std::vector<DrawRecorder::Op> ops = draw(borders);
    ASSERT_EQ(ops.size(), c.count);
    EXPECT_EQ(ops[0].kind, c.first);
    EXPECT_EQ(ops[0].alpha, c.firstAlpha);
    if (c.secondAlpha >= 0) {
        EXPECT_EQ(ops[1].alpha, c.secondAlpha);
    }
}

INSTANTIATE_TEST_SUITE_P(StyleTimesOwnerAlpha, BorderStyleTest,
                         ::testing::Values(StyleCase{1, 255, Kind::Rect, 255, 1, -1},
                                           StyleCase{1, 128, Kind::Rect, 128, 1, -1},
                                           StyleCase{2, 255, Kind::Line, 220, 10, 255},
                                           // round(128 / 255 x 220) = 110
                                           StyleCase{2, 128, Kind::Line, 110, 10, 128},
                                           StyleCase{3, 255, Kind::Line, 128, 8, 64},
                                           StyleCase{3, 128, Kind::Line, 64, 8, 32},
                                           StyleCase{4, 255, Kind::RoundRectOutline, 255, 1, -1},
                                           StyleCase{4, 128, Kind::RoundRectOutline, 128, 1, -1},
                                           StyleCase{5, 255, Kind::RoundRectOutline, 255, 6, 12},
                                           StyleCase{5, 128, Kind::RoundRectOutline, 128, 6, 6}));

TEST_F(BordersTest, ShadowFromTopLinesRunEdgeToEdge) {
    const std::vector<DrawRecorder::Op> ops = draw(UI::Borders(*owner, 2, 0xFF000000u, box));
    // Four rows at the top, two at the bottom, two columns on the left and two on the right make
    // ten lines. They run the full length, so they cross in the corners and those pixels are drawn
    // more than once. The order is part of the check.
    const struct {
        UI::Point from, to;
    } expected[] = {{{0, 0}, {49, 0}},   {{0, 1}, {49, 1}},   {{0, 2}, {49, 2}}, {{0, 3}, {49, 3}},
                    {{0, 29}, {49, 29}}, {{0, 28}, {49, 28}}, {{0, 0}, {0, 29}}, {{1, 0}, {1, 29}},
                    {{49, 0}, {49, 29}}, {{48, 0}, {48, 29}}};
    ASSERT_EQ(ops.size(), 10u);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(ops[i].point.x, expected[i].from.x) << i;
        EXPECT_EQ(ops[i].point.y, expected[i].from.y) << i;
        EXPECT_EQ(ops[i].to.x, expected[i].to.x) << i;
        EXPECT_EQ(ops[i].to.y, expected[i].to.y) << i;
        EXPECT_EQ(ops[i].mode, 0) << "whole pixels, not smoothed";
    }
}

TEST_F(BordersTest, RoundedShadowIsBlackAndInsetsTheOutline) {
    const std::vector<DrawRecorder::Op> ops = draw(UI::Borders(*owner, 5, 0xFFFFFFFFu, box));
    ASSERT_EQ(ops.size(), 6u);
    // The outline gives up two pixels on the right and bottom for the shadow: 49 - 2 = 47 and 29 -
    // 2 = 27.
    EXPECT_EQ(ops[0].rect, UI::Rect(0, 47, 0, 27));
    // The outer row (first) and outer column (third) are fainter, at 12, than the other three
    // operations, at 39.
    const int alphas[] = {12, 39, 12, 39, 39};
    for (int i = 0; i < 5; ++i) {
        // The mask drops the alpha byte. The borders were given white, so black here shows that
        // the shadow ignores their colour.
        EXPECT_EQ(ops[1 + i].color & 0xFFFFFFu, 0u);
        EXPECT_EQ(ops[1 + i].alpha, alphas[i]);
    }
    EXPECT_EQ(ops[1].point.x, 4);
    EXPECT_EQ(ops[1].to.x, 45) << "the outer row stops 4 pixels short of the right edge";
    EXPECT_EQ(ops[3].to.y, 26) << "the outer column stops 3 pixels above the bottom";
    // The last operation sits on the corner of the inset outline.
    EXPECT_EQ(ops[5].point.x, 47);
    EXPECT_EQ(ops[5].point.y, 27);
}

TEST_F(BordersTest, NothingWithoutAColourOrForOtherStyles) {
    UI::Borders uncoloured(*owner, 1, {}, box);
    EXPECT_TRUE(draw(uncoloured).empty());
    // Changing the style does not supply a colour, so there is still nothing to draw.
    uncoloured.setStyle(3);
    EXPECT_TRUE(draw(uncoloured).empty());
    for (const std::int32_t style : {0, 6, -1})
        EXPECT_TRUE(draw(UI::Borders(*owner, style, 0xFF000000u, box)).empty()) << style;
}

TEST_F(BordersTest, PaletteNameOverridesOnlyWhenItResolves) {
    auto palette = std::make_unique<UI::Palette>();
    palette->SetColor("Frame", 0xFF00FF00u);
    canvas->setPalette(std::move(palette));
    // The palette must be installed first, because the name is resolved during construction; green
    // from the palette wins over the blue passed in.
    UI::Borders named(*owner, 1, 0xFF0000FFu, box, String("Frame"));
    EXPECT_EQ(named.color().value, 0xFF00FF00u);
    canvas->palette()->SetColor("Frame", 0xFFFF0000u);
    // Looks the name up again, which brings in the entry changed on the line above.
    named.refreshColor();
    EXPECT_EQ(named.color().value, 0xFFFF0000u);

    // An unresolved name falls back to the colour passed in; when that is absent too, the result
    // is an invalid colour.
    const UI::Borders unknown(*owner, 1, 0xFF0000FFu, box, String("Nothing"));
    EXPECT_EQ(unknown.color().value, 0xFF0000FFu);
    const UI::Borders unknownUnset(*owner, 1, {}, box, String("Nothing"));
    EXPECT_FALSE(unknownUnset.color().valid);
}

TEST_F(BordersTest, StyleNamesAreRegisteredOnce) {
    const UI::Borders first(*owner, 1, 0xFF000000u);
    // With no rectangle given, the default is 100 x 100 and does not follow the owner's 50 x 30.
    EXPECT_EQ(first.rect(), UI::Rect(0, 99, 0, 99));
    // A second object in the same canvas goes through the name registration again; the lookup
    // below must still work afterwards.
    const UI::Borders second(*owner, 1, 0xFF000000u);
    const boost::any parsed =
        canvas->propertySerialization().deserializeValue("Border Style", "shadow from top left");
    // The pointer form of any_cast gives null for a wrong type, whereas the value form on the next
    // line would throw.
    ASSERT_NE(boost::any_cast<UI::Borders::BorderStyle>(&parsed), nullptr);
    EXPECT_EQ(boost::any_cast<UI::Borders::BorderStyle>(parsed), UI::Borders::ShadowFromTopLeft);
}

} // namespace
