/*
 * Exercises the pixel zoom by building it over the fixture's own source picture, settings store
 * and clock, then checking what it paints and how it answers the mouse, the settings and the
 * timer. A paint brings the source rectangle and the view up to date with the pointer, the zoom
 * and the window size, so a test paints before it reads them or turns a source pixel into a mouse
 * position. Painted results are read in two forms: render gives finished pixels, while record
 * gives the list of drawing operations with their texts, colours and alphas. Settings outlive a
 * widget through the store, so tests that build several widgets delete the old one and set the
 * values they depend on again.
 */
#include "PixelZoomFixture.h"

#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

#include "kvbase/util/Clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace PixelZoomTesting {
namespace {

using UITest::kLeftButton;
using UITest::kLeftDown;
using UITest::kLeftUp;
using UITest::kMove;
using UITest::kRightDown;
using UITest::kWheel;
using Kind = WidgetTest::DrawRecorder::Kind;

// Answers every popup menu with one item (its command id, from 1), and
// records the labels it was offered.
class ScriptedMenus {
public:
    // The script is installed through a static function and captures this object, so the object
    // has to stay alive at its address while a menu may open. The answer is captured by value.
    explicit ScriptedMenus(std::int32_t answer) {
        UI::Native::NativePopupMenu::setTrackScript([this, answer](const UI::Native::PopupMenu& menu) {
            // Each menu replaces the list, so offered describes the last menu opened and not a
            // running total.
            offered.clear();
            for (const auto& item : menu.items())
                offered.push_back(item.text.toStdString());
            // The id counts from 1 while offered counts from 0: answer 3 picks the item whose
            // label is offered[2].
            return std::optional<std::int32_t>(answer);
        });
    }
    // An empty script drops the captured pointer, so a menu opened after this object is gone
    // cannot call back into it. A test that loops can therefore make a new object on each pass.
    ~ScriptedMenus() { UI::Native::NativePopupMenu::setTrackScript({}); }
    std::vector<std::string> offered;
};

// Keeps the paint order, which lets a test compare a whole list of lines as well as search for
// one.
std::vector<std::string> textsOf(const Drawn& recorder) {
    std::vector<std::string> texts;
    for (const auto& op : recorder.of(Kind::Text))
        texts.push_back(op.text.toStdString());
    return texts;
}

// The anti-aliased painter may round a channel by one.
bool nearlyEqual(std::uint32_t a, std::uint32_t b) {
    // Compares the four 8-bit channels one at a time, alpha included. Comparing the packed values
    // would not do: 0x0100 and 0x00FF differ by one as numbers, but by 1 and 255 in their
    // channels.
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (difference < -1 || difference > 1)
            return false;
    }
    return true;
}

// Needs the complete text of one operation, not a part of it: "3 x 6" is not found inside a longer
// line.
bool drew(const Drawn& recorder, const std::string& text) {
    for (const std::string& drawn : textsOf(recorder))
        if (drawn == text)
            return true;
    return false;
}

// A check box spans its label (a window beside it) so that a click there
// reaches it: the two are one control.
bool isLabelOf(const UI::Window* label, const UI::Window* window) {
    // The cast gives null for anything but a check box, so a pair of sliders or plain texts is
    // never excused. The relation has a direction, so a caller with an unordered pair has to ask
    // both ways.
    const auto* box = dynamic_cast<const UI::CheckBox*>(window);
    return box && box->label() == label;
}

// Adds a filter for design grid lines to the fixture; it reads the view rectangle of the current
// pixel zoom, so one has to be built.
class PixelZoomTest : public PixelZoomFixture {
protected:
    // The filled one-pixel lines of a design grid: columns from two pixels
    // above the view, rows from two pixels left of it.
    std::vector<UI::Rect> gridLines(const Drawn& recorder, int grid) const {
        // The view is read now and not taken from the recording, so the recording must come from
        // the latest paint; after a later resize or zoom the positions would no longer match.
        const UI::Rect view = zoom->viewRect();
        std::vector<UI::Rect> lines;
        for (const auto& op : recorder.of(Kind::Rect)) {
            // The colour is compared without the opacity, which the recorder keeps apart in
            // op.alpha, so lines are found at any opacity setting.
            if (op.color != UI::PixelZoom::kGridColors[grid] ||
                op.mode != int(UI::DrawContext::DrawMode::Fill))
                continue;
            // A matching colour is not enough, since other fills may share it. The start two
            // pixels outside the view and the thickness of one pixel pick out the grid lines.
            if ((op.rect.width() == 1 && op.rect.top == view.top - 2) ||
                (op.rect.height() == 1 && op.rect.left == view.left - 2))
                lines.push_back(op.rect);
        }
        return lines;
    }
};

// Source rectangle: size from the window and the zoom, centred on the
// pointer, stopping at the picture's edges.

struct SourceRectCase {
    const char* name;
    // The factor as set, before rounding to whole view pixels per source pixel.
    float zoom;
    int width;
    int aboveBand;
    UI::Point pointer;
    // Left, right, top, bottom, with both ends included: (18, 22, 14, 16) is five columns by three
    // rows.
    UI::Rect expected;
};

TEST_F(PixelZoomTest, SourceRectangleFollowsWindowZoomAndPointer) {
    // Columns are (width - 8) / zoom and rows (aboveBand - kViewGap) / zoom, rounded down. The
    // first column is the pointer's minus half the count: five columns around 20 start at 20 - 2 =
    // 18, and four also start at 18 but end at 21. At an edge the rectangle shifts and keeps its
    // size. Zoom 4.5 counts as 5 and gives 40 / 5 = 8 columns by 24 / 5 = 4 rows; 4.49 counts as 4
    // and gives 10 by 6.
    const SourceRectCase cases[] = {
        {"five by three around the pointer", 8.0f, 8 + 40, kViewGap + 24, {20, 15}, UI::Rect(18, 22, 14, 16)},
        {"one pixel exactly", 8.0f, 8 + 8, kViewGap + 8, {20, 15}, UI::Rect(20, 20, 15, 15)},
        {"even counts lean right and down", 8.0f, 8 + 32, kViewGap + 16, {20, 15}, UI::Rect(18, 21, 14, 15)},
        {"top-left corner", 8.0f, 8 + 40, kViewGap + 24, {0, 0}, UI::Rect(0, 4, 0, 2)},
        {"bottom-right corner", 8.0f, 8 + 40, kViewGap + 24, {39, 29}, UI::Rect(35, 39, 27, 29)},
        {"pointer off the picture", 8.0f, 8 + 40, kViewGap + 24, {100, -5}, UI::Rect(35, 39, 0, 2)},
        {"window larger than the picture",
         4.0f,
         8 + 4 * 60,
         kViewGap + 4 * 50,
         {3, 3},
         UI::Rect(0, 39, 0, 29)},
        {"zoom rounds half away from zero", 4.5f, 8 + 40, kViewGap + 24, {20, 15}, UI::Rect(16, 23, 13, 16)},
        {"zoom just under a half", 4.49f, 8 + 40, kViewGap + 24, {20, 15}, UI::Rect(15, 24, 12, 17)},
    };
    build();
    for (const SourceRectCase& c : cases) {
        SCOPED_TRACE(c.name);
        zoom->zoomParam().setValue(c.zoom);
        resize(c.width, c.aboveBand);
        pointAt(c.pointer.x, c.pointer.y);
        // The picture itself is not looked at here; the paint is what makes the source rectangle
        // follow the new zoom, size and pointer.
        render();
        EXPECT_EQ(zoom->sourceRect(), c.expected);
    }
}

TEST_F(PixelZoomTest, EverySourcePixelBecomesAZoomBlockInTheCentredView) {
    // Four extra columns and five extra rows are too little for another block of 8, so there are
    // still five by three. The 52 pixels of width leave 12 over, 6 on each side; the 33 of height
    // leave 9, 4 above and 5 below.
    build(8 + 8 * 5 + 4, kViewGap + 8 * 3 + 5);
    // The design grids are shown by default and their lines would cover pixels that the loop below
    // compares.
    hideDesignGrids();
    pointAt(20, 15);
    const auto picture = render();
    const UI::Rect view = zoom->viewRect();
    EXPECT_EQ(view, UI::Rect(6, 45, 4, 27));
    // The loop below takes 18 and 14 as the source pixel at the view's corner, so a different
    // rectangle ends the test here instead of failing at each pixel.
    ASSERT_EQ(zoom->sourceRect(), UI::Rect(18, 22, 14, 16));
    // The selection's two frames lie on and around the pointer's block.
    const UI::Rect selection(view.left + 16 - 1, view.left + 23 + 1, view.top + 8 - 1, view.top + 15 + 1);
    for (int y = view.top; y <= view.bottom; ++y) {
        for (int x = view.left; x <= view.right; ++x) {
            // The pointer's block is the third across and the second down, at offsets 16 to 23 and
            // 8 to 15. The frames cover its border and one pixel beyond it, hence the margin of
            // one.
            if (selection.contains(UI::Point{x, y}))
                continue;
            // Dividing the offset by 8 maps a view pixel back to its source pixel: offset 17 gives
            // 2, so column 18 + 2 = 20. Source colours differ from pixel to pixel, so a shifted or
            // swapped block shows up.
            ASSERT_EQ(picture->pixel(x, y), sourceColor(18 + (x - view.left) / 8, 14 + (y - view.top) / 8))
                << x << "," << y;
        }
    }
}

TEST_F(PixelZoomTest, AWindowTooSmallForOnePixelAsksToBeMadeLarger) {
    struct Case {
        const char* name;
        int width;
        int aboveBand;
    };
    // At zoom 8 one source pixel needs 8 pixels beyond the margins in both directions. Each case
    // has 7 in one of them, and 7 / 8 leaves no column or no row.
    const Case cases[] = {{"one pixel too narrow", 8 + 7, kViewGap + 8},
                          {"one pixel too low", 8 + 8, kViewGap + 7}};
    build();
    pointAt(5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resize(c.width, c.aboveBand);
        const auto recorder = record();
        EXPECT_EQ(textsOf(recorder),
                  (std::vector<std::string>{"Make this window larger to", "use the Pixel Zoom tool."}));
        const auto texts = recorder.of(Kind::Text);
        const int middle = zoom->height() / 2;
        // The text point is the top of its line, so adding the line height gives the bottom. The
        // two lines keep 14 pixels between them, seven on each side of the window's middle.
        EXPECT_EQ(texts[0].point.y + kLineHeight, middle - 7);
        EXPECT_EQ(texts[1].point.y, middle + 7);
        // Only the background: no magnified area, readouts or controls.
        EXPECT_TRUE(recorder.of(Kind::Bitmap).empty());
        EXPECT_EQ(recorder.of(Kind::Rect).size(), 1u);
    }
}

TEST_F(PixelZoomTest, WithoutAPictureToReadOnlyTheBackgroundIsDrawn) {
    build();
    pointAt(5, 5);
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // The cases run in order on one pixel zoom. Destroying the source comes last, because the
    // frame is gone afterwards and no later case could set it again.
    const Case cases[] = {
        {"no source frame",
         [&] {
             zoom->setSourceFrame(nullptr);
         }},
        // The main frame draws through a recording context that keeps no pixels.
        {"source without a memory draw context",
         [&] {
             zoom->setSourceFrame(&frame());
         }},
        {"source destroyed",
         [&] {
             zoom->setSourceFrame(source.get());
             destroySource();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto recorder = record();
        // Exactly one operation, so the message about a larger window must not appear either: that
        // is kept for a missing size, not a missing picture. The lines below index the list and
        // rely on this check.
        ASSERT_EQ(recorder.ops.size(), 1u);
        EXPECT_EQ(recorder.ops[0].rect, UI::Rect(0, zoom->width() - 1, 0, zoom->height() - 1));
        EXPECT_EQ(recorder.ops[0].color, UI::PixelZoom::kBackground);
    }
}

// What is not drawn is not there for the user either: the controls are
// shown, and take the focus, exactly while a paint draws them.
TEST_F(PixelZoomTest, TheControlsAreShownAndFocusedOnlyWhileTheyAreDrawn) {
    build();
    pointAt(5, 5);
    std::vector<UI::Window*> order;
    // The order is taken once, while the controls are shown, and stays installed for the whole
    // test. Hidden controls remain in it, so it is Tab that has to pass them over.
    zoom->appendFocusOrder(order);
    frame().setFocusOrder(order);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool drawn;
    };
    // Each case starts from the state the previous one left, so the controls are seen to go and
    // come back for both a missing picture and a missing size. The destroyed source has to stay
    // last.
    const Case cases[] = {
        {"a picture to magnify", [] {}, true},
        {"no source frame", [&] { zoom->setSourceFrame(nullptr); }, false},
        {"a picture again", [&] { zoom->setSourceFrame(source.get()); }, true},
        {"a window too low for one pixel", [&] { resize(8 + 8, kViewGap + 7); }, false},
        {"room for one pixel", [&] { resize(8 + 8, kViewGap + 8); }, true},
        {"source without a memory draw context", [&] { zoom->setSourceFrame(&frame()); }, false},
        {"source destroyed",
         [&] {
             zoom->setSourceFrame(source.get());
             destroySource();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No paint follows the change before visibility is checked, so the controls have to be
        // shown or hidden by the change itself.
        c.arrange();
        // The controls and the texts beside them.
        for (const UI::Window* child : zoom->childList())
            EXPECT_EQ(child->isVisible(), c.drawn) << child->getName().toStdString();
        // Clears the focus so that a control focused in the previous case cannot pass for one that
        // this Tab reached.
        frame().setFocusWindow(nullptr);
        frame().handleKeyEvent(0, 9, 0, 0, false); // Tab
        const UI::Window* focused = frame().focusWindow();
        const bool controlFocused = std::any_of(order.begin(), order.end(), [focused](UI::Window* control) {
            // A control may hand the focus to another window, its focus proxy, so either of the
            // two counts as the control having it.
            return focused && (focused == control || focused == control->focusProxy());
        });
        EXPECT_EQ(controlFocused, c.drawn) << "Tab reaches a control";
    }
}

TEST_F(PixelZoomTest, DestroyingTheSourceWhileFrozenLeavesThePixelZoomBlank) {
    build();
    zoom->toggleFreeze();
    // A freeze defers a new source but not the loss of the current one: the frame is about to be
    // deleted, so holding on to it would leave a dangling pointer.
    destroySource();
    EXPECT_EQ(zoom->sourceFrame(), nullptr);
    EXPECT_EQ(record().ops.size(), 1u);
}

// Freezing holds the source frame; a new one waits until the loupe thaws.

TEST_F(PixelZoomTest, AFrozenLoupeKeepsItsSourceAndTakesThePendingOneWhenUnfrozen) {
    build();
    // This frame is a local and dies before the fixture deletes the pixel zoom, which is why the
    // test ends by taking it away as the source.
    UI::Frame other(*canvas, UI::Point{}, "Other Frame", UI::Rect(0, 9, 0, 9));
    zoom->toggleFreeze();
    ASSERT_TRUE(zoom->isFrozen());
    zoom->setSourceFrame(&other);
    EXPECT_EQ(zoom->sourceFrame(), source.get());
    EXPECT_EQ(zoom->pendingSourceFrame(), &other);

    // The second toggle thaws: the pending frame becomes the source and the pending slot is
    // emptied, so a later freeze and thaw does not apply it again.
    zoom->toggleFreeze();
    EXPECT_EQ(zoom->sourceFrame(), &other);
    EXPECT_EQ(zoom->pendingSourceFrame(), nullptr);

    // A pending frame that goes is forgotten, and thawing keeps the source.
    zoom->toggleFreeze();
    UI::Frame* const kept = zoom->sourceFrame();
    {
        UI::Frame passing(*canvas, UI::Point{}, "Passing Frame", UI::Rect(0, 9, 0, 9));
        zoom->setSourceFrame(&passing);
        // The frame has to be forgotten while it still exists; it is destroyed at the end of this
        // block, and the thaw below would otherwise take a dead frame.
        zoom->forgetFrame(&passing);
    }
    EXPECT_EQ(zoom->pendingSourceFrame(), nullptr);
    zoom->toggleFreeze();
    EXPECT_EQ(zoom->sourceFrame(), kept);
    // Drops the pointer to the local frame before that frame is destroyed on leaving the test.
    zoom->setSourceFrame(nullptr);
}

TEST_F(PixelZoomTest, AFrozenLoupeStaysPutWhileThePointerMoves) {
    build();
    pointAt(20, 15);
    // Fixes the rectangle around (20, 15) before the freeze; without this paint there would be no
    // such rectangle to hold.
    render();
    zoom->toggleFreeze();
    pointAt(2, 2);
    render();
    EXPECT_EQ(zoom->sourceRect(), UI::Rect(18, 22, 14, 16));
    zoom->toggleFreeze();
    render();
    // Five columns around 2 are 0 to 4, and three rows around 2 are 1 to 3, so the thawed loupe is
    // back at the pointer and not merely at the corner.
    EXPECT_EQ(zoom->sourceRect(), UI::Rect(0, 4, 1, 3));
}

TEST_F(PixelZoomTest, ZoomingInWhileFrozenKeepsTheEdgeOnTheSelectionsSide) {
    struct Case {
        const char* name;
        UI::Point selected;
        bool keepsLeft;
    };
    const Case cases[] = {{"selection right of the centre", {24, 15}, false},
                          {"selection left of the centre", {16, 15}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eleven columns at zoom 4 become 44 / 8 = 5 at zoom 8. The rectangle must therefore give
        // up six columns, and the test looks at which side loses them.
        build(8 + 4 * 11, kViewGap + 4 * 5);
        // Needed on each pass: the previous one left zoom 8 in the store, and a new pixel zoom
        // starts from the stored value.
        zoom->zoomParam().setValue(4.0f);
        pointAt(20, 15);
        render();
        const UI::Rect before = zoom->sourceRect();
        ASSERT_EQ(before, UI::Rect(15, 25, 13, 17));
        zoom->toggleFreeze();
        // A press and release on the same pixel selects it, which works because the loupe is
        // frozen. The point is worked out from the rectangle of the last paint, still at zoom 4.
        mouseAt(kLeftDown, viewPointOf(c.selected.x, c.selected.y), kLeftButton);
        mouseAt(kLeftUp, viewPointOf(c.selected.x, c.selected.y));

        zoom->zoomParam().setValue(8.0f);
        render();
        const UI::Rect after = zoom->sourceRect();
        EXPECT_EQ(after.width(), 5);
        // With 24 selected the right edge 25 stays, giving 21 to 25; with 16 selected the left
        // edge 15 stays, giving 15 to 19. Centring on the old middle would give 18 to 22 and lose
        // the selection in both cases.
        if (c.keepsLeft)
            EXPECT_EQ(after.left, before.left);
        else
            EXPECT_EQ(after.right, before.right);
        EXPECT_TRUE(after.contains(c.selected));
        // The build helper overwrites the pointer without deleting, so the old widget is deleted
        // here. Setting null keeps the fixture's destructor from deleting it twice after the last
        // pass.
        delete zoom;
        zoom = nullptr;
    }
}

// Selection, measurement and readouts.

TEST_F(PixelZoomTest, DraggingWhileFrozenMeasuresAndReadsTheFirstPixel) {
    // 21 by 21 source pixels, so the ten on either side of (20, 15) give 10 to 30 and 5 to 25,
    // room enough for the whole drag.
    build(8 + 8 * 21, kViewGap + 8 * 21);
    pointAt(20, 15);
    render();
    ASSERT_EQ(zoom->sourceRect(), UI::Rect(10, 30, 5, 25));
    zoom->toggleFreeze();

    // The press sets the anchor and captures the mouse, the move extends the end, and the release
    // lets the capture go. The anchor stays where the press was.
    EXPECT_TRUE(mouseAt(kLeftDown, viewPointOf(10, 10), kLeftButton));
    EXPECT_EQ(frame().captureWindow(), zoom);
    EXPECT_TRUE(mouseAt(kMove, viewPointOf(12, 15), kLeftButton));
    EXPECT_TRUE(mouseAt(kLeftUp, viewPointOf(12, 15)));
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_EQ(zoom->selectionAnchor(), (UI::Point{10, 10}));
    EXPECT_EQ(zoom->selectionEnd(), (UI::Point{12, 15}));

    const auto recorder = record();
    // Both end pixels count: 12 - 10 + 1 = 3 across and 15 - 10 + 1 = 6 down. Position and colour
    // are those of the anchor, not of the pixel where the button was released.
    EXPECT_TRUE(drew(recorder, "3 x 6"));
    EXPECT_TRUE(drew(recorder, "Pos in frame: (10, 10)"));
    EXPECT_EQ(zoom->currentColor(), sourceColor(10, 10));

    // The selection's two frames: white inside, black one pixel out.
    const UI::Rect view = zoom->viewRect();
    // Source column 10 is the view's first, so the selection covers blocks 0 to 2 across; row 10
    // is five below the top row 5, so it covers blocks 5 to 10 down.
    const UI::Rect inner(view.left + 0 * 8, view.left + 3 * 8 - 1, view.top + 5 * 8, view.top + 11 * 8 - 1);
    const auto pixels = render();
    // The design grids are still on, and their first column line runs along the view's left edge,
    // so this corner also shows that the selection is painted over them.
    EXPECT_EQ(pixels->pixel(inner.left, inner.top), UI::PixelZoom::kSelectionInner);
    EXPECT_EQ(pixels->pixel(inner.right, inner.bottom), UI::PixelZoom::kSelectionInner);
    EXPECT_EQ(pixels->pixel(inner.left - 1, inner.top - 1), UI::PixelZoom::kInk);
    EXPECT_EQ(pixels->pixel(inner.right + 1, inner.bottom - 20), UI::PixelZoom::kInk);
    EXPECT_EQ(pixels->pixel(inner.left + 1, inner.top + 1), sourceColor(10, 10));
}

TEST_F(PixelZoomTest, AClickWhileNotFrozenSelectsNothing) {
    build();
    pointAt(20, 15);
    render();
    // The press is consumed although it selects nothing. While not frozen the selection stays on
    // the pointer's pixel (20, 15), not on the clicked (18, 14), and no size is shown.
    EXPECT_TRUE(mouseAt(kLeftDown, viewPointOf(18, 14), kLeftButton));
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_EQ(zoom->selectionAnchor(), (UI::Point{20, 15}));
    EXPECT_FALSE(drew(record(), "1 x 1"));
}

TEST_F(PixelZoomTest, ReadoutShowsTheColourInHexAndDecimal) {
    // The colour has a zero channel and a one-digit one, so the readout has to pad hexadecimal to
    // two digits (0x0A, 0x00) but leave decimal unpadded (10, 0).
    sourceContext.drawPixel(UI::Point{3, 4}, 0xFF0A00FFu, 255);
    build();
    pointAt(3, 4);
    const auto recorder = record();
    EXPECT_EQ(zoom->currentColor(), 0xFF0A00FFu);
    EXPECT_TRUE(drew(recorder, "0x0A 0x00 0xFF"));
    EXPECT_TRUE(drew(recorder, "(10 0 255)"));
    EXPECT_TRUE(drew(recorder, "Pos in frame: (3, 4)"));
    // Nine pixels into the band of readouts and controls.
    const int top = zoom->height() - zoom->bandHeight();
    bool swatch = false;
    // Any matching operation will do, wherever it comes in the paint. The square is 14 pixels wide
    // and high, since both of its edges are included.
    for (const auto& op : recorder.of(Kind::Rect))
        swatch = swatch || (op.rect == UI::Rect(6, 19, top + 9, top + 22) && op.color == 0xFF0A00FFu);
    EXPECT_TRUE(swatch);
}

// The colour menu and the zoom area menu.

TEST(PixelZoomColorTexts, FiveFormatsOfOneColour) {
    EXPECT_EQ(UI::PixelZoom::colorTexts(0xFFFF8000u),
              (std::vector<String>{"FF8000", "0xFF, 0x80, 0x00", "255, 128, 0", "MakePixel(0xFF, 0x80, 0x00)",
                                   "MakePixel(255, 128, 0)"}));
    // The leading zero has to survive: 0A00FF and not A00FF. The alpha byte is left out of the
    // texts.
    EXPECT_EQ(UI::PixelZoom::colorTexts(0xFF0A00FFu)[0], String("0A00FF"));
}

TEST_F(PixelZoomTest, TheColourMenuCopiesTheChosenTextToTheClipboard) {
    sourceContext.drawPixel(UI::Point{3, 4}, 0xFF0A00FFu, 255);
    build();
    pointAt(3, 4);
    render();
    struct Case {
        std::int32_t item;
        const char* copied;
    };
    // Item n copies the text at index n - 1 of colorTexts, so the first, third and fifth items
    // cover both ends of the list and its middle.
    const Case cases[] = {{1, "0A00FF"}, {3, "10, 0, 255"}, {5, "MakePixel(10, 0, 255)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        // Made anew for each case, since the answer is fixed when the script is installed.
        ScriptedMenus menus(c.item);
        // In the readout's first line, 15 pixels below the band's top.
        EXPECT_TRUE(mouseAt(kRightDown, UI::Point{10, zoom->height() - zoom->bandHeight() + 15}));
        EXPECT_EQ(menus.offered.size(), 5u);
        EXPECT_EQ(menus.offered.front(), "Copy '0A00FF'");
        // The clipboard receives the bare text, without the word Copy and the quotes that the menu
        // label adds.
        EXPECT_EQ(Util::Clipboard::getText(0, 1000), String(c.copied));
    }
}

TEST_F(PixelZoomTest, TheZoomAreaMenuCapturesTheView) {
    build();
    pointAt(20, 15);
    render();
    ScriptedMenus menus(1);
    EXPECT_TRUE(mouseAt(kRightDown, viewPointOf(20, 15)));
    EXPECT_EQ(menus.offered,
              (std::vector<std::string>{"Copy zoom area to clipboard", "Save zoom area as a PNG"}));
    // Choosing the copy item hands the view's rectangle to the frame's design aid as the area to
    // capture: the magnified picture, without the band or the margins.
    EXPECT_EQ(frame().design().captureRect(), zoom->viewRect());
}

TEST_F(PixelZoomTest, ARightClickInTheTopRightCornerTogglesCircleMode) {
    build();
    hideDesignGrids();
    pointAt(20, 15);
    render();
    // Outside the view, whose 40 columns end at 43 in this 48 pixel wide window; a right click
    // inside the view opens the zoom area menu instead.
    const UI::Point corner{zoom->width() - 3, 2};
    // The click switches the mode and is still reported as not handled, unlike the right clicks
    // that open a menu.
    EXPECT_FALSE(mouseAt(kRightDown, corner));
    EXPECT_TRUE(zoom->isCircleMode());
    // Circles of the pixels' colours on the background: a block's centre
    // has its pixel's colour, its corner the background.
    const auto pixels = render();
    // Pixel (18, 14) is two blocks left of the pointer's and one above it, so the selection's
    // frames touch neither the centre nor the corner sampled here.
    const UI::Point centre = viewPointOf(18, 14);
    EXPECT_TRUE(nearlyEqual(pixels->pixel(centre.x, centre.y), sourceColor(18, 14)));
    EXPECT_EQ(pixels->pixel(zoom->viewRect().left, zoom->viewRect().top), UI::PixelZoom::kBackground);
    EXPECT_FALSE(mouseAt(kRightDown, corner));
    EXPECT_FALSE(zoom->isCircleMode());
}

// Grids.

TEST_F(PixelZoomTest, ThePixelGridLinesFallOnEveryBlocksFirstColumnAndRow) {
    build();
    zoom->pixelGridParam().setValue(true);
    hideDesignGrids();
    pointAt(20, 15);
    const auto pixels = render();
    const UI::Rect view = zoom->viewRect();
    // Six lines for five blocks: the last, at offset 40, lies one pixel right of the view and
    // closes the grid. Sampling three pixels down stays inside the first row of blocks, clear of
    // the selection's frames in the second.
    for (int k = 0; k <= 40; k += 8) {
        EXPECT_EQ(pixels->pixel(view.left + k, view.top + 3), UI::PixelZoom::kInk) << k;
        EXPECT_EQ(pixels->pixel(view.left + k, view.bottom + 1), UI::PixelZoom::kInk) << k;
    }
    for (int k = 0; k <= 24; k += 8)
        EXPECT_EQ(pixels->pixel(view.left + 3, view.top + k), UI::PixelZoom::kInk) << k;
    EXPECT_EQ(pixels->pixel(view.left + 1, view.top + 1), sourceColor(18, 14));
    // The closing line is at view.right + 1, so the pixel after it has to be background again: the
    // grid does not spill over.
    EXPECT_EQ(pixels->pixel(view.right + 2, view.top + 3), UI::PixelZoom::kBackground);
}

TEST_F(PixelZoomTest, DesignGridLinesStartAtTheViewAndReachFurtherWithThePixelGrid) {
    struct Case {
        const char* name;
        bool pixelGrid;
        int reach;
    };
    const Case cases[] = {{"without the pixel grid", false, 2}, {"with the pixel grid", true, 3}};
    build(8 + 8 * 21, kViewGap + 8 * 21);
    zoom->designGridShownParam(1)->setValue(false);
    pointAt(20, 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zoom->pixelGridParam().setValue(c.pixelGrid);
        const auto recorder = record();
        std::vector<UI::Rect> columns, rows;
        const UI::Rect view = zoom->viewRect();
        // Thickness tells the two directions apart, since the filter lets through lines that are
        // one pixel wide or one pixel high.
        for (const UI::Rect& line : gridLines(recorder, 0)) {
            (line.width() == 1 ? columns : rows).push_back(line);
        }
        // Size 10 at zoom 8: a line every 80 view pixels from the view's edge.
        ASSERT_EQ(columns.size(), 3u);
        // The 21 blocks make 168 view pixels, so lines fall at 0, 80 and 160. They count from the
        // view's edge and not from the source's origin: the top row here is source row 5, yet the
        // first row line lies on it.
        for (std::size_t i = 0; i < columns.size(); ++i)
            EXPECT_EQ(columns[i], UI::Rect(view.left + 80 * int(i), view.left + 80 * int(i), view.top - 2,
                                           view.bottom + c.reach));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1], UI::Rect(view.left - 2, view.right + c.reach, view.top + 80, view.top + 80));
    }
}

TEST_F(PixelZoomTest, GridOneIsWhiteAndTheOpacityIsTheLinesAlpha) {
    // Stored before the build, because a pixel zoom takes its starting values from the store when
    // it is made.
    store->setFloat("DesignGridOpacity", 51.0f);
    build(8 + 8 * 21, kViewGap + 8 * 21);
    zoom->designGridShownParam(0)->setValue(false);
    zoom->designGridSizeParam(1, 0)->setValue(4.0f);
    zoom->designGridSizeParam(1, 1)->setValue(4.0f);
    pointAt(20, 15);
    const auto recorder = record();
    // 168 view pixels in steps of 32, both ways.
    EXPECT_EQ(gridLines(recorder, 1).size(), 12u);
    EXPECT_EQ(gridLines(recorder, 0).size(), 0u);
    for (const auto& op : recorder.of(Kind::Rect)) {
        if (op.color == UI::PixelZoom::kGridColors[1] && op.rect.top == zoom->viewRect().top - 2) {
            EXPECT_EQ(op.alpha, 51);
        }
    }
}

// Settings.

TEST_F(PixelZoomTest, StoredSettingsOutsideTheirRangesAreClampedWhenRead) {
    struct Case {
        const char* key;
        float stored;
        float expected;
    };
    // Zoom and grid sizes range from 4 to 32 and the opacity from 0 to 255. Not-a-number has no
    // nearest limit, so the zoom falls back to its default of 8.
    const Case cases[] = {
        {"PixelZoomFactor", 1000.0f, 32.0f},
        {"PixelZoomRulerSize 0-0", 0.0f, 4.0f},
        {"PixelZoomRulerSize 1-1", -3.0f, 4.0f},
        {"PixelZoomRulerSize 0-1", 90.0f, 32.0f},
        {"DesignGridOpacity", -5.0f, 0.0f},
        {"DesignGridOpacity", 300.0f, 255.0f},
        {"PixelZoomFactor", std::numeric_limits<float>::quiet_NaN(), 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
        store->setFloat(c.key, c.stored);
        build();
        const std::string key = c.key;
        const Controller::FloatParam& setting =
            key == "PixelZoomFactor"     ? zoom->zoomParam()
            : key == "DesignGridOpacity" ? zoom->designGridOpacityParam()
                                         : *zoom->designGridSizeParam(key[19] - '0', key[21] - '0');
        EXPECT_EQ(setting.getValue(), c.expected);
        delete zoom;
        zoom = nullptr;
        // Leaves a value that is in range for each of these settings, so that the bad one does not
        // carry over into the next case.
        store->setFloat(c.key, 10.0f);
    }
}

TEST_F(PixelZoomTest, SettingsLiveInTheStoreUnderTheirKeys) {
    build();
    zoom->zoomParam().setValue(12.0f);
    zoom->designGridShownParam(1)->setValue(false);
    zoom->designGridsOnWindowParam().setValue(true);
    zoom->pixelGridParam().setValue(true);
    zoom->toggleFreeze();
    // The fallbacks passed here differ from the expected values, so a setting that was not written
    // under its key fails instead of passing by default.
    EXPECT_EQ(store->getFloat("PixelZoomFactor", 0.0f), 12.0f);
    EXPECT_FALSE(store->getBool("PixelZoomShowDesignGrid 1", true));
    EXPECT_TRUE(store->getBool("ShowDesignGridsOnWindow", false));
    EXPECT_TRUE(store->getBool("PixelZoomShowGrid", false));

    // A new pixel zoom starts from them, unfrozen and without circles.
    delete zoom;
    build();
    EXPECT_EQ(zoom->zoomParam().getValue(), 12.0f);
    EXPECT_FALSE(zoom->designGridShownParam(1)->getValue());
    EXPECT_FALSE(zoom->isFrozen());
    EXPECT_FALSE(zoom->isCircleMode());
    // There are two grids with two dimensions each; an index past them gives null, which a caller
    // has to check before using the result.
    EXPECT_EQ(zoom->designGridShownParam(2), nullptr);
    EXPECT_EQ(zoom->designGridSizeParam(0, 2), nullptr);
}

TEST_F(PixelZoomTest, LinkedGridSizesMoveTogetherThroughTheirSliders) {
    build();
    // The slider names count grids from 1 while the parameters, the store keys and the link check
    // box count from 0, so this slider belongs to grid 0.
    auto* x = dynamic_cast<UI::SimpleSliderGroup*>(zoom->childNamed("Design Grid 1 Dim 0 Size Slider"));
    ASSERT_NE(x, nullptr);
    // The change goes through the slider's own parameter, since the link is tested as something
    // the sliders apply. The sizes start out linked, so both dimensions follow.
    x->param()->setValue(20.0f);
    EXPECT_EQ(zoom->designGridSizeParam(0, 0)->getValue(), 20.0f);
    EXPECT_EQ(zoom->designGridSizeParam(0, 1)->getValue(), 20.0f);
    EXPECT_EQ(store->getFloat("PixelZoomRulerSize 0-1", 0.0f), 20.0f);

    auto* link = dynamic_cast<UI::CheckBox*>(zoom->childNamed("Link Grid 0 Dimensions CheckBox"));
    ASSERT_NE(link, nullptr);
    // Unlinking changes neither size; the second dimension keeps 20 while the first goes on alone
    // to 6.
    link->setChecked(false);
    x->param()->setValue(6.0f);
    EXPECT_EQ(zoom->designGridSizeParam(0, 0)->getValue(), 6.0f);
    EXPECT_EQ(zoom->designGridSizeParam(0, 1)->getValue(), 20.0f);
    // The other grid is linked on its own.
    EXPECT_EQ(zoom->designGridSizeParam(1, 0)->getValue(), 10.0f);
}

// Wheel.

TEST_F(PixelZoomTest, TheWheelOverTheViewChangesTheZoomWithinItsRange) {
    struct Case {
        float start;
        int delta;
        float expected;
    };
    // One notch of 120 moves the zoom by 3, so 8 becomes 11 or 5. A step past the range stops at
    // its limit, 32 or 4, and the wheel event still counts as handled there.
    const Case cases[] = {{8.0f, 120, 11.0f}, {8.0f, -120, 5.0f}, {32.0f, 120, 32.0f}, {4.0f, -240, 4.0f}};
    // Room for three by two source pixels even at zoom 32, so that (20, 15) has a block in the
    // view to aim at in each case.
    build(8 + 32 * 3, kViewGap + 32 * 2);
    pointAt(20, 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.delta));
        zoom->zoomParam().setValue(c.start);
        // The view and source rectangles have to match the new start zoom before viewPointOf uses
        // them.
        render();
        EXPECT_TRUE(mouseAt(kWheel, viewPointOf(20, 15), 0, c.delta));
        EXPECT_EQ(zoom->zoomParam().getValue(), c.expected);
    }
    zoom->zoomParam().setValue(8.0f);
    render();
    // The top right corner is outside the view, so the wheel is left unhandled and the zoom does
    // not move.
    EXPECT_FALSE(mouseAt(kWheel, UI::Point{zoom->width() - 1, 0}, 0, 120));
    EXPECT_EQ(zoom->zoomParam().getValue(), 8.0f);
}

// Repaint timer, focus order and layout.

TEST_F(PixelZoomTest, TheRepaintTimerInvalidatesTheVisiblePixelZoomEvery50Ms) {
    build();
    host->show(false);
    frame().setPaintingEnabled(true);
    // Works off what building and showing had marked dirty. The checks below can then put a dirty
    // rectangle down to the timer alone.
    host->deliverUpdate();
    ASSERT_TRUE(frame().dirtyRects().empty());
    clock.advanceMs(49);
    // Moving the clock runs nothing by itself; due timers fire when the loop is asked to run them.
    // At 49 ms nothing is due, and the one further millisecond reaches the interval of 50.
    loop->runDue();
    EXPECT_TRUE(frame().dirtyRects().empty());
    clock.advanceMs(1);
    loop->runDue();
    ASSERT_FALSE(frame().dirtyRects().empty());
    EXPECT_EQ(frame().dirtyRects().front(), zoom->frameRect());

    // Hidden itself, or in a hidden host window, it asks for nothing.
    struct Case {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"pixel zoom hidden", [&] { zoom->hide(); },
         [&] {
             zoom->show();
         }},
        {"host window hidden", [&] { host->hide(); },
         [&] {
             host->show(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        // Hiding and showing may mark areas dirty on their own, so an update is delivered after
        // each, before the dirty list is read or the next case begins.
        host->deliverUpdate();
        clock.advanceMs(50);
        loop->runDue();
        EXPECT_TRUE(frame().dirtyRects().empty());
        c.show();
        host->deliverUpdate();
    }
}

TEST_F(PixelZoomTest, FocusOrderListsTheSlidersThenTheMainCheckBoxes) {
    build();
    std::vector<UI::Window*> order;
    zoom->appendFocusOrder(order);
    std::vector<std::string> names;
    for (UI::Window* window : order)
        names.push_back(window->getName().toStdString());
    // The link check boxes and the one for the grid on the window exist as children but are not in
    // this list. The sequence matters as well as the names, because it is the order Tab follows.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Zoom Factor Slider", "Design Grid 1 Dim 0 Size Slider",
                                        "Design Grid 1 Dim 1 Size Slider", "Design Grid 2 Dim 0 Size Slider",
                                        "Design Grid 2 Dim 1 Size Slider", "Design Grid Opacity Slider",
                                        "Freeze CheckBox", "Show Pixel Grid CheckBox",
                                        "Show Design Grid 1 CheckBox", "Show Design Grid 2 CheckBox"}));
}

TEST_F(PixelZoomTest, AWideWindowHoldsItsControlsInABandOfAbout230Pixels) {
    build(500, 170);
    // 230 pixels, and the little the last check box's label hangs below its
    // box.
    const int band = zoom->bandHeight();
    EXPECT_GE(band, 230);
    EXPECT_LE(band, 230 + kLineHeight / 2);
    const int top = zoom->height() - band;
    const auto at = [&](const char* name) {
        UI::Window* window = zoom->childNamed(name);
        EXPECT_NE(window, nullptr) << name;
        // A missing control gives an empty rectangle, so the test reports it by name and goes on
        // instead of dereferencing null.
        return window ? window->rect() : UI::Rect();
    };
    // Sliders 190 wide; the zoom slider right of the readouts, the grid
    // sliders in a column at the left, the check boxes beside them.
    EXPECT_EQ(at("Zoom Factor Slider"), UI::Rect(220, 220 + 189, top + 13, top + 26));
    EXPECT_EQ(at("Design Grid 1 Dim 0 Size Slider"), UI::Rect(5, 194, top + 63, top + 76));
    EXPECT_EQ(at("Design Grid 1 Dim 1 Size Slider").top, top + 76 + 21);
    // The two sliders of one grid have 21 pixels between them, and the second grid starts 25 after
    // the first, whose last slider ends 13 below its top.
    EXPECT_EQ(at("Design Grid 2 Dim 0 Size Slider").top, top + 97 + 13 + 25);
    EXPECT_EQ(at("Link Grid 0 Dimensions CheckBox").left, 194 + 6);
    const UI::Rect freeze = at("Freeze CheckBox");
    EXPECT_EQ(freeze.top, top + 144);
    auto* onWindow = dynamic_cast<UI::CheckBox*>(zoom->childNamed("Show Pixel Grid On Window CheckBox"));
    ASSERT_NE(onWindow, nullptr);
    EXPECT_EQ(onWindow->rect().left, freeze.left);
    EXPECT_EQ(onWindow->label()->rect().right, 500 - 2);
    auto* last = dynamic_cast<UI::CheckBox*>(zoom->childNamed("Show Design Grid 2 CheckBox"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->rect().left, freeze.left);
    // The lower of the box and its label ends on the window's last row, so the band is as high as
    // its contents need with nothing left over.
    EXPECT_EQ(std::max(last->rect().bottom, last->label()->rect().bottom), zoom->height() - 1);

    auto* freezeBox = dynamic_cast<UI::CheckBox*>(zoom->childNamed("Freeze CheckBox"));
    ASSERT_NE(freezeBox, nullptr);
    EXPECT_EQ(freezeBox->label()->toolTipText(),
              String("When frozen, click in the zoom view to see colors and coordinates.\nClick and drag to "
                     "measure."));
}

TEST_F(PixelZoomTest, ANarrowWindowStacksItsControlsClearOfOneAnotherAndOfItsEdges) {
    // The sliders, then the check boxes, in the order they stack.
    const std::vector<std::vector<const char*>> stacks = {
        {"Zoom Factor Slider", "Design Grid 1 Dim 0 Size Slider", "Design Grid 1 Dim 1 Size Slider",
         "Design Grid 2 Dim 0 Size Slider", "Design Grid 2 Dim 1 Size Slider", "Design Grid Opacity Slider"},
        {"Freeze CheckBox", "Show Pixel Grid CheckBox", "Show Pixel Grid On Window CheckBox",
         "Show Design Grid 1 CheckBox", "Show Design Grid 2 CheckBox"}};
    for (int width : {220, 250, 300, 420}) {
        SCOPED_TRACE(width);
        // Harmless on the first pass, where the pointer is still null; afterwards it frees the
        // widget of the previous width. The last one is left to the fixture.
        delete zoom;
        build(width, kViewGap + 8 * 3);
        const int bandTop = zoom->height() - zoom->bandHeight();
        EXPECT_GT(zoom->bandHeight(), 230) << "the controls need more than the wide window's band";
        pointAt(20, 15);
        render();
        EXPECT_LT(zoom->viewRect().bottom, bandTop) << "the magnified area stays above the band";

        // Every control and text of the pixel zoom lies in the band, inside
        // the window, clear of every other; the zoom slider's label clears
        // the readout's second line.
        std::vector<UI::Window*> shown;
        for (UI::Window* child : zoom->childList())
            if (child->isVisible() && !child->rect().isEmpty())
                shown.push_back(child);
        // Guards the loops below, which would pass without checking anything if the controls were
        // hidden or missing.
        ASSERT_GE(shown.size(), 20u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const UI::Rect a = shown[i]->rect();
            const std::string name = shown[i]->getName().toStdString();
            EXPECT_GE(a.left, 0) << name;
            EXPECT_LE(a.right, width - 1) << name;
            EXPECT_GE(a.top, bandTop + 25 + kLineHeight) << name;
            EXPECT_LE(a.bottom, zoom->height() - 1) << name;
            // Starting at i + 1 looks at each pair once; isLabelOf is asked in both directions
            // because either of the two may be the check box.
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_TRUE(isLabelOf(shown[i], shown[j]) || isLabelOf(shown[j], shown[i]) ||
                            a.intersected(shown[j]->rect()).isEmpty())
                    << name << " " << a.toString().toStdString() << " meets "
                    << shown[j]->getName().toStdString() << " " << shown[j]->rect().toString().toStdString();
        }
        for (const std::vector<const char*>& stack : stacks) {
            int previousTop = bandTop;
            for (const char* name : stack) {
                const UI::Window* control = zoom->childNamed(name);
                ASSERT_NE(control, nullptr) << name;
                EXPECT_GT(control->rect().top, previousTop) << name;
                // Comparing with the control just before it, by strict inequality, also rules out
                // two controls of one stack sharing a row.
                previousTop = control->rect().top;
            }
        }
    }
}

} // namespace
} // namespace PixelZoomTesting
