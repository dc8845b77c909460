/*
 * Checks the family's combo box and its popup: the size and parts of each style, what the face
 * draws, stepping with the spin buttons, the label, and the popup's rows and colours. Most tests
 * build a combo box on the panel, set items and a choice, then draw it into a recorder and compare
 * the recorded operations. Rectangles are given as left, right, top, bottom with both ends
 * included, so a width of 150 ends at column 149. The popup takes its look from the combo box that
 * owns it, so popup tests begin by choosing the owner's style.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackgroundDivider.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"
#include "Canvas/UI/Tamsel/lists/ComboBoxPopup.h"
#include "Canvas/UI/Tamsel/lists/ComboBoxSpinButton.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/buttons/PixmapButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;

using Kind = DrawRecorder::Kind;
using UI::Tamsel::ComboBox;
using UI::Tamsel::ComboBoxPopup;

std::vector<String> comboTexts(std::initializer_list<const char*> list) {
    std::vector<String> out;
    for (const char* text : list)
        out.emplace_back(text);
    return out;
}

// Records the clip in force when the text is drawn.
class TextClipRecorder : public DrawRecorder {
public:
    void drawText(const UI::Font& font, UI::Point point, const String& text, std::uint32_t color,
                  std::uint8_t alpha) override {
        // The clip is read before the call is passed on, so it is the one the text was drawn
        // under. With several texts the last one wins, and with none the optional stays empty.
        // Passing the call on keeps the text among the recorded operations.
        textClip = clipRect();
        DrawRecorder::drawText(font, point, text, color, alpha);
    }
    std::optional<UI::Rect> textClip;
};

// The family's popup for every combo box of the canvas, the client area at
// (100, 200), and the pictures the combo box loads by name.
class TamselComboBoxTest : public FamilyTest::FamilyFixture {
protected:
    TamselComboBoxTest() {
        // Has to come before a popup is used, since this is what makes the canvas supply the
        // family's popup, even to a plain UI::ComboBox.
        UI::Tamsel::installOnCanvas(*canvas);
        platform->clientOrigins[this->host->nativeWindow()] = UI::Point{100, 200};
        images.addNamed("png/MDL MNU Arrow Black.png", 21, 21, 0xFF101010u);
        // The four curve pictures share the width 48, by which the drawing tests tell them from
        // other bitmaps. The heights differ for the third and fourth, so a height of 24 picks out
        // the third.
        images.addNamed("png/FadeCurve_In0Log.png", 48, 22, 0xFF0000FFu);
        images.addNamed("png/FadeCurve_In1Lin.png", 48, 22, 0xFF0000FFu);
        images.addNamed("png/FadeCurve_In2Cos.png", 48, 24, 0xFF0000FFu);
        images.addNamed("png/FadeCurve_In3EqP.png", 48, 23, 0xFF0000FFu);
        images.addNamed("png/ComboBoxPopup_Divider.png", 1, 2, 0xFF333333u);
    }

    ComboBox* makeCombo(int style = ComboBox::Normal, int width = 150) {
        auto* combo = new ComboBox(frame(), panel, "Mode", String(), nullptr, style);
        // The height of 40 is only a request: the style fixes the height, for example 21 for
        // Normal.
        combo->setGeometry(0, 0, width, 40);
        return combo;
    }
    static void setStyle(ComboBox& combo, ComboBox::Style style) {
        // Changes the style of a finished combo box through its property, while makeCombo passes
        // the style to the constructor. Both ways must lead to the same layout.
        UI::setOwnProperty<ComboBox::Style>(combo, "Style", style);
    }
};

struct ComboStyleCase {
    ComboBox::Style style;
    int height;
    // Columns from the divider to the right edge; at a width of 150 the divider stands at 150 -
    // arrowArea.
    int arrowArea;
    const char* shown; // b background, d divider, s second divider, g gear, u/n spin up/down
    // Columns at the right that drawn text must leave free. It is a separate figure from
    // arrowArea: Normal has 21 against 22, and Gear 51 against 32.
    int reserve;
};

class TamselComboBoxStyles : public TamselComboBoxTest, public ::testing::WithParamInterface<ComboStyleCase> {};

TEST_P(TamselComboBoxStyles, SetTheLockedHeightAndTheParts) {
    const ComboStyleCase& c = GetParam();
    ComboBox* combo = makeCombo();
    // The combo box starts as Normal, so this also covers moving from one style to another, where
    // parts of the old style have to be hidden again.
    setStyle(*combo, c.style);
    EXPECT_EQ(combo->style(), c.style);
    EXPECT_EQ(combo->height(), c.height);
    combo->setGeometry(0, 0, 150, 50);
    EXPECT_EQ(combo->height(), c.height) << "a layout cannot change the height";
    EXPECT_EQ(combo->arrowAreaWidth(), c.arrowArea);
    const std::string shown = c.shown;
    // The parts exist in every style and are only shown or hidden, which is why they can be asked
    // for without a null check.
    EXPECT_EQ(combo->background()->isVisible(), shown.find('b') != std::string::npos);
    EXPECT_EQ(combo->divider()->isVisible(), shown.find('d') != std::string::npos);
    EXPECT_EQ(combo->secondDivider()->isVisible(), shown.find('s') != std::string::npos);
    EXPECT_EQ(combo->gearButton()->isVisible(), shown.find('g') != std::string::npos);
    EXPECT_EQ(combo->spinUpButton()->isVisible(), shown.find('u') != std::string::npos);
    EXPECT_EQ(combo->spinDownButton()->isVisible(), shown.find('n') != std::string::npos);
    EXPECT_EQ(combo->textReserve(), c.reserve);
    // The background and divider are laid out even while hidden: Popover shows neither, yet both
    // keep the expected place.
    EXPECT_EQ(combo->background()->rect(), UI::Rect(0, 149, 0, c.height - 1));
    EXPECT_EQ(combo->divider()->rect().left, 150 - c.arrowArea);
    EXPECT_EQ(combo->divider()->width(), 1);
}

INSTANTIATE_TEST_SUITE_P(Styles, TamselComboBoxStyles,
                         ::testing::Values(ComboStyleCase{ComboBox::Normal, 21, 22, "b", 21},
                                           ComboStyleCase{ComboBox::Gear, 21, 32, "bdg", 51},
                                           ComboStyleCase{ComboBox::Fade, 33, 22, "b", 21},
                                           ComboStyleCase{ComboBox::SpinButtons, 21, 22, "bdsun", 38},
                                           ComboStyleCase{ComboBox::Popover, 18, 22, "", 16}));

TEST_F(TamselComboBoxTest, StartsAsANormalComboBox) {
    ComboBox* combo = makeCombo();
    EXPECT_EQ(combo->style(), ComboBox::Normal);
    EXPECT_EQ(combo->height(), 21);
    EXPECT_EQ(combo->color(), 0xff000000u);
    EXPECT_EQ(combo->textMargin(), 5);
    EXPECT_EQ(combo->background()->baseImage(), String(UI::Tamsel::ControlBackground::kDefaultBase));
    // The text rectangle stops before the 22 columns of the arrow area: 150 - 22 - 1 = 127.
    EXPECT_EQ(combo->textRect(), UI::Rect(0, 127, 0, 20));
    EXPECT_EQ(combo->popupScrollView()->barMargin(), 5);
    ASSERT_NE(dynamic_cast<ComboBoxPopup*>(combo->popup()), nullptr);
    EXPECT_EQ(combo->childNamed("Mode Spin Button Up"), combo->spinUpButton());
    EXPECT_EQ(combo->gearButton()->layoutOrigin(), UI::Window::InternalPart);

    // A new base image set through the property reaches the existing background at once.
    UI::setOwnProperty<String>(*combo, "ComboBox ControlBackground Base Image", String("png/Other"));
    EXPECT_EQ(combo->background()->baseImage(), String("png/Other"));
}

TEST_F(TamselComboBoxTest, SpinButtonsSitBeforeTheDivider) {
    ComboBox* combo = makeCombo(ComboBox::SpinButtons);
    EXPECT_EQ(combo->divider()->rect().left, 128);
    // From the right: the divider at 128, the buttons in the 15 columns 113 to 127, the second
    // divider at 112, then the text up to 111. The two buttons split the rows 1 to 20 into ten
    // each, leaving row 0 free.
    EXPECT_EQ(combo->spinUpButton()->rect(), UI::Rect(113, 127, 1, 10));
    EXPECT_EQ(combo->spinDownButton()->rect(), UI::Rect(113, 127, 11, 20));
    EXPECT_EQ(combo->secondDivider()->rect().left, 112);
    EXPECT_EQ(combo->textRect(), UI::Rect(0, 111, 0, 20));
}

TEST_F(TamselComboBoxTest, GearStyleMovesTheArrowAndKeepsFiftyOneColumnsFree) {
    ComboBox* combo = makeCombo(ComboBox::Gear);
    combo->setItems(comboTexts({"Preset"}));
    // An item has to be chosen, or there would be no text to draw and no clip to read further
    // down.
    combo->chooseItem(0);
    EXPECT_EQ(combo->divider()->rect().left, 118);
    EXPECT_EQ(combo->gearButton()->rect(), UI::Rect(119, 149, 0, 20));
    // The text rectangle is empty in this style, but the face still draws its text, limited by the
    // reserve instead.
    EXPECT_TRUE(combo->textRect().isEmpty());
    int gears = 0;
    combo->gearSignal.connect([&gears] { ++gears; }, observer.trackableInternals());
    combo->gearButton()->clicked.emit();
    EXPECT_EQ(gears, 1);

    TextClipRecorder recorder;
    drawAlone(*combo, recorder);
    const std::vector<DrawRecorder::Op> arrows = recorder.of(Kind::Image);
    ASSERT_FALSE(arrows.empty());
    EXPECT_EQ(arrows.back().text, String("png/MDL MNU Arrow Black.png"));
    // The arrow picture is 21 wide and stands to the left of the 31 columns of the gear button, at
    // 150 - 31 - 21 = 98.
    EXPECT_EQ(arrows.back().point, UI::Point({150 - 31 - 21, 0}));
    ASSERT_TRUE(recorder.textClip.has_value());
    // The last column open to text is 150 - 51 - 1 = 98.
    EXPECT_EQ(recorder.textClip->right, 98);
}

TEST_F(TamselComboBoxTest, NormalFaceDrawsChildrenTextAndArrowInOrder) {
    ComboBox* combo = makeCombo();
    combo->setItems(comboTexts({"Linear", "Log"}));
    combo->chooseItem(1);
    TextClipRecorder recorder;
    drawAlone(*combo, recorder);
    const std::vector<DrawRecorder::Op> texts = recorder.of(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, String("Log"));
    EXPECT_EQ(texts[0].point.x, 5);
    EXPECT_EQ(recorder.textClip->right, 128) << "the rightmost 21 columns stay free";
    ASSERT_FALSE(recorder.ops.empty());
    // The arrow is the last operation, so it lies on top of the background and the text. Its 21
    // columns start at 150 - 21 = 129, right after the text's clip.
    EXPECT_EQ(recorder.ops.back().kind, Kind::Image);
    EXPECT_EQ(recorder.ops.back().point, UI::Point({129, 0}));
}

TEST_F(TamselComboBoxTest, FadeStyleShowsTheSelectedCurveOnlyForTheFourCurves) {
    ComboBox* combo = makeCombo(ComboBox::Fade);
    combo->setItems(comboTexts({"Log", "Lin", "Cos", "EqP", "Fifth"}));
    combo->chooseItem(2);
    DrawRecorder recorder;
    drawAlone(*combo, recorder);
    std::vector<DrawRecorder::Op> curves = recorder.of(Kind::Bitmap);
    ASSERT_FALSE(curves.empty());
    // The curve stands 5 pixels left of the 22 column arrow area: 150 - 22 - 48 - 5 = 75. It is
    // the last bitmap drawn, and its height of 24 shows that the chosen index 2 selected the third
    // picture.
    EXPECT_EQ(curves.back().point, UI::Point({150 - 22 - 48 - 5, 5}));
    EXPECT_EQ(curves.back().size, UI::Size({48, 24}));

    combo->chooseItem(4);
    // Without this the curve from the first drawing would still be in the list and fail the check.
    recorder.clearOps();
    drawAlone(*combo, recorder);
    for (const DrawRecorder::Op& op : recorder.of(Kind::Bitmap))
        EXPECT_NE(op.size.width, 48) << "no curve past the fourth";
}

// Items 1, 2, 4, 8; `selected` -1 shows `shown` as the custom text.
struct ComboStepCase {
    // Becomes part of the generated test's name, so GoogleTest needs it to be unique and made of
    // letters, digits and underscores.
    const char* what;
    int selected;
    // Read only when `selected` is negative.
    const char* shown;
    bool up;
    int expected; // -1: nothing chosen
};

class TamselComboBoxSteps : public TamselComboBoxTest, public ::testing::WithParamInterface<ComboStepCase> {};

TEST_P(TamselComboBoxSteps, StepToTheNeighbouringItem) {
    const ComboStepCase& c = GetParam();
    ComboBox* combo = makeCombo(ComboBox::SpinButtons);
    // The values differ from their indexes, so a step that mixed up the two would show.
    combo->setItems(comboTexts({"1", "2", "4", "8"}));
    if (c.selected >= 0)
        combo->chooseItem(static_cast<unsigned int>(c.selected));
    else
        combo->setCustomText(String(c.shown));
    std::vector<unsigned int> chosen;
    // Connected after the starting choice, so the list holds only what the button click caused.
    combo->chosenIndex.connect([&chosen](unsigned int i) { chosen.push_back(i); },
                               observer.trackableInternals());
    if (c.up)
        combo->spinUpButton()->clicked.emit();
    else
        combo->spinDownButton()->clicked.emit();
    if (c.expected < 0) {
        EXPECT_TRUE(chosen.empty());
    } else {
        // One click must choose exactly once.
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0], static_cast<unsigned int>(c.expected));
    }
}

// Custom text is read as a number and placed among the items: 3 lies between 2 and 4, so up gives
// index 2 and down index 1. 0.5 has only a neighbour above and 9 only one below, and text that is
// no number has none. A chosen item at either end behaves differently: stepping outward chooses
// the same item again, and the signal fires.
INSTANTIATE_TEST_SUITE_P(Steps, TamselComboBoxSteps,
                         ::testing::Values(ComboStepCase{"UpFromTheMiddle", 1, "", true, 2},
                                           ComboStepCase{"DownFromTheMiddle", 1, "", false, 0},
                                           ComboStepCase{"UpFromTheLastChoosesItAgain", 3, "", true, 3},
                                           ComboStepCase{"DownFromTheFirstChoosesItAgain", 0, "", false, 0},
                                           ComboStepCase{"UpFromBetween", -1, "3", true, 2},
                                           ComboStepCase{"DownFromBetween", -1, "3", false, 1},
                                           ComboStepCase{"UpFromBelowTheFirst", -1, "0.5", true, 0},
                                           ComboStepCase{"DownFromBelowTheFirst", -1, "0.5", false, -1},
                                           ComboStepCase{"DownFromAboveTheLast", -1, "9", false, 3},
                                           ComboStepCase{"UpFromAboveTheLast", -1, "9", true, -1},
                                           ComboStepCase{"UpFromText", -1, "fast", true, -1},
                                           ComboStepCase{"DownFromText", -1, "fast", false, -1}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TamselComboBoxTest, SpinningWithoutItemsDoesNothing) {
    ComboBox* combo = makeCombo(ComboBox::SpinButtons);
    // The custom text is a valid number, so it is the empty list alone that leaves nothing to step
    // to.
    combo->setCustomText("3");
    int chosen = 0;
    combo->chosen.connect([&chosen] { ++chosen; }, observer.trackableInternals());
    combo->stepUp();
    combo->stepDown();
    EXPECT_EQ(chosen, 0);
}

TEST_F(TamselComboBoxTest, DisablingDimsTheComboBoxItsBackgroundAndLabel) {
    auto* combo = new ComboBox(frame(), panel, "Mode", String("Mode:"));
    ASSERT_NE(combo->label(), nullptr);
    combo->setEnabled(false);
    // Disabling writes the same alpha to the combo box, its background and its label. The label is
    // a separate widget, so dimming the combo box alone would not be enough.
    EXPECT_EQ(combo->propertyAlpha(), 119u);
    EXPECT_EQ(combo->background()->propertyAlpha(), 119u);
    EXPECT_EQ(combo->label()->propertyAlpha(), 119u);
    combo->setEnabled(true);
    EXPECT_EQ(combo->propertyAlpha(), 255u);
}

TEST_F(TamselComboBoxTest, LabelGoesLeftWithAGapOrAbove) {
    // Set before the combo box is built, because the label takes its colour from the palette.
    canvas->palette()->SetColor("LabelTextColor", 0xFF445566u);
    auto* combo = new ComboBox(frame(), panel, "Mode", String("Mode:"));
    combo->setGeometry(80, 30, 100, 21);
    UI::Text* label = combo->label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color(), 0xFF445566u);
    // The combo box starts at column 80 and the label ends at 73, which leaves the columns 74 to
    // 79 free.
    EXPECT_EQ(label->rect().right, 73) << "a gap of 6 pixels";

    UI::setOwnProperty<ComboBox::LabelPosition>(*combo, "Label Position", ComboBox::Above);
    EXPECT_EQ(combo->labelPosition(), ComboBox::Above);
    // Above the combo box the label starts one column in from its left edge, 80 + 1 = 81, and 19
    // rows over its top, 30 - 19 = 11.
    EXPECT_EQ(UI::Point({label->rect().left, label->rect().top}), UI::Point({81, 11}));
}

// Where the label's text is drawn, in the label's own coordinates.
UI::Point labelTextAt(UI::Text& label) {
    DrawRecorder drawn;
    drawn.setOrigin(UI::Point{});
    drawn.setClipRect(UI::Rect(0, label.width() - 1, 0, label.height() - 1));
    label.draw(drawn);
    const std::vector<DrawRecorder::Op> texts = drawn.of(Kind::Text);
    // The far-off point stands for a label that drew no text; it matches no expected position, so
    // such a case fails the comparison without reading an empty list.
    return texts.empty() ? UI::Point{-100, -100} : texts[0].point;
}

TEST_F(TamselComboBoxTest, APopoverFaceLiftsALeftLabelsTextByAPixel) {
    struct Case {
        const char* name;
        ComboBox::Style style;
        ComboBox::LabelPosition position;
        int textTop;
    };
    // The lift needs both conditions, a Popover face and a label on the left; the other rows each
    // take one of them away.
    const Case cases[] = {
        {"Popover, left", ComboBox::Popover, ComboBox::Left, -1},
        {"Normal, left", ComboBox::Normal, ComboBox::Left, 0},
        {"SpinButtons, left", ComboBox::SpinButtons, ComboBox::Left, 0},
        {"Popover, above", ComboBox::Popover, ComboBox::Above, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* combo = new ComboBox(frame(), panel, "Mode", String("Mode:"), nullptr, c.style, c.position);
        UI::Text* label = combo->label();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(labelTextAt(*label).y, c.textTop);
        delete combo;
    }

    auto* combo = new ComboBox(frame(), panel, "Mode", String("Mode:"), nullptr, ComboBox::Popover);
    ASSERT_NE(combo->label(), nullptr);
    // The lift must follow a later change of style, both when leaving Popover and when coming back
    // to it.
    setStyle(*combo, ComboBox::Normal);
    EXPECT_EQ(labelTextAt(*combo->label()).y, 0) << "back to the plain face";
    setStyle(*combo, ComboBox::Popover);
    EXPECT_EQ(labelTextAt(*combo->label()).y, -1);
}

TEST_F(TamselComboBoxTest, PopupHeightIsTenRowsOr150) {
    ComboBox* combo = makeCombo();
    std::vector<String> items;
    for (int i = 0; i < 10; ++i)
        items.emplace_back(String("Item %1").arg(i));
    combo->setItems(items);
    // Up to ten rows of 21 fit in full, 10 * 21 = 210. The eleventh item does not add a row but
    // drops the limit to 150, little more than seven rows, and the rest is reached by scrolling.
    EXPECT_EQ(combo->maxPopupHeight(), 210);
    items.emplace_back("Item 10");
    combo->setItems(items);
    EXPECT_EQ(combo->maxPopupHeight(), 150);
}

TEST_F(TamselComboBoxTest, PopupOpensFourPixelsBelowAndHighlightsTheBackground) {
    ComboBox* combo = makeCombo();
    combo->setGeometry(30, 10, 150, 21);
    combo->setItems(comboTexts({"One", "Two", "Three"}));
    combo->openPopup(UI::Point{5, 5}, false);
    ASSERT_TRUE(combo->isPopupOpen());
    auto& popupHost = *static_cast<UITest::FakeHostWindow*>(combo->popupHostWindow());
    // Client (100, 200) + panel (0, 0) + (30, 10), 21 + 4 below.
    EXPECT_EQ(popupHost.createdRect, UI::Rect(130, 279, 235, 297));
    EXPECT_EQ(popupHost.createdTitle, "Mode Popup");
    const String highlight = String(UI::Tamsel::ControlBackground::kDefaultBase) + "Highlight";
    // While the popup is open the background loads a second set of pictures, named by adding
    // "Highlight" to the base; closing the popup has to bring the plain set back.
    EXPECT_EQ(combo->background()->imageNames()[0], highlight + "_TopLeft.png");
    combo->closePopup();
    EXPECT_EQ(combo->background()->imageNames()[0],
              String(UI::Tamsel::ControlBackground::kDefaultBase) + "_TopLeft.png");
}

struct PopupRowCase {
    const char* what;
    // True fills the list with 20 items, too many for the popup's height, so that a scroll bar
    // appears; false uses five.
    bool bar;
    UI::Point point;
    int expected;
};

class TamselPopupRows : public TamselComboBoxTest, public ::testing::WithParamInterface<PopupRowCase> {};

TEST_P(TamselPopupRows, PointsMapToRows) {
    const PopupRowCase& c = GetParam();
    ComboBox* combo = makeCombo();
    std::vector<String> items;
    for (int i = 0; i < (c.bar ? 20 : 5); ++i)
        items.emplace_back(String("Item %1").arg(i));
    combo->setItems(items);
    combo->openPopup(UI::Point{5, 5}, false);
    auto* popup = static_cast<ComboBoxPopup*>(combo->popup());
    // Confirms that the number of items had the intended effect on the scroll bar before any point
    // is judged.
    ASSERT_EQ(combo->popupScrollBarWidth().valid, c.bar);
    // A negative x counts from the popup's right edge.
    const UI::Point point{c.point.x < 0 ? popup->width() + c.point.x : c.point.x, c.point.y};
    const checked_value<unsigned int> row = popup->indexAtPoint(point);
    if (c.expected < 0)
        EXPECT_FALSE(row.valid);
    else
        EXPECT_EQ(row.valueOr(99), static_cast<unsigned int>(c.expected));
}

// Rows start at y = 1, so y = 0 hits nothing and y = 50 gives (50 - 1) / 21 = 2. At y = 200 the
// result would be row 9, past the five items. The bar takes the 17 rightmost columns: -17 is still
// under it and -18 is the first column that hits a row. Without a bar the rightmost column counts
// as well.
INSTANTIATE_TEST_SUITE_P(Rows, TamselPopupRows,
                         ::testing::Values(PopupRowCase{"TopEdge", false, {10, 0}, -1},
                                           PopupRowCase{"FirstRow", false, {10, 1}, 0},
                                           PopupRowCase{"ThirdRow", false, {10, 50}, 2},
                                           PopupRowCase{"PastTheEnd", false, {10, 200}, -1},
                                           PopupRowCase{"RightEdgeWithoutBar", false, {-1, 30}, 1},
                                           PopupRowCase{"UnderTheBar", true, {-17, 30}, -1},
                                           PopupRowCase{"BesideTheBar", true, {-18, 30}, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TamselComboBoxTest, FadePopupHasTallRowsCurvesAndDividers) {
    ComboBox* combo = makeCombo(ComboBox::Fade);
    combo->setItems(comboTexts({"Log", "Lin", "Cos", "EqP", "Fifth", "Sixth"}));
    combo->openPopup(UI::Point{5, 5}, false);
    auto* popup = static_cast<ComboBoxPopup*>(combo->popup());
    EXPECT_EQ(popup->rowHeight(), 36);
    EXPECT_EQ(popup->height(), 6 * 36);
    // The popup opens 4 pixels below the combo box, which is 33 tall in this style.
    EXPECT_EQ(popup->offsetFromComboBox(), UI::Point({0, 33 + 4}));
    popup->setHoveredIndex(1u);
    // Large enough for the popup's full height of 6 * 36 = 216.
    DrawRecorder recorder(UI::Size{400, 400});
    drawAlone(*popup, recorder);
    int curves = 0;
    int dividers = 0;
    for (const DrawRecorder::Op& op : recorder.of(Kind::Bitmap)) {
        if (op.size.width == 48) {
            ++curves;
            // Row 1 is hovered and covers y from 36 to 71, so its curve is drawn opaque and the
            // others at alpha 192.
            EXPECT_EQ(op.alpha, op.point.y < 72 && op.point.y >= 36 ? 255 : 192);
        } else {
            ++dividers;
        }
    }
    EXPECT_EQ(curves, 4) << "the curve table has four pictures";
    // A divider stands between neighbouring rows, five for six rows. Its picture is one column
    // wide and drawn once per column, over the popup's width less 2.
    EXPECT_EQ(dividers, 5 * (popup->width() - 2));
}

TEST_F(TamselComboBoxTest, PopupColoursFollowTheOwnersStyle) {
    // The colours are numbered so that a wrong one can be recognised: the last digit tells the
    // role and the digit before it the style, 0 for the general names and 1 for the Popover names.
    canvas->palette()->SetColor("ComboBoxPopupUnselectedColor", 0xFF000001u);
    canvas->palette()->SetColor("ComboBoxPopupSelectedColor", 0xFF000002u);
    canvas->palette()->SetColor("ComboBoxPopupTextColor", 0xFF000003u);
    canvas->palette()->SetColor("ComboBoxPopupSelectedTextColor", 0xFF000004u);
    canvas->palette()->SetColor("PopoverComboBoxPopupUnselectedColor", 0xFF000011u);
    canvas->palette()->SetColor("PopoverComboBoxPopupSelectedColor", 0xFF000012u);
    canvas->palette()->SetColor("PopoverComboBoxPopupTextColor", 0xFF000013u);
    canvas->palette()->SetColor("PopoverComboBoxPopupSelectedTextColor", 0xFF000014u);

    struct Owner {
        UI::ComboBox* combo;
        // The four expected colours are this value plus 1 to 4, in the order in which the palette
        // is filled above.
        std::uint32_t base;
        int margin;
        int rowHeight;
    };
    ComboBox* popover = makeCombo(ComboBox::Popover);
    // A combo box from outside the family: it gets the same popup, but with no family owner, so
    // the general colours apply, the margin is 4 and the row height is its own height of 24.
    auto* plain = new UI::ComboBox(frame(), panel, "Plain", String());
    plain->setGeometry(0, 50, 120, 24);
    for (const Owner& owner : {Owner{makeCombo(), 0xFF000000u, 5, 21}, Owner{popover, 0xFF000010u, 5, 18},
                               Owner{plain, 0xFF000000u, 4, 24}}) {
        owner.combo->setItems(comboTexts({"A", "B"}));
        auto* popup = dynamic_cast<ComboBoxPopup*>(owner.combo->popup());
        ASSERT_NE(popup, nullptr) << "the canvas gives every combo box the family's popup";
        EXPECT_EQ(popup->familyOwner() != nullptr, owner.combo != plain);
        EXPECT_EQ(popup->rowHeight(), owner.rowHeight);
        owner.combo->openPopup(UI::Point{5, 5}, false);
        // Hovering over the first row gives one row in the selected colours and one in the
        // ordinary ones.
        popup->setHoveredIndex(0u);
        DrawRecorder recorder;
        drawAlone(*popup, recorder);
        const std::vector<DrawRecorder::Op> rects = recorder.of(Kind::Rect);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].color, owner.base + 1);
        EXPECT_EQ(rects[1].color, owner.base + 2);
        // The highlight leaves the row's first and last line uncovered: with a height of 21 it
        // runs from 1 to 19, with 18 from 1 to 16.
        EXPECT_EQ(rects[1].rect, UI::Rect(0, popup->width() - 1, 1, owner.rowHeight - 2));
        const std::vector<DrawRecorder::Op> texts = recorder.of(Kind::Text);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].color, owner.base + 4);
        EXPECT_EQ(texts[1].color, owner.base + 3);
        EXPECT_EQ(texts[0].point.x, owner.margin);
        // Curves and row dividers belong to the Fade style, so none of these owners gets a bitmap.
        EXPECT_TRUE(recorder.of(Kind::Bitmap).empty());
        owner.combo->closePopup();
    }
}

TEST_F(TamselComboBoxTest, AccessibleRowsAreTwentyOnePixelsApart) {
    ComboBox* combo = makeCombo();
    combo->setItems(comboTexts({"A", "B", "C"}));
    combo->openPopup(UI::Point{5, 5}, false);
    auto* popup = static_cast<ComboBoxPopup*>(combo->popup());
    // The row with index i runs from 1 + 21 * i to 21 * (i + 1), so index 2 covers 43 to 63 and
    // neighbouring rows meet without a gap. The right edge at width - 3 makes a row two columns
    // narrower than the popup.
    EXPECT_EQ(popup->accessibleItemRect(0), UI::Rect(0, popup->width() - 3, 1, 21));
    EXPECT_EQ(popup->accessibleItemRect(2), UI::Rect(0, popup->width() - 3, 43, 63));
}

} // namespace
