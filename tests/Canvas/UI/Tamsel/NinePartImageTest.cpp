/*
 * Checks a window drawn from nine images: four corners at their own size and five fills stretched
 * between them. The fixture writes two complete image sets before a test makes a window, then
 * drawnParts records one drawing and turns it into a list of kinds and rectangles in drawing
 * order. The layout cases compare that list with the expected one at three sizes. The remaining
 * tests cover alpha, the choice of set, lookup by column and row, missing pieces and gamma.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/panels/TabView.h"
#include "Canvas/UI/Tamsel/pictures/NinePartImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using FamilyTest::DrawRecorder;
using UI::Tamsel::NinePartImage;
using UI::Tamsel::TabView;

// Row by row, so the piece at a column and row has the index row * 3 + column.
constexpr const char* kPieces[9] = {"TopLeft",   "TopFill",    "TopRight",   "LeftFill",   "CenterFill",
                                    "RightFill", "BottomLeft", "BottomFill", "BottomRight"};

// Sizes of the plain tab set: 4 x 4 corners, 1 x 4 top and bottom fills, 4 x 1
// side fills, a 1 x 1 centre.
constexpr UI::Size kPlainSizes[9] = {{4, 4}, {1, 4}, {4, 4}, {4, 1}, {1, 1}, {4, 1}, {4, 4}, {1, 4}, {4, 4}};

class NinePartImageTest : public FamilyTest::FamilyFixture {
protected:
    NinePartImageTest() {
        writeSet("png/TabView", kPlainSizes);
        // The bottom row is 4 high and the top row 3, so the size of a corner tells the two rows
        // apart.
        const UI::Size popover[9] = {{3, 3}, {1, 3}, {3, 3}, {3, 1}, {1, 1}, {3, 1}, {3, 4}, {1, 4}, {3, 4}};
        writeSet("png/TabView_Popover", popover);
    }
    // Each piece of a set in its own grey, so that its bitmap tells it apart.
    void writeSet(const std::string& base, const UI::Size (&sizes)[9], int skip = -1) {
        // Piece i gets the grey 0x101010 * (i + 1): 0x101010 for the first, 0x505050 for the
        // centre, 0x909090 for the last. The piece at skip is left out; -1 matches no index, so
        // all nine are written.
        for (int i = 0; i < 9; ++i) {
            if (i != skip)
                images.addNamed(base + "_" + kPieces[i] + ".png", sizes[i].width, sizes[i].height,
                                0xFF000000u | std::uint32_t(0x101010 * (i + 1)));
        }
    }

    struct Drawn {
        DrawRecorder::Kind kind;
        UI::Rect rect; // where it went: a corner's origin and size, a fill's target
    };
    static std::vector<Drawn> drawnParts(UI::Window& window) {
        DrawRecorder recorder;
        WidgetFixture::drawAlone(window, recorder);
        std::vector<Drawn> drawn;
        // Plain bitmaps are recorded as a point and a size, scaled ones as a target rectangle.
        // Both become rectangles with inclusive edges: 4 wide at x = 96 gives 96 to 99. Other
        // kinds of drawing are left out, and the order is kept.
        for (const auto& op : recorder.ops) {
            if (op.kind == DrawRecorder::Kind::Bitmap)
                drawn.push_back({op.kind, UI::Rect(op.point.x, op.point.x + op.size.width - 1, op.point.y,
                                                   op.point.y + op.size.height - 1)});
            else if (op.kind == DrawRecorder::Kind::BitmapScaled)
                drawn.push_back({op.kind, op.rect});
        }
        return drawn;
    }
};

// Corners are drawn unscaled and fills are stretched, so the kind of drawing tells them apart.
constexpr auto kCorner = DrawRecorder::Kind::Bitmap;
constexpr auto kFill = DrawRecorder::Kind::BitmapScaled;

void expectParts(const std::vector<std::pair<DrawRecorder::Kind, UI::Rect>>& expected,
                 const std::vector<std::pair<DrawRecorder::Kind, UI::Rect>>& actual) {
    // Stops here on a different count, since the loop indexes actual by the size of expected.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << "part " << i;
        EXPECT_EQ(actual[i].second, expected[i].second) << "part " << i;
    }
}

struct LayoutCase {
    // Becomes part of the test's name, so it must be unique and hold no spaces.
    const char* what;
    int width;
    int height;
    std::vector<std::pair<DrawRecorder::Kind, UI::Rect>> expected;
};

class NinePartLayout : public NinePartImageTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(NinePartLayout, CornersThenStretchedFills) {
    auto* tab = new TabView(frame(), panel, "Tab", 0);
    tab->setGeometry(0, 0, GetParam().width, GetParam().height);
    std::vector<std::pair<DrawRecorder::Kind, UI::Rect>> actual;
    for (const auto& part : drawnParts(*tab))
        actual.emplace_back(part.kind, part.rect);
    expectParts(GetParam().expected, actual);
}

// Expected order: top-left, top-right, bottom-left and bottom-right corners, then the top, bottom,
// left and right fills, then the centre. With 4-pixel corners the top fill runs from 4 to width -
// 5, which is 4 to 95 at width 100. At width 8 that would be 4 to 3 and at width 6 it would be 4
// to 1; the expected rectangles hold those ends in rising order, 3 to 4 and 1 to 4, so the fill
// lies over the corners instead of vanishing.
INSTANTIATE_TEST_SUITE_P(Sizes, NinePartLayout,
                         ::testing::Values(LayoutCase{"square",
                                                      100,
                                                      100,
                                                      {{kCorner, UI::Rect(0, 3, 0, 3)},
                                                       {kCorner, UI::Rect(96, 99, 0, 3)},
                                                       {kCorner, UI::Rect(0, 3, 96, 99)},
                                                       {kCorner, UI::Rect(96, 99, 96, 99)},
                                                       {kFill, UI::Rect(4, 95, 0, 3)},
                                                       {kFill, UI::Rect(4, 95, 96, 99)},
                                                       {kFill, UI::Rect(0, 3, 4, 95)},
                                                       {kFill, UI::Rect(96, 99, 4, 95)},
                                                       {kFill, UI::Rect(4, 95, 4, 95)}}},
                                           // As wide as the two top corners: the top fill covers their inner
                                           // columns.
                                           LayoutCase{"corners_only",
                                                      8,
                                                      20,
                                                      {{kCorner, UI::Rect(0, 3, 0, 3)},
                                                       {kCorner, UI::Rect(4, 7, 0, 3)},
                                                       {kCorner, UI::Rect(0, 3, 16, 19)},
                                                       {kCorner, UI::Rect(4, 7, 16, 19)},
                                                       {kFill, UI::Rect(3, 4, 0, 3)},
                                                       {kFill, UI::Rect(3, 4, 16, 19)},
                                                       {kFill, UI::Rect(0, 3, 4, 15)},
                                                       {kFill, UI::Rect(4, 7, 4, 15)},
                                                       {kFill, UI::Rect(3, 4, 4, 15)}}},
                                           // Narrower than the corners: they overlap and the fill covers the
                                           // overlap.
                                           LayoutCase{"narrow",
                                                      6,
                                                      20,
                                                      {{kCorner, UI::Rect(0, 3, 0, 3)},
                                                       {kCorner, UI::Rect(2, 5, 0, 3)},
                                                       {kCorner, UI::Rect(0, 3, 16, 19)},
                                                       {kCorner, UI::Rect(2, 5, 16, 19)},
                                                       {kFill, UI::Rect(1, 4, 0, 3)},
                                                       {kFill, UI::Rect(1, 4, 16, 19)},
                                                       {kFill, UI::Rect(0, 3, 4, 15)},
                                                       {kFill, UI::Rect(2, 5, 4, 15)},
                                                       {kFill, UI::Rect(1, 4, 4, 15)}}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(NinePartImageTest, PartsDrawAtTheWindowsAlphaBeforeTheChildren) {
    auto* tab = new TabView(frame(), panel, "Tab", 0);
    tab->setAlphaProperty(128);
    make("Child", tab, UI::Rect(10, 19, 10, 19));
    DrawRecorder recorder;
    // Cleared after the child is made, so the single entry expected below comes from drawing.
    log.clear();
    drawAlone(*tab, recorder);
    ASSERT_EQ(recorder.ops.size(), 9u);
    for (const auto& op : recorder.ops)
        EXPECT_EQ(op.alpha, tab->drawAlpha());
    // Backs up the loop above: equal alphas would prove little if both were 255.
    EXPECT_LT(tab->drawAlpha(), 255);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(NinePartImageTest, TheTabViewPicksItsSetAndIsSavedWithLayouts) {
    auto* plain = new TabView(frame(), panel, "Plain", 0);
    auto* popover = new TabView(frame(), panel, "Popover", 1);
    EXPECT_EQ(plain->imageNames()[0], String("png/TabView_TopLeft.png"));
    EXPECT_EQ(plain->imageNames()[8], String("png/TabView_BottomRight.png"));
    // Style 1 adds Popover to the base name. Index 4 is the centre, and part(0, 2), column 0 and
    // row 2, is the bottom-left corner of 3 by 4.
    EXPECT_EQ(popover->imageNames()[4], String("png/TabView_Popover_CenterFill.png"));
    EXPECT_EQ(popover->part(0, 2)->size(), (UI::Size{3, 4}));
    EXPECT_EQ(plain->rect(), UI::Rect(0, 99, 0, 99));
    EXPECT_EQ(plain->layoutOrigin(), UI::Window::LayoutCreated);
    EXPECT_EQ(plain->style(), 0);
    EXPECT_EQ(popover->style(), 1);

    auto* inner = new NinePartImage(frame(), panel, "Inner", "png/TabView", 0);
    EXPECT_EQ(inner->layoutOrigin(), UI::Window::InternalPart);
}

TEST_F(NinePartImageTest, PartFindsTheGridPosition) {
    auto* tab = new TabView(frame(), panel, "Tab", 0);
    // Column and row must each lie in 0 to 2. For column 3, row 0 the index would be 0 * 3 + 3 =
    // 3, a valid piece, and for column -1, row 1 it would be 2, so a check of the index alone
    // would let both through.
    const struct {
        int column;
        int row;
        int piece; // index into kPieces, -1 for none
    } cases[] = {{0, 0, 0}, {1, 0, 1},  {2, 0, 2},  {1, 1, 4},  {0, 2, 6},
                 {2, 2, 8}, {3, 0, -1}, {0, 3, -1}, {-1, 1, -1}};
    for (const auto& c : cases) {
        const auto part = tab->part(c.column, c.row);
        if (c.piece < 0) {
            EXPECT_FALSE(part) << c.column << "," << c.row;
        } else {
            ASSERT_TRUE(part) << c.column << "," << c.row;
            EXPECT_EQ(part->pixel(0, 0) & 0xFFFFFFu, std::uint32_t(0x101010 * (c.piece + 1)));
        }
    }
}

TEST_F(NinePartImageTest, AMissingPieceIsEmptyAndDrawsNothing) {
    // No top-right corner and no centre.
    writeSet("png/Gappy", kPlainSizes, 2);
    // The window starts with a set that has no files, and its names are then replaced. The
    // top-right file was skipped; the centre's file was written, but the window is given another
    // name for it.
    auto* window = new NinePartImage(frame(), panel, "Gappy", "png/NoSuchSet", 0);
    UI::Tamsel::NinePartImage::ImageNames names = window->imageNames();
    for (int i = 0; i < 9; ++i)
        names[std::size_t(i)] = String("png/Gappy_") + kPieces[i] + ".png";
    names[4] = "png/Gappy_Missing.png";
    window->setImageNames(names);
    window->setGeometry(0, 0, 20, 20);
    const auto drawn = drawnParts(*window);
    // Nine pieces less two. The three corners come first, so index 3 is the top fill and index 6
    // the right fill. Both stretch over the place of the missing corner: 4 to 19 instead of 4 to
    // 15 across, and 0 to 15 instead of 4 to 15 down.
    ASSERT_EQ(drawn.size(), 7u);
    // The top fill runs to the right edge where the corner is missing.
    EXPECT_EQ(drawn[3].rect, UI::Rect(4, 19, 0, 3));
    // The right fill starts at the top.
    EXPECT_EQ(drawn[6].rect, UI::Rect(16, 19, 0, 15));
}

TEST_F(NinePartImageTest, FollowsTheGammaSettingOnlyInGammaMode1) {
    publishGamma(0.0f);
    auto* following = new NinePartImage(frame(), panel, "Following", "png/TabView", 1);
    auto* fixed = new NinePartImage(frame(), panel, "Fixed", "png/TabView", 0);
    fixed->setGeometry(100, 0, 20, 20);
    const auto before = fixed->part(1, 1);
    // Painting here clears what making the windows left to repaint, so the repaint found below
    // belongs to the gamma change.
    frame().paint(false);
    gamma.setValue(-100.0f);
    // 0x50 through the exponent 1.4.
    ASSERT_TRUE(following->part(1, 1));
    // 0x50 is 80: 80 / 255 to the power 1.4 is about 0.197, and 0.197 * 255 is about 50, or 0x32.
    EXPECT_EQ(following->part(1, 1)->pixel(0, 0) & 0xFFu, 0x32u);
    EXPECT_TRUE(takeWholeRepaint(*following));
    EXPECT_EQ(fixed->part(1, 1), before);
}

} // namespace
