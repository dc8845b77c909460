/*
 * Checks how a button face is put together from a left cap, centre slices one pixel wide and a
 * right cap. The fixture registers pictures whose widths differ by kind, so the width of a
 * recorded bitmap tells which cap was chosen. The tests draw a face into a recorder and rely on
 * the drawing order: first the left cap, last the right one. Further cases cover a face too narrow
 * for a centre, indexes that draw no pictures, and repainting.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/ButtonBackground.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using FamilyTest::DrawRecorder;
using UI::Tamsel::ButtonBackground;

// The face pictures under their fixed names: rounded caps 4 wide, square caps
// 2 wide, centres 1 wide, all 25 high.
class ButtonBackgroundTest : public FamilyTest::FamilyFixture {
protected:
    // Square caps are registered for the blue stem as well, so when the blue row draws round caps,
    // the cause is the row itself and not an absent picture.
    ButtonBackgroundTest() {
        const char* const stems[] = {"PushButton_Unpressed", "PushButton_Pressed",
                                     "PushButton_Blue_Unpressed", "PushButton_Red_Pressed"};
        for (const char* stem : stems) {
            const std::string base = std::string("png/") + stem;
            images.addNamed(base + "_Left.png", 4, 25, 0xFF101010u);
            images.addNamed(base + "_Right.png", 4, 25, 0xFF202020u);
            images.addNamed(base + "_Left_Square.png", 2, 25, 0xFF303030u);
            images.addNamed(base + "_Right_Square.png", 2, 25, 0xFF404040u);
            images.addNamed(base + "_Center.png", 1, 25, 0xFF505050u);
        }
    }

    ButtonBackground* makeFace(int width, std::int32_t index, std::uint32_t corners) {
        auto* face = new ButtonBackground(frame(), panel, "Push Background", index, corners);
        face->setGeometry(0, 0, width, 25);
        return face;
    }
};

// In the corner value, 1 squares the left cap and 2 the right, so 3 squares both. The widths are
// the expected ones: 4 for a round cap, 2 for a square one.
struct CapCase {
    std::int32_t index;
    std::uint32_t corners;
    int leftWidth;
    int rightWidth;
};

class ButtonBackgroundCaps : public ButtonBackgroundTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(ButtonBackgroundCaps, CornerStyleSquaresOnlyRowsThatHaveSquareCaps) {
    const CapCase& c = GetParam();
    ButtonBackground* face = makeFace(20, c.index, c.corners);
    DrawRecorder recorder;
    drawAlone(*face, recorder);
    const auto bitmaps = recorder.of(DrawRecorder::Kind::Bitmap);
    // With fewer than two bitmaps, front and back would be the same element, or not exist at all.
    ASSERT_GE(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps.front().size.width, c.leftWidth);
    EXPECT_EQ(bitmaps.front().point, (UI::Point{0, 0}));
    EXPECT_EQ(bitmaps.back().size.width, c.rightWidth);
    // The right cap ends at the face's right edge: on a face 20 wide it starts at 16 when round
    // and at 18 when square.
    EXPECT_EQ(bitmaps.back().point, (UI::Point{20 - c.rightWidth, 0}));
}

INSTANTIATE_TEST_SUITE_P(Rows, ButtonBackgroundCaps,
                         ::testing::Values(CapCase{0, 0, 4, 4}, CapCase{0, 1, 2, 4}, CapCase{0, 2, 4, 2},
                                           CapCase{0, 3, 2, 2}, CapCase{1, 3, 2, 2}, CapCase{10, 3, 2, 2},
                                           // Blue has no square caps in use.
                                           CapCase{7, 3, 4, 4}));

TEST_F(ButtonBackgroundTest, CentreSlicesRunBetweenTheCaps) {
    ButtonBackground* face = makeFace(40, 0, 0);
    face->setAlphaProperty(128);
    DrawRecorder recorder;
    drawAlone(*face, recorder);
    const auto bitmaps = recorder.of(DrawRecorder::Kind::Bitmap);
    // The caps take 4 pixels each of the 40, leaving 32 slices of one pixel, and 32 slices with
    // two caps make 34 bitmaps. Slice i stands at i + 3, so the slices run from 4 to 35 and the
    // right cap follows at 36.
    ASSERT_EQ(bitmaps.size(), 34u);
    for (std::size_t i = 1; i + 1 < bitmaps.size(); ++i) {
        EXPECT_EQ(bitmaps[i].point, (UI::Point{int(i) + 3, 0}));
        EXPECT_EQ(bitmaps[i].rect, UI::Rect(0, 0, 0, 24));
    }
    EXPECT_EQ(bitmaps.back().point, (UI::Point{36, 0}));
    for (const auto& op : bitmaps)
        EXPECT_EQ(op.alpha, face->drawAlpha());
    // Shows that setting the alpha property had an effect; the comparisons above would also hold
    // for a face that stayed opaque.
    EXPECT_LT(face->drawAlpha(), 255);
}

TEST_F(ButtonBackgroundTest, ANarrowFaceOverlapsItsCapsWithoutCentre) {
    ButtonBackground* face = makeFace(6, 0, 0);
    DrawRecorder recorder;
    drawAlone(*face, recorder);
    const auto bitmaps = recorder.of(DrawRecorder::Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 2u);
    // Two caps of 4 do not fit into 6 pixels. The right one keeps to its edge and starts at 6 - 4
    // = 2, covering the last two columns of the left cap.
    EXPECT_EQ(bitmaps[1].point, (UI::Point{2, 0}));
}

TEST_F(ButtonBackgroundTest, AnIndexOutsideTheTableOrARowWithoutPicturesDrawsOnlyTheChildren) {
    ButtonBackground* face = makeFace(40, 0, 0);
    make("Child", face, UI::Rect(0, 9, 0, 9));
    // Row 2 (plum) has no pictures in this archive: it draws nothing either.
    for (const std::int32_t index : {-1, 11, 1000, 2}) {
        face->setStyleIndex(index);
        DrawRecorder recorder;
        // Cleared for each index, so that the single entry expected below is the child's drawing
        // in this pass.
        log.clear();
        drawAlone(*face, recorder);
        EXPECT_TRUE(recorder.of(DrawRecorder::Kind::Bitmap).empty()) << index;
        EXPECT_EQ(log.size(), 1u) << index;
    }
}

TEST_F(ButtonBackgroundTest, SettingTheIndexRepaintsTheWholeFaceEvenWhenUnchanged) {
    ButtonBackground* face = makeFace(40, 1, 0);
    // Painting first uses up the repaint pending from the face's creation, so the one found below
    // comes from setting the index to the value it already has.
    frame().paint(false);
    face->setStyleIndex(1);
    EXPECT_TRUE(takeWholeRepaint(*face));
    face->setStyleIndex(0);
    EXPECT_EQ(face->styleIndex(), 0);
    EXPECT_TRUE(takeWholeRepaint(*face));
    EXPECT_EQ(face->layoutOrigin(), UI::Window::InternalPart);
}

} // namespace
