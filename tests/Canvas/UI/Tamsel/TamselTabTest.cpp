#include "FamilyFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Tamsel/panels/Tab.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UI::Tamsel::Tab;
using Kind = FamilyTest::DrawRecorder::Kind;

constexpr std::uint32_t kActiveText = 0xFFEEEEEEu;
constexpr std::uint32_t kInactiveText = 0xFF777777u;
constexpr std::uint32_t kShadow = 0xFF101010u;
constexpr std::uint32_t kActiveBackground = 0xFF2040C0u;
constexpr std::uint32_t kInactiveBackground = 0xFF303030u;
constexpr std::uint32_t kSurface = 0xFF000000u;

// Whether two colours differ by at most one step per channel, the rounding
// of the anti-aliased painter.
bool nearColor(std::uint32_t a, std::uint32_t b) {
    // Alpha is compared like the other channels. The bytes become int before the subtraction, as
    // an unsigned difference would wrap: 0x20 against 0x21 gives -1 and passes, 0x20 against 0x22
    // gives -2 and fails.
    for (int shift : {24, 16, 8, 0}) {
        const int d = int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu);
        if (d < -1 || d > 1)
            return false;
    }
    return true;
}

// One drawn bitmap: its size, where it went and how much of it.
struct Piece {
    UI::Size size;
    UI::Point at;
    // Columns taken from the bitmap, counted from the recorded rectangle, whose right edge is
    // inclusive: 0 to 19 is 20.
    int shownWidth;
    // Lets the tests compare whole lists of pieces with one EXPECT_EQ.
    bool operator==(const Piece&) const = default;
};

class TamselTabTest : public FamilyTest::FamilyFixture {
protected:
    // The image sets of a style: caps of capWidth x height (the right one
    // rightWidth wide) and a one-pixel centre; active ones brighter.
    void addImageSet(const std::string& prefix, int leftWidth, int rightWidth, int height) {
        // The state follows the prefix directly, so a prefix brings its own underscore: "Popover_"
        // and "Active" give png/Tab_Popover_Active_Left.png.
        for (const char* state : {"Active", "Inactive"}) {
            const std::uint32_t color = std::string(state) == "Active" ? 0xFFFFFFFFu : 0xFF808080u;
            const std::string stem = "png/Tab_" + prefix + state;
            images.addNamed(stem + "_Left.png", leftWidth, height, color);
            images.addNamed(stem + "_Center.png", 1, height, color);
            images.addNamed(stem + "_Right.png", rightWidth, height, color);
        }
    }
    void addAllImages() {
        // The three sets differ in cap width and height, so a piece drawn from the wrong set shows
        // up in its size.
        addImageSet("", 20, 20, 27);
        addImageSet("Popover_", 3, 12, 23);
        addImageSet("File_", 13, 13, 28);
    }
    void setPalette() {
        // All five colours differ, so a matching colour also tells which palette entry was used.
        canvas->palette()->SetColor("TabTextActiveColor", kActiveText);
        canvas->palette()->SetColor("TabTextInactiveColor", kInactiveText);
        canvas->palette()->SetColor("ClockTextShadowColor", kShadow);
        canvas->palette()->SetColor("TabBGActiveColor", kActiveBackground);
        canvas->palette()->SetColor("TabBGInactiveColor", kInactiveBackground);
    }
    Tab* make(Tab::Style style = Tab::Normal) {
        Tab* tab = new Tab(frame(), panel, "Tab", String("Files"), style);
        return tab;
    }
    // Goes through the "Style" property, so a change on a finished tab is tested as well as the
    // constructor's argument.
    static void setStyle(Tab& tab, Tab::Style style) { UI::setOwnProperty<Tab::Style>(tab, "Style", style); }
    // Keeps bitmaps alone; a caption's text does not count as a piece. The tests take the first
    // piece for the left cap and the last for the right one, so the drawing order matters.
    static std::vector<Piece> piecesOf(Tab& tab) {
        FamilyTest::DrawRecorder dc;
        drawAlone(tab, dc);
        std::vector<Piece> found;
        for (const FamilyTest::DrawRecorder::Op& op : dc.of(Kind::Bitmap))
            found.push_back(Piece{op.size, op.point, op.rect.right - op.rect.left + 1});
        return found;
    }
    static UI::MemoryDrawContext& paint(Tab& tab, UI::MemoryDrawContext& context) {
        // Resizing comes first, because the fill below needs a surface of the tab's size.
        context.resize(UI::Size{tab.width(), tab.height()}, 1.0f);
        const auto& surface = context.bitmap();
        // Every pixel starts as kSurface, so a pixel the tab leaves alone can be told from a
        // painted one, and nothing remains from an earlier paint.
        std::fill_n(surface->pixels(), std::size_t(surface->width()) * surface->height(), kSurface);
        context.setOrigin(UI::Point{});
        // Rect takes left, right, top, bottom, with right and bottom inclusive, hence the minus
        // one.
        context.setClipRect(UI::Rect(0, tab.width() - 1, 0, tab.height() - 1));
        tab.draw(context);
        return context;
    }
};

struct StyleCase {
    Tab::Style style;
    int height;
    const char* captionAt;
};

TEST_F(TamselTabTest, EachStyleSetsAndLocksItsHeight) {
    addAllImages();
    // The File tab is 36 high although its images are 28, so its height is not that of its
    // pictures.
    const StyleCase cases[] = {
        {Tab::Normal, 27, "centred"},
        {Tab::Popover, 23, "centred"},
        {Tab::File, 36, "at 16,8"},
    };
    for (const StyleCase& c : cases) {
        Tab* tab = make(c.style);
        EXPECT_EQ(tab->width(), 105) << c.style;
        EXPECT_EQ(tab->height(), c.height) << c.style;
        // Asks for a height of 50, which the tab must refuse in favour of its style's own.
        tab->setGeometry(0, 0, 105, 50);
        EXPECT_EQ(tab->height(), c.height) << "locked, style " << c.style;
        delete tab;
    }
    Tab* tab = make();
    // The lock must not hold against a later change of style: the same tab goes from 27 to 36 and
    // then to 23.
    setStyle(*tab, Tab::File);
    EXPECT_EQ(tab->height(), 36);
    setStyle(*tab, Tab::Popover);
    EXPECT_EQ(tab->height(), 23);
}

TEST_F(TamselTabTest, ANormalTabDrawsItsCapsAndTilesTheCentreBetweenThem) {
    addAllImages();
    Tab* tab = make();
    const std::vector<Piece> pieces = piecesOf(*tab);
    // 105 - 20 - 20 leaves 65 columns for the one-pixel centre, at x = 20 to 84; with the caps
    // that makes 67 pieces, the tiles at indices 1 to 65.
    ASSERT_EQ(pieces.size(), 67u) << "two caps and 65 tiles";
    EXPECT_EQ(pieces.front(), (Piece{{20, 27}, {0, 0}, 20}));
    EXPECT_EQ(pieces[1], (Piece{{1, 27}, {20, 0}, 1}));
    EXPECT_EQ(pieces[65], (Piece{{1, 27}, {84, 0}, 1}));
    EXPECT_EQ(pieces.back(), (Piece{{20, 27}, {85, 0}, 20}));

    // Narrower than both caps: they overlap, right cap last, no tile.
    tab->setGeometry(0, 0, 30, 27);
    // The right cap is placed from the right edge, at 30 - 20 = 10, and so covers columns 10 to 19
    // of the left one.
    EXPECT_EQ(piecesOf(*tab), (std::vector<Piece>{{{20, 27}, {0, 0}, 20}, {{20, 27}, {10, 0}, 20}}));

    // The tiles stop where the right cap starts.
    tab->setGeometry(0, 0, 43, 27);
    // The right cap starts at 43 - 20 = 23, so tiles stand at 20, 21 and 22: three tiles and two
    // caps are five pieces, and index 3 is the last tile.
    const std::vector<Piece> narrowRun = piecesOf(*tab);
    ASSERT_EQ(narrowRun.size(), 5u);
    EXPECT_EQ(narrowRun[3].at, (UI::Point{22, 0}));
    EXPECT_EQ(narrowRun.back().at, (UI::Point{23, 0}));
}

TEST_F(TamselTabTest, APopoverTabDrawsItsOwnNarrowCaps) {
    addAllImages();
    Tab* tab = make(Tab::Popover);
    tab->setActive(true);
    const std::vector<Piece> pieces = piecesOf(*tab);
    // The unequal caps leave 105 - 3 - 12 = 90 tiles, and the right cap starts at 105 - 12 = 93.
    ASSERT_EQ(pieces.size(), 2u + 90u);
    EXPECT_EQ(pieces.front(), (Piece{{3, 23}, {0, 0}, 3}));
    EXPECT_EQ(pieces.back(), (Piece{{12, 23}, {93, 0}, 12}));
}

TEST_F(TamselTabTest, AMissingImageCountsAsNothingAndKeepsTheHeight) {
    // A correction of its own, so that no picture another test cached is
    // found: only the "Normal" set exists.
    publishGamma(40.0f);
    addImageSet("", 20, 20, 27);
    Tab* tab = make();
    ASSERT_EQ(tab->height(), 27);
    setStyle(*tab, Tab::Popover);
    // With no Popover picture to measure, the tab keeps the 27 of its former style instead of
    // collapsing to nothing.
    EXPECT_EQ(tab->height(), 27);
    EXPECT_TRUE(piecesOf(*tab).empty());
}

TEST_F(TamselTabTest, AFileTabIsATrapezoidFilledByStateAndAlwaysOutlinedActive) {
    addAllImages();
    setPalette();
    Tab* tab = make(Tab::File);
    // Hidden so that the caption's text cannot cover a probed pixel.
    tab->captionWindow()->hide();
    EXPECT_TRUE(piecesOf(*tab).empty()) << "the file style draws no image";

    UI::MemoryDrawContext context("file tab");
    struct Probe {
        int x, y;
        std::uint32_t inactive, active;
    };
    // The top edge expects the active colour in both states, while the two points beside the
    // slants must still show the surface that paint filled in.
    const Probe probes[] = {
        {52, 20, kInactiveBackground, kActiveBackground}, // inside
        {52, 0, kActiveBackground, kActiveBackground},    // on the top edge
        {1, 2, kSurface, kSurface},                       // left of the slant
        {103, 2, kSurface, kSurface},                     // right of the slant
    };
    paint(*tab, context);
    for (const Probe& probe : probes)
        EXPECT_PRED2(nearColor, context.bitmap()->pixel(probe.x, probe.y), probe.inactive)
            << probe.x << "," << probe.y;
    tab->setActive(true);
    paint(*tab, context);
    for (const Probe& probe : probes)
        EXPECT_PRED2(nearColor, context.bitmap()->pixel(probe.x, probe.y), probe.active)
            << probe.x << "," << probe.y;
}

TEST_F(TamselTabTest, TheCaptionIsCentredOrPlacedForTheFileStyle) {
    addAllImages();
    Tab* tab = make();
    UI::Text* caption = tab->captionWindow();
    // Measured from the widget, so the expected position does not depend on the font.
    const int w = caption->width();
    EXPECT_EQ(caption->rect().left, (105 - w) / 2);
    EXPECT_EQ(caption->rect().top, 6);
    tab->setGeometry(0, 0, 60, 27);
    EXPECT_EQ(caption->rect().left, (60 - w) / 2);
    setStyle(*tab, Tab::File);
    EXPECT_EQ(caption->rect().left, 16);
    EXPECT_EQ(caption->rect().top, 8);
    // A longer text would move a centred caption to the left; in the File style the left edge
    // stays at 16.
    UI::setOwnProperty<String>(*tab, "Caption", String("A much longer caption"));
    EXPECT_EQ(caption->rect().left, 16);
}

TEST_F(TamselTabTest, DisablingDimsTheTabAndGreysTheCaption) {
    addAllImages();
    setPalette();
    Tab* tab = make();
    UI::Text* caption = tab->captionWindow();
    EXPECT_EQ(caption->color(), kInactiveText);
    tab->setActive(true);
    EXPECT_EQ(caption->color(), kActiveText);
    // The fallback 0 differs from kShadow, so a missing property fails the check too.
    EXPECT_EQ(caption->getProperty<unsigned int>("Drop Shadow Color").valueOr(0u), kShadow);

    tab->setEnabled(false);
    // 153 is 60 percent of 255; tab and caption must both carry it.
    EXPECT_EQ(tab->getProperty<unsigned int>("Alpha").valueOr(0u), 153u);
    EXPECT_EQ(caption->getProperty<unsigned int>("Alpha").valueOr(0u), 153u);
    // The tab is still active here, yet being disabled wins and the caption takes the inactive
    // colour.
    EXPECT_EQ(caption->color(), kInactiveText);
    tab->setEnabled(true);
    EXPECT_EQ(tab->getProperty<unsigned int>("Alpha").valueOr(0u), 255u);
    EXPECT_EQ(caption->getProperty<unsigned int>("Alpha").valueOr(0u), 255u);
    // No second setActive is needed: the active state outlasted the disabling.
    EXPECT_EQ(caption->color(), kActiveText);
}

} // namespace
