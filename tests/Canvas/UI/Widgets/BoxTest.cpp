/*
 * Checks the box and line widgets: colours, brightness, frames, rounded corners, repaint requests
 * and mouse handling. A box is made in one of two ways, from an appearance with separate fill and
 * border colours, or from one colour with a flag that chooses filling or outlining. Tests change
 * it through setters or named properties, draw it alone into a recorder and read the operations
 * back. In these recordings a rectangle of mode 1 is a fill and one of mode 0 an outline.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/Line.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class BoxTest : public WidgetTest::WidgetFixture {
protected:
    // The box sits at 10, 10 in the frame, but drawing uses its own coordinates, so a full fill
    // covers 0 to 39 and 0 to 29.
    UI::Box* styled(const UI::Box::Appearance& appearance) {
        auto* box = new UI::Box(frame(), nullptr, "Panel", appearance);
        box->setGeometry(10, 10, 40, 30);
        return box;
    }
    // Replaces the canvas's whole palette with one that holds this single entry.
    void usePalette(const String& name, std::uint32_t color) {
        auto palette = std::make_unique<UI::Palette>();
        palette->SetColor(name, color);
        canvas->setPalette(std::move(palette));
    }
    // Paints what is pending, so that later repaint requests show.
    std::size_t settle() {
        // Painting has to be enabled before the paint call for it to clear anything pending. The
        // returned count is the baseline that later requests are compared with, so a test need not
        // assume it is zero.
        frame().setPaintingEnabled(true);
        frame().paint(true);
        return frame().dirtyRects().size();
    }
};

TEST_F(BoxTest, BrightnessBendsEachChannelAndKeepsAlpha) {
    struct Case {
        float brightness;
        std::uint32_t expected;
    };
    // The exponent moves from 1.0 by 0.4 for each 100 of brightness: 0.6 at 100 lightens a
    // channel, 1.4 at -100 darkens it. The top byte 0x80 is alpha and stays, although it equals
    // the colour channels.
    const Case cases[] = {
        {0.0f, 0x80808080u},
        {100.0f, 0x80A9A9A9u},  // round(255 x (128/255)^0.6) = 169
        {-100.0f, 0x80616161u}, // round(255 x (128/255)^1.4) = 97
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        EXPECT_EQ(UI::Box::applyBrightness(0x80808080u, c.brightness).value, c.expected);
    }
    // As fractions these channels are 0 and 1, which any positive power leaves unchanged, so pure
    // colours cannot be brightened.
    EXPECT_EQ(UI::Box::applyBrightness(0xFF00FF00u, 100.0f).value, 0xFF00FF00u) << "0 and 255 stay";
    // An absent colour stays absent and does not turn into black.
    EXPECT_FALSE(UI::Box::applyBrightness({}, 50.0f).valid);
}

TEST_F(BoxTest, StyledBoxFillsThenDrawsOneFramePerBorderPixelInward) {
    UI::Box* box = styled({0xFF102030u, 0xFFA0B0C0u, 3, 0});
    EXPECT_EQ(box->width(), 40);
    box->applyAlpha(200);
    DrawRecorder recorder;
    drawAlone(*box, recorder);
    // One fill and three frames, as the border is 3 pixels wide.
    ASSERT_EQ(recorder.ops.size(), 4u);
    EXPECT_EQ(recorder.ops[0].rect, UI::Rect(0, 39, 0, 29));
    EXPECT_EQ(recorder.ops[0].mode, 1);
    EXPECT_EQ(recorder.ops[0].color, 0xFF102030u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const DrawRecorder::Op& frameOp = recorder.ops[1 + i];
        EXPECT_EQ(frameOp.kind, Kind::Rect);
        // Each frame is one pixel further in on all sides: for i = 1 the edges are 1, 38, 1 and
        // 28.
        EXPECT_EQ(frameOp.rect, UI::Rect(i, 39 - i, i, 29 - i));
        EXPECT_EQ(frameOp.mode, 0);
        EXPECT_EQ(frameOp.color, 0xFFA0B0C0u);
    }
    // Fill and frames share the widget's alpha; it is recorded apart from the colour, which still
    // has its own 0xFF byte.
    for (const DrawRecorder::Op& op : recorder.ops)
        EXPECT_EQ(op.alpha, box->drawAlpha());

    // Brightness applies to both colours when drawn.
    box->setBrightness(100.0f);
    // The recorder keeps adding to its list, so it is cleared before a second drawing is read from
    // index 0.
    recorder.clearOps();
    drawAlone(*box, recorder);
    EXPECT_EQ(recorder.ops[0].color, UI::Box::applyBrightness(0xFF102030u, 100.0f).value);
    EXPECT_EQ(recorder.ops[1].color, UI::Box::applyBrightness(0xFFA0B0C0u, 100.0f).value);
    // An absent brightness is no adjustment.
    box->setBrightness({});
    // The original colour comes back because brightness is worked out while drawing and never
    // written into the stored colours.
    recorder.clearOps();
    drawAlone(*box, recorder);
    EXPECT_EQ(recorder.ops[0].color, 0xFF102030u);
}

TEST_F(BoxTest, WithoutABorderColourNoFramesWhateverTheWidth) {
    UI::Box* box = styled({0xFF102030u, {}, 5, 0});
    DrawRecorder recorder;
    drawAlone(*box, recorder);
    ASSERT_EQ(recorder.ops.size(), 1u);
    EXPECT_EQ(recorder.ops[0].mode, 1);

    // Pending paint is flushed first; otherwise a later request could not be told from the ones
    // left by creating the box.
    const std::size_t dirty = settle();
    UI::setOwnProperty<unsigned int>(*box, "Border Width", 7u);
    EXPECT_EQ(frame().dirtyRects().size(), dirty) << "a width without a border colour draws nothing new";
    UI::setOwnProperty<checked_value<unsigned int>>(*box, "Border Color",
                                                    checked_value<unsigned int>(0xFF000000u));
    // Once a border colour is present, the change is visible and must ask for a repaint.
    EXPECT_GT(frame().dirtyRects().size(), dirty);
    recorder.clearOps();
    drawAlone(*box, recorder);
    // The width of 7 was kept although it had no effect when set: one fill and seven frames make
    // 8.
    EXPECT_EQ(recorder.ops.size(), 8u);
}

TEST_F(BoxTest, ACornerRadiusDrawsRoundedRectangles) {
    UI::Box* box = styled({0xFF102030u, 0xFFFFFFFFu, 1, 6});
    DrawRecorder recorder;
    drawAlone(*box, recorder);
    // The radius applies to the fill and to the one-pixel frame alike.
    ASSERT_EQ(recorder.of(Kind::RoundRect).size(), 2u);
    EXPECT_EQ(recorder.ops[0].size.width, 6);

    // A radius of 0 returns to plain rectangles for both operations.
    UI::setOwnProperty<unsigned int>(*box, "Rounded Corner Radius", 0u);
    recorder.clearOps();
    drawAlone(*box, recorder);
    EXPECT_EQ(recorder.of(Kind::Rect).size(), 2u);
}

TEST_F(BoxTest, SettingColorMakesTheFillPresent) {
    // Neither fill nor border colour is present, so the first drawing records nothing and the
    // recorder needs no clearing before the second.
    UI::Box* box = styled({{}, {}, 0, 0});
    DrawRecorder recorder;
    drawAlone(*box, recorder);
    EXPECT_TRUE(recorder.ops.empty());

    box->setColor(0xFF336699u);
    EXPECT_EQ(box->fillColor(), checked_value<std::uint32_t>(0xFF336699u));
    // The setter and the named property share one value, so a colour set in code can be read back
    // through the property.
    EXPECT_EQ(box->getProperty<checked_value<unsigned int>>("Background Color").value.value, 0xFF336699u);
    drawAlone(*box, recorder);
    ASSERT_EQ(recorder.ops.size(), 1u);
    EXPECT_EQ(recorder.ops[0].color, 0xFF336699u);
}

TEST_F(BoxTest, BlockMouseClicksDecidesWhetherTheBoxTakesTheMouse) {
    // Made before the box and covering its area, this window would receive the press if the box
    // let it through.
    UITest::RecordingWindow* below = make("Below", nullptr, UI::Rect(0, 199, 0, 99));
    below->handles = {"leftDown", "leftUp"};
    UI::Box* box = styled({0xFF000000u, {}, 0, 0});
    const UI::Point inside = centre(*box);

    // True comes last on purpose: the box is still blocking when the real press follows the loop.
    for (const bool block : {false, true}) {
        SCOPED_TRACE(block);
        UI::setOwnProperty<bool>(*box, "Block Mouse Clicks", block);
        EXPECT_EQ(box->leftButtonDown(UI::Point{5, 5}, 0), block);
        EXPECT_EQ(box->leftButtonUp(UI::Point{5, 5}, 0), block);
        EXPECT_EQ(box->rightButtonDown(UI::Point{5, 5}, 0), block);
        EXPECT_EQ(box->rightButtonUp(UI::Point{5, 5}, 0), block);
        EXPECT_EQ(box->mouseMove(UI::Point{5, 5}, 0), block);
    }
    // A blocking box keeps the press from the window behind it.
    log.clear();
    mouse(UITest::kLeftDown, inside, UITest::kLeftButton);
    mouse(UITest::kLeftUp, inside);
    for (const std::string& entry : log)
        EXPECT_NE(entry.rfind("Below left", 0), 0u) << entry;
}

TEST_F(BoxTest, SimpleBoxTakesItsRectangleColourAndPaletteEntry) {
    auto* placed = new UI::Box(frame(), nullptr, "Swatch", false, UI::Window::InternalPart, 0x80FF0000u,
                               UI::Rect(5, 24, 6, 15));
    EXPECT_EQ(placed->rect(), UI::Rect(5, 24, 6, 15));
    EXPECT_EQ(placed->color(), 0x80FF0000u);
    // The top byte of the colour doubles as the widget's alpha: 0x80FF0000 gives 0x80.
    EXPECT_EQ(placed->propertyAlpha(), 0x80);
    EXPECT_TRUE(placed->isEnabled());
    EXPECT_EQ(placed->layoutOrigin(), UI::Window::InternalPart);

    auto* sized = new UI::Box(frame(), nullptr, "Sized", true, UI::Window::CodeCreated);
    EXPECT_EQ(sized->rect(), UI::Rect(0, 99, 0, 99));

    // The palette must be in place before the box is made, since its entry replaces the white
    // passed to the constructor, alpha byte included.
    usePalette("Swatch Colour", 0xC0123456u);
    auto* themed = new UI::Box(frame(), nullptr, "Themed", false, UI::Window::CodeCreated, 0xFFFFFFFFu, {},
                               String("Swatch Colour"));
    EXPECT_EQ(themed->color(), 0xC0123456u);
    EXPECT_EQ(themed->propertyAlpha(), 0xC0);
    canvas->setPaletteColor("Swatch Colour", 0xFF00FF00u);
    // Changing the palette entry is followed by this call, which makes the box look its colour up
    // again.
    themed->refreshColors(false);
    EXPECT_EQ(themed->color(), 0xFF00FF00u);
}

TEST_F(BoxTest, SimpleBoxFillsOrOutlinesInItsColourRoundedWhenAsked) {
    // The flag after the name decides the drawing: false fills the rectangle, true outlines it.
    auto* filled = new UI::Box(frame(), nullptr, "Filled", false, UI::Window::CodeCreated, 0xFF0000FFu,
                               UI::Rect(0, 19, 0, 9));
    auto* outlined = new UI::Box(frame(), nullptr, "Outlined", true, UI::Window::CodeCreated, 0xFF0000FFu,
                                 UI::Rect(0, 19, 0, 9));
    DrawRecorder recorder;
    drawAlone(*filled, recorder);
    drawAlone(*outlined, recorder);
    ASSERT_EQ(recorder.ops.size(), 2u);
    EXPECT_EQ(recorder.ops[0].rect, UI::Rect(0, 19, 0, 9));
    EXPECT_EQ(recorder.ops[0].mode, 1);
    EXPECT_EQ(recorder.ops[1].mode, 0);
    EXPECT_EQ(recorder.ops[0].color & 0xFFFFFFu, 0x0000FFu);

    // This kind of box takes the radius as a checked_value, while the box made from an appearance
    // takes a plain unsigned int under the same property name.
    UI::setOwnProperty<checked_value<unsigned int>>(*filled, "Rounded Corner Radius",
                                                    checked_value<unsigned int>(4u));
    recorder.clearOps();
    drawAlone(*filled, recorder);
    ASSERT_EQ(recorder.of(Kind::RoundRect).size(), 1u);
    EXPECT_EQ(recorder.ops[0].size.width, 4);
}

TEST_F(BoxTest, ALineRunsCornerToCornerAndLetsTheMousePass) {
    // Columns 3 to 52 make a width of 50 and the single row 7 a height of 1, so in its own
    // coordinates the line runs from 0, 0 to 49, 0.
    auto* line = new UI::Line(frame(), nullptr, "Divider", UI::Window::InternalPart, UI::Rect(3, 52, 7, 7),
                              0xFF404040u);
    EXPECT_FALSE(line->isEnabled());
    DrawRecorder recorder;
    drawAlone(*line, recorder);
    ASSERT_EQ(recorder.ops.size(), 1u);
    EXPECT_EQ(recorder.ops[0].kind, Kind::Line);
    EXPECT_EQ(recorder.ops[0].point, (UI::Point{0, 0}));
    EXPECT_EQ(recorder.ops[0].to, (UI::Point{49, 0}));
    EXPECT_EQ(recorder.ops[0].color & 0xFFFFFFu, 0x404040u);

    auto* plain = new UI::Line(frame(), nullptr, "Plain", UI::Window::CodeCreated);
    EXPECT_EQ(plain->rect(), UI::Rect(0, 99, 0, 99));

    // A palette name that does not resolve gives colour 0 and alpha 0 even though a grey was
    // passed in. Borders differ here: they keep the colour they were given.
    auto* unknown = new UI::Line(frame(), nullptr, "Unknown", UI::Window::CodeCreated, {}, 0xFF404040u,
                                 String("No Such Colour"));
    EXPECT_EQ(unknown->color(), 0u);
    EXPECT_EQ(unknown->propertyAlpha(), 0);
}

} // namespace
