/*
 * Checks a progress bar through the lines it draws, one for each pixel row of the filled part. The
 * fixture makes a bar 100 wide, and `lines()` draws it into a fresh recorder, so each call shows
 * only the current state. Rows run from 2 to 10, which makes row - 2 the index of a line.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/panels/ProgressBar.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using UI::Tamsel::ProgressBar;
using Kind = FamilyTest::DrawRecorder::Kind;

class ProgressBarTest : public FamilyTest::FamilyFixture {
protected:
    ProgressBarTest() {
        bar = new ProgressBar(frame(), panel, "Progress");
        // The height of 40 is asked for on purpose, to show that the bar stays at 13.
        bar->setGeometry(0, 0, 100, 40);
    }
    std::vector<FamilyTest::DrawRecorder::Op> lines() {
        FamilyTest::DrawRecorder dc;
        drawAlone(*bar, dc);
        return dc.of(Kind::Line);
    }

    ProgressBar* bar = nullptr;
};

TEST_F(ProgressBarTest, IsThirteenHighAndShowsNoBarUntilMadeVisible) {
    EXPECT_EQ(bar->height(), 13) << "the height is locked";
    EXPECT_EQ(bar->width(), 100);
    bar->setProgress(1.0f);
    EXPECT_TRUE(lines().empty());
    bar->setProgressVisible(true);
    EXPECT_EQ(lines().size(), 9u);
}

struct LineCase {
    int row;
    int from, to;
    bool antiAliased;
};

TEST_F(ProgressBarTest, AFullBarRunsItsRowsToTheEndWithSoftenedSecondRows) {
    bar->setProgressVisible(true);
    bar->setProgress(1.0f);
    // Rows 2 and 10 are one pixel shorter at both ends, which rounds the corners.
    const LineCase cases[] = {
        {2, 3, 96, false}, {3, 2, 97, true}, {4, 2, 97, false},
        {8, 2, 97, false}, {9, 2, 97, true}, {10, 3, 96, false},
    };
    const auto drawn = lines();
    ASSERT_EQ(drawn.size(), 9u);
    for (const LineCase& c : cases) {
        const auto& line = drawn[std::size_t(c.row - 2)];
        EXPECT_EQ(line.point, (UI::Point{c.from, c.row})) << c.row;
        EXPECT_EQ(line.to, (UI::Point{c.to, c.row})) << c.row;
        EXPECT_EQ(line.mode, c.antiAliased ? 1 : 0) << c.row;
        EXPECT_EQ(line.alpha, 255) << c.row;
    }
}

TEST_F(ProgressBarTest, TheColourRunsFromALighterTintDownToTheWindowColour) {
    bar->setColor(0xFF1EA2C9u);
    bar->setProgressVisible(true);
    bar->setProgress(0.5f);
    const auto drawn = lines();
    ASSERT_EQ(drawn.size(), 9u);
    // Each channel lies halfway to white: (30 + 255) / 2 gives 142.
    EXPECT_EQ(drawn.front().color, 0xFF8ED0E4u) << "(142, 208, 228)";
    // 8/9 of the way down: (42, 167, 204).
    EXPECT_EQ(drawn.back().color, 0xFF2AA7CCu);
    // Half of the 96 pixel run is 48, from 2 to 49, and the first row stops one pixel earlier.
    EXPECT_EQ(drawn.front().to.x, 48);
}

TEST_F(ProgressBarTest, ATooShortOrInvalidFractionDrawsNoBar) {
    bar->setProgressVisible(true);
    // 0.03 of the run is under 3 pixels.
    for (float progress : {0.0f, 0.03f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        bar->setProgress(progress);
        EXPECT_TRUE(lines().empty()) << progress;
    }
    bar->setProgress(5.0f);
    EXPECT_EQ(bar->progress(), 1.0f);
}

} // namespace
