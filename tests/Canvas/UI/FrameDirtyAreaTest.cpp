#include "CanvasFixture.h"

#include "Canvas/UI/Frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAre;

namespace {

// A frame far larger than any screen: its halves hold 5,000,000,000 pixels
// each, more than an int counts, so the merge decision must weigh the areas
// in 64 bits.
class FrameDirtyAreaTest : public UITest::CanvasFixture {
protected:
    static constexpr int kSide = 100000;
};

TEST_F(FrameDirtyAreaTest, TwoHalvesOfAHugeFrameMergeIntoOneRectangle) {
    struct Case {
        const char* name;
        UI::Rect first;
        UI::Rect second;
    };
    const Case cases[] = {
        {"left and right", UI::Rect(0, kSide / 2 - 1, 0, kSide - 1),
         UI::Rect(kSide / 2, kSide - 1, 0, kSide - 1)},
        {"top and bottom", UI::Rect(0, kSide - 1, 0, kSide / 2 - 1),
         UI::Rect(0, kSide - 1, kSide / 2, kSide - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UITest::FakeHostWindow huge(*canvas, "Huge", UI::Rect(0, kSide - 1, 0, kSide - 1));
        UI::Frame& frame = *huge.frame();
        // A new frame is dirty as a whole: painted once, it is clean.
        huge.open();
        frame.setPaintingEnabled(true);
        huge.deliverUpdate();
        ASSERT_TRUE(frame.dirtyRects().empty());
        frame.invalidate(c.first, false);
        frame.invalidate(c.second, false);
        EXPECT_THAT(frame.dirtyRects(), ElementsAre(UI::Rect(0, kSide - 1, 0, kSide - 1)));
    }
}

} // namespace
