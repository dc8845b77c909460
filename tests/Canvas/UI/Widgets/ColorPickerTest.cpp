/*
 * Checks the colour picker from its conversion functions up to whole user actions. Colours are
 * packed as alpha, red, green, blue from the high byte down, and the picker keeps one such value
 * that its texts, channel parameters, labels, strip and field all follow. The tests change one of
 * these and expect the others to agree, with two signals recording what was announced. The last
 * group drives the gradient widgets without a picker, at extreme sizes and on drawing surfaces of
 * different kinds.
 */
#include "DrawRecorder.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Widgets/buttons/RadioButton.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPickerGradient1D.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPickerGradient2D.h"
#include "Canvas/UI/Widgets/colorpicker/RGBASliderGroup.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include "params/FloatParamMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using UI::ColorPicker;

TEST(ColorConversion, RgbToHsv) {
    struct Case {
        double r, g, b;
        double h, s, v;
    };
    // Inputs run from 0 to 255 and results from 0 to 1. For magenta, green minus blue over the
    // spread is -255/255 = -1, a sixth of that is -1/6, and adding a full turn gives 5/6. Black
    // and grey have no spread, so hue and saturation must come out as 0 and not as a division by
    // zero.
    const Case cases[] = {
        {255, 0, 0, 0.0, 1.0, 1.0},
        {0, 255, 0, 1.0 / 3.0, 1.0, 1.0},
        {0, 0, 255, 2.0 / 3.0, 1.0, 1.0},
        {0, 0, 0, 0.0, 0.0, 0.0},
        {128, 128, 128, 0.0, 0.0, 128.0 / 255.0},
        {255, 0, 255, 5.0 / 6.0, 1.0, 1.0}, // red is the largest and green < blue: the hue wraps to 5/6
        {255, 255, 0, 1.0 / 6.0, 1.0, 1.0}, // red and green tie: red wins
        {0, 255, 255, 0.5, 1.0, 1.0},       // green and blue tie: green wins
    };
    for (const Case& c : cases) {
        const auto hsv = ColorPicker::rgbToHsv(c.r, c.g, c.b);
        EXPECT_NEAR(hsv[0], c.h, 1e-12) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(hsv[1], c.s, 1e-12) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(hsv[2], c.v, 1e-12) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(ColorConversion, HsvToRgb) {
    struct Case {
        double h, s, v;
        double r, g, b;
    };
    // Results are doubles, so half value gives 127.5 and any rounding is left to the caller. A
    // saturation of 2 would put green and blue at 1 * (1 - 2) = -1 before scaling, yet they must
    // come out as 0.
    const Case cases[] = {
        {0.5, 1, 1, 0, 255, 255},         {1, 1, 1, 255, 0, 0}, // hue 1 is red again
        {0, 0, 0.5, 127.5, 127.5, 127.5},                       // not rounded
        {1.0 / 6.0, 1, 1, 255, 255, 0},   {2.0 / 3.0, 1, 1, 0, 0, 255},
        {0.0, 2.0, 1.0, 255, 0, 0}, // out-of-range input stays within 0..255
    };
    for (const Case& c : cases) {
        const auto rgb = ColorPicker::hsvToRgb(c.h, c.s, c.v);
        EXPECT_NEAR(rgb[0], c.r, 1e-9) << c.h << "," << c.s << "," << c.v;
        EXPECT_NEAR(rgb[1], c.g, 1e-9) << c.h << "," << c.s << "," << c.v;
        EXPECT_NEAR(rgb[2], c.b, 1e-9) << c.h << "," << c.s << "," << c.v;
    }
}

class ColorPickerTest : public WidgetTest::WidgetFixture {
protected:
    ColorPickerTest() {
        // The note is in font 1: the fixed-metrics font too.
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        // Set before the picker is built, because the layout places other children by the note's
        // bottom edge, which depends on the font's metrics.
        canvas->setFont(1, std::make_shared<UI::Font>(*canvas, spec));
        picker = new ColorPicker(frame(), nullptr, "ColorPicker", {0xFF00FF00u, 0x80123456u});
        // Connected after construction, so both lists hold only what is emitted from here on, the
        // first layout included.
        picker->colorChanged.connect([this](std::uint32_t c) { changed.push_back(c); },
                                     observer.trackableInternals());
        picker->colorEdited.connect([this](std::uint32_t c) { edited.push_back(c); },
                                    observer.trackableInternals());
        // A height of 300 keeps the note hidden, which the layout test relies on.
        picker->setGeometry(0, 0, 400, 300);
    }

    std::string colorText() const { return picker->colorEdit()->getText().toStdString(); }
    std::string alphaText() const { return picker->alphaEdit()->getText().toStdString(); }
    std::string label(int component) const {
        return picker->radioButton(component)->labelText().toStdString();
    }
    // Imitates a user finishing the colour edit. Both texts are in place before the signal goes
    // out, since handling it reads the alpha edit too. The alpha edit emits nothing itself.
    void commit(const char* colorText, const char* alphaText) {
        picker->alphaEdit()->setText(alphaText);
        picker->colorEdit()->setText(colorText);
        picker->colorEdit()->edited.emit();
    }

    ColorPicker* picker = nullptr;
    std::vector<std::uint32_t> changed;
    // Holds the changes that count as the user's. Tests clear it after setColor and look at the
    // last entry instead of the count, so one action is free to pass through intermediate values.
    std::vector<std::uint32_t> edited;
};

TEST_F(ColorPickerTest, OpensOnOpaqueBlackWithItsTextsFilledIn) {
    EXPECT_EQ(picker->color(), 0xFF000000u);
    EXPECT_EQ(colorText(), "000000");
    EXPECT_EQ(alphaText(), "FF");
    // The two escaped bytes are the degree sign in UTF-8.
    EXPECT_EQ(label(0), "H: 0\xC2\xB0");
    EXPECT_EQ(label(1), "S: 0%");
    EXPECT_EQ(label(2), "V: 0%");
    EXPECT_EQ(picker->mode(), 0);
    EXPECT_EQ(picker->result(), 0);
    // Seeding the texts tells nobody.
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(edited.empty());
    // Black again is no change.
    picker->setColor(0xFF000000u);
    EXPECT_TRUE(changed.empty());
}

TEST_F(ColorPickerTest, ApplyingAColourFillsParametersEditsAndLabels) {
    picker->setColor(0x80FF0000u);
    // Channels 0 to 3 are red, green, blue and alpha as numbers from 0 to 255, so the alpha byte
    // 0x80 reads as 128.
    EXPECT_EQ(picker->channelParam(0).getValue(), 255.0f);
    EXPECT_EQ(picker->channelParam(1).getValue(), 0.0f);
    EXPECT_EQ(picker->channelParam(2).getValue(), 0.0f);
    EXPECT_EQ(picker->channelParam(3).getValue(), 128.0f);
    EXPECT_EQ(picker->color(), 0x80FF0000u);
    EXPECT_EQ(colorText(), "FF0000");
    EXPECT_EQ(alphaText(), "80");
    EXPECT_EQ(label(0), "H: 0\xC2\xB0");
    EXPECT_EQ(label(1), "S: 100%");
    EXPECT_EQ(label(2), "V: 100%");
    // The swatch shows the colour at its own alpha.
    EXPECT_EQ(picker->swatchBox()->color() & 0xFFFFFFu, 0xFF0000u);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back(), 0x80FF0000u);
    // The strip and the field follow: saturation and value both 1 at the
    // top-right corner.
    EXPECT_EQ(picker->field()->crosshairX(), picker->field()->width() - 1);
    // Field and strip rows count upwards from the bottom, so the top edge is height - 1 and hue 0
    // sits on row 0.
    EXPECT_EQ(picker->field()->crosshairY(), picker->field()->height() - 1);
    EXPECT_EQ(picker->strip()->markerRow(), 0);
}

TEST_F(ColorPickerTest, ACommittedColourTextAppliesAsTheUsersChange) {
    struct Case {
        const char* colorText;
        const char* alphaText;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"00FF00.40", "10", 0x4000FF00u}, // the text's own alpha wins
        {"00FF00", "40", 0x4000FF00u},    // else the alpha edit's
        {"#0000FF", "zz", 0xFF0000FFu},   // an alpha edit that is not hexadecimal leaves 255
    };
    for (const Case& c : cases) {
        // Each case starts from the same grey, so a text that was ignored could not pass on the
        // colour left by the case before.
        picker->setColor(0xFF808080u);
        edited.clear();
        commit(c.colorText, c.alphaText);
        EXPECT_EQ(picker->color(), c.expected) << c.colorText;
        ASSERT_FALSE(edited.empty()) << c.colorText;
        EXPECT_EQ(edited.back(), c.expected) << c.colorText;
    }
    // After the commit the edits show the normalised form: the leading # is gone and the unusable
    // "zz" has become FF.
    EXPECT_EQ(colorText(), "0000FF");
    EXPECT_EQ(alphaText(), "FF");
}

// The HSV triple is only as fine as the strip and the field: a text that does
// not parse must not round the colour through it.
TEST_F(ColorPickerTest, AColourTextThatDoesNotParseRestoresBothEditsAndKeepsTheColour) {
    picker->setColor(0x4000FF00u);
    // Neither text may survive: the alpha 7 is dropped together with the bad colour, and both
    // edits are refilled from the colour of record.
    commit("green", "7");
    EXPECT_EQ(picker->color(), 0x4000FF00u);
    EXPECT_EQ(colorText(), "00FF00");
    EXPECT_EQ(alphaText(), "40");
}

TEST_F(ColorPickerTest, MovingTheFieldSetsTheColourFromHsv) {
    // Hue mode: the field is saturation across and value up, the hue fixed.
    picker->setColor(0xFFFF0000u);
    edited.clear();
    UI::ColorPickerGradient2D& field = *picker->field();
    // The first argument is saturation and the second is value, counted from the bottom. The left
    // end of the top row is therefore white whatever the hue, and the bottom row is black.
    field.setMarker(0, field.height() - 1, true); // no saturation, full value
    EXPECT_EQ(picker->color(), 0xFFFFFFFFu);
    ASSERT_FALSE(edited.empty());
    EXPECT_EQ(edited.back(), 0xFFFFFFFFu);
    EXPECT_EQ(colorText(), "FFFFFF");
    field.setMarker(field.width() - 1, 0, true); // no value
    EXPECT_EQ(picker->color(), 0xFF000000u);
}

TEST_F(ColorPickerTest, TheHueStripDoesNotJumpAcrossItsWrap) {
    UI::ColorPickerGradient1D& strip = *picker->strip();
    const int top = strip.height() - 1;
    // Guarantees that top / 2 below is a row of its own, different from both ends.
    ASSERT_GT(top, 2);
    std::vector<double> moves;
    strip.markerMoved.connect([&moves](double f, bool) { moves.push_back(f); },
                              observer.trackableInternals());

    strip.setMarker(0, true);
    moves.clear();
    // Rows 0 and top both mean red, as hue 0 and hue 1. A direct jump from one end to the other is
    // ignored: the marker stays and nothing is emitted. Going through the middle makes the top
    // reachable, and from there the jump back to 0 is ignored in turn. That leaves two moves, the
    // last with fraction 1.
    strip.setMarker(top, true);
    EXPECT_EQ(strip.markerRow(), 0);
    EXPECT_TRUE(moves.empty());
    strip.setMarker(top / 2, true);
    strip.setMarker(top, true);
    EXPECT_EQ(strip.markerRow(), top);
    strip.setMarker(0, true);
    EXPECT_EQ(strip.markerRow(), top);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(moves.back(), 1.0);

    // The other components wrap nowhere.
    picker->setMode(2);
    strip.setMarker(0, true);
    EXPECT_EQ(strip.markerRow(), 0);
}

TEST_F(ColorPickerTest, ChoosingTheComponentReshapesTheStripAndField) {
    picker->setColor(0xFF804020u);
    const auto hsv = picker->hsv();
    picker->setMode(1);
    EXPECT_EQ(picker->strip()->mode, 1);
    EXPECT_EQ(picker->field()->mode, 1);
    // The fixed component comes from the strip's marker, which can only stand on whole rows, so it
    // may be off by up to one row. For 0x804020 the saturation is (128 - 32) / 128 = 0.75. The
    // colour itself is compared exactly, because it must not pass through that rounding.
    EXPECT_NEAR(picker->field()->fixedComponent(), hsv[1], 1.0 / picker->strip()->height());
    // A mode change alone does not alter the colour of record.
    EXPECT_EQ(picker->color(), 0xFF804020u);
    picker->setMode(0);
    EXPECT_EQ(picker->strip()->mode, 0);
    EXPECT_NEAR(picker->field()->fixedComponent(), hsv[0], 1.0 / picker->strip()->height());
}

TEST_F(ColorPickerTest, TheNoteShowsOnlyAbove325Pixels) {
    // The limit is strict: 325 still hides the note and 326 is the first height that shows it.
    picker->setGeometry(0, 0, 400, 325);
    EXPECT_FALSE(picker->note()->isVisible());
    picker->setGeometry(0, 0, 400, 326);
    EXPECT_TRUE(picker->note()->isVisible());
}

TEST_F(ColorPickerTest, LayoutPlacesTheChildrenFromThePickerSize) {
    // Rectangles are given as left, right, top, bottom with both ends included. At height 300 the
    // field is the square 5..294, 290 pixels a side with margins of 5. The strip then starts 5
    // further on at 299 and the swatch at 318, so a change to the field's size moves everything to
    // its right.
    EXPECT_EQ(picker->field()->rect(), UI::Rect(5, 294, 5, 294));
    EXPECT_EQ(picker->strip()->rect(), UI::Rect(299, 313, 5, 294));
    EXPECT_EQ(picker->swatchBox()->rect(), UI::Rect(318, 377, 5, 64));
    EXPECT_EQ(picker->colorEdit()->rect(), UI::Rect(323, 382, 75, 92));
    EXPECT_EQ(picker->alphaEdit()->rect(), UI::Rect(362, 381, 94, 111));
    EXPECT_EQ(picker->sliderGroup(0)->rect(), UI::Rect(30, 249, 72, 96));
    // 15 pixels between the rows.
    EXPECT_EQ(picker->sliderGroup(1)->rect().top, 96 + 16);
    // The note is hidden at 300 pixels: the combo boxes follow the radio
    // buttons.
    const int radioBottom = picker->radioButton(2)->rect().bottom;
    EXPECT_EQ(picker->swatchComboBox()->rect(), UI::Rect(323, 390, radioBottom + 25, radioBottom + 44));
    // The swatch box ends at radioBottom + 44, so a top of radioBottom + 50 leaves five free rows
    // between the two combo boxes.
    EXPECT_EQ(picker->controlModeComboBox()->rect().top, radioBottom + 50);
    picker->setGeometry(0, 0, 400, 400);
    EXPECT_EQ(picker->swatchComboBox()->rect().top, picker->note()->rect().bottom + 25);
    // Going back to 300 after 400 also shows that the layout depends on the current size alone.
    // The buttons hang from the bottom edge, at 300 - 50 and 300 - 28.
    picker->setGeometry(0, 0, 400, 300);
    EXPECT_EQ(picker->acceptButton()->rect().top, 250);
    EXPECT_EQ(picker->cancelButton()->rect().top, 272);
}

TEST_F(ColorPickerTest, ChoosingSlidersReplacesTheField) {
    UI::ComboBox& modes = *picker->controlModeComboBox();
    ASSERT_EQ(modes.itemCount(), 2u);
    EXPECT_EQ(modes.selectedText(), String("Gradient"));
    EXPECT_TRUE(picker->field()->isVisible());
    EXPECT_FALSE(picker->sliderGroup(0)->isVisible());
    modes.chooseItem(1);
    EXPECT_FALSE(picker->field()->isVisible());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(picker->sliderGroup(i)->isVisible()) << i;
    // The strip belongs to both control modes; only the field and the four slider groups trade
    // places.
    EXPECT_TRUE(picker->strip()->isVisible());
    modes.chooseItem(0);
    EXPECT_TRUE(picker->field()->isVisible());
    EXPECT_FALSE(picker->sliderGroup(3)->isVisible());
    // The picker's own switch keeps the combo box in step.
    picker->showSliders(true);
    EXPECT_EQ(modes.selectedText(), String("Sliders"));
    EXPECT_FALSE(picker->field()->isVisible());

    // Moving a channel runs the whole picker, as a user's change.
    edited.clear();
    // Channel 2 is blue. Starting from opaque black, raising it to 255 changes just the low byte
    // and leaves alpha at FF.
    picker->channelParam(2).setValue(255.0f);
    EXPECT_EQ(picker->color(), 0xFF0000FFu);
    ASSERT_FALSE(edited.empty());
    EXPECT_EQ(edited.back(), 0xFF0000FFu);
}

TEST_F(ColorPickerTest, ChoosingASwatchAppliesItAsTheUsersChange) {
    UI::ComboBox& swatches = *picker->swatchComboBox();
    ASSERT_EQ(swatches.itemCount(), 2u);
    EXPECT_EQ(swatches.itemText(0), String("00FF00"));
    // An opaque swatch is listed without alpha, while another gets it as a suffix after a dot, the
    // same form the colour edit accepts.
    EXPECT_EQ(swatches.itemText(1), String("123456.80"));
    EXPECT_EQ(swatches.itemColors(), (std::vector<std::uint32_t>{0xFF00FF00u, 0x80123456u}));
    EXPECT_NE(swatches.popup(), nullptr);
    swatches.chooseItem(1);
    EXPECT_EQ(picker->color(), 0x80123456u);
    ASSERT_FALSE(edited.empty());
    EXPECT_EQ(edited.back(), 0x80123456u);
    EXPECT_EQ(colorText(), "123456");
    EXPECT_EQ(alphaText(), "80");
}

TEST_F(ColorPickerTest, AcceptAndCancelSetTheResult) {
    std::string events;
    picker->accepted.connect([&events] { events += "a"; }, observer.trackableInternals());
    picker->rejected.connect([&events] { events += "r"; }, observer.trackableInternals());
    // Cancel goes first because the result starts at 0, which is also the accepted value. Only
    // after a 1 does the later 0 prove that accepting sets it.
    picker->cancelButton()->clicked.emit();
    EXPECT_EQ(picker->result(), 1);
    picker->acceptButton()->clicked.emit();
    EXPECT_EQ(picker->result(), 0);
    EXPECT_EQ(events, "ra");
}

TEST_F(ColorPickerTest, DraggingTheStripFollowsThePointerUntilRelease) {
    auto* strip = new UI::ColorPickerGradient1D(frame(), nullptr, "Strip");
    strip->setGeometry(10, 10, 15, 51);
    // Saturation mode is needed here: on a hue strip a jump between the end rows is ignored, which
    // could hide a drag that is still running.
    strip->mode = 1;
    // A height of 51 gives rows 0 to 50 with an exact middle row, 25.
    press(*strip); // centre row 25
    EXPECT_EQ(strip->markerRow(), 25);
    moveTo(at(*strip, UI::Point{5, 200})); // below the strip: the bottom row
    EXPECT_EQ(strip->markerRow(), 0);
    releaseAt(at(*strip, UI::Point{5, 0}));
    EXPECT_EQ(frame().captureWindow(), nullptr);
    // With the drag over, moving to the top must not move the marker; a drag still live would put
    // it on row 50.
    moveTo(at(*strip, UI::Point{5, 0}), 0);
    EXPECT_EQ(strip->markerRow(), 0);
}

// Uses the bare fixture, so each test builds its gradient widget alone and can give it sizes the
// picker's layout would not.
class ColorPickerGradientTest : public WidgetTest::WidgetFixture {};

TEST_F(ColorPickerGradientTest, ThinFieldsAndStripsReportFractionZero) {
    auto* field = new UI::ColorPickerGradient2D(frame(), nullptr, "Field");
    std::vector<std::pair<double, double>> moves;
    field->crosshairMoved.connect([&moves](double x, double y, bool) { moves.emplace_back(x, y); },
                                  observer.trackableInternals());
    field->setFixedComponent(0.0);
    // A fraction is the position over the size minus one, which for a single pixel would be 0 / 0
    // and spread NaN into the colour. The marker at 5, 5 also lies outside the thin sizes, so it
    // has to be clamped before the fraction is taken.
    for (const auto& size : {std::pair{1, 10}, std::pair{10, 1}, std::pair{1, 1}}) {
        field->setGeometry(0, 0, size.first, size.second);
        moves.clear();
        field->setMarker(5, 5, true);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_FALSE(std::isnan(moves[0].first) || std::isnan(moves[0].second));
        if (size.first == 1) {
            EXPECT_EQ(moves[0].first, 0.0);
        }
        if (size.second == 1) {
            EXPECT_EQ(moves[0].second, 0.0);
        }
        // Saturation 0 across a one-pixel width: grey at the row's value.
        EXPECT_EQ(field->colorAt(0, 0) >> 24, 0xFFu);
    }
    field->setGeometry(0, 0, 1, 1);
    // With one pixel both fractions are 0, and a value of 0 is black at full alpha.
    EXPECT_EQ(field->colorAt(0, 0), 0xFF000000u);

    auto* strip = new UI::ColorPickerGradient1D(frame(), nullptr, "Strip");
    strip->setGeometry(0, 0, 15, 1);
    std::vector<double> fractions;
    strip->markerMoved.connect([&fractions](double f, bool) { fractions.push_back(f); },
                               observer.trackableInternals());
    strip->setMarker(3, true);
    ASSERT_EQ(fractions.size(), 1u);
    EXPECT_EQ(fractions[0], 0.0);
    WidgetTest::DrawRecorder recorder;
    // Runs the drawing code on a strip one row high; what it records is not compared.
    drawAlone(*strip, recorder);
}

TEST_F(ColorPickerGradientTest, FieldPixelsStayInsideTheClipAndTheBitmap) {
    auto* field = new UI::ColorPickerGradient2D(frame(), nullptr, "Field");
    field->setGeometry(0, 0, 30, 30);
    field->setFixedComponent(0.0);
    // Parks the crosshair in the top-right corner, at least ten pixels from the window positions
    // compared below, so its lines do not cover them.
    field->setMarker(29, 29, false);

    UI::MemoryDrawContext dc("Test");
    dc.resize(UI::Size{20, 20}, 1.0f);
    ASSERT_TRUE(dc.bitmap() && dc.bitmap()->hasPixels());
    dc.setClipRect(UI::Rect(2, 9, 0, 19));
    // The origin maps window 0, 0 to bitmap 5, 5. The last clipped pixel, 9, 19, therefore shows
    // window column 9 - 5 = 4 and row 19 - 5 = 14. colorAt takes window positions counted from the
    // top, unlike setMarker.
    dc.setOrigin(UI::Point{5, 5});
    field->draw(dc);

    const UI::Native::DIBSection& bitmap = *dc.bitmap();
    // Window (0, 0): no saturation, full value.
    EXPECT_EQ(bitmap.pixel(5, 5), 0xFFFFFFFFu);
    // The clip's last row shows window row 14, the bitmap's last column
    // window column 4.
    EXPECT_EQ(bitmap.pixel(9, 19), field->colorAt(4, 14));
    // Beside the clip nothing was written: the new surface's black stays.
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(bitmap.pixel(10, y), 0xFF000000u) << y;
        EXPECT_EQ(bitmap.pixel(1, y), 0xFF000000u) << y;
    }
    // A field hanging left of and above the surface is cut too.
    dc.setClipRect(UI::Rect(0, 19, 0, 19));
    // With the origin at -10 the bitmap's first pixel shows window 10, 10, and column 19 shows 29,
    // the field's last column. The drawing must skip the cut-off part of the source and not just
    // start at its first pixel.
    dc.setOrigin(UI::Point{-10, -10});
    field->draw(dc);
    EXPECT_EQ(bitmap.pixel(0, 0), field->colorAt(10, 10));
    EXPECT_EQ(bitmap.pixel(19, 0), field->colorAt(29, 10));
}

TEST_F(ColorPickerGradientTest, OtherDrawContextsGetOnlyTheCrosshair) {
    auto* field = new UI::ColorPickerGradient2D(frame(), nullptr, "Field");
    field->setGeometry(0, 0, 30, 30);
    field->setMarker(10, 10, false);
    WidgetTest::DrawRecorder recorder;
    drawAlone(*field, recorder);
    // The recorder offers no bitmap to write pixels into, so the gradient is left out and four
    // operations remain. The shadow comes first so that the white cross ends up on top.
    ASSERT_EQ(recorder.ops.size(), 4u);
    // White cross over a black shadow one pixel to the lower right.
    EXPECT_EQ(recorder.ops[2].color & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(recorder.ops[0].color & 0xFFFFFFu, 0u);

    // The components are numbered 0 to 2, so 3 matches none, and then even the crosshair is left
    // out.
    field->mode = 3;
    WidgetTest::DrawRecorder nothing;
    drawAlone(*field, nothing);
    EXPECT_TRUE(nothing.ops.empty());
}

} // namespace
