#include "CanvasFixture.h"

#include "Canvas/UI/HostWindow.h"

#include <gtest/gtest.h>

namespace {

using UI::Rect;

class HostWindowTest : public UITest::CanvasFixture {};

// A host window's rectangle has its place in screen pixels and its size in
// the frame's: on a 1600 x 1000 work area, a window of scale s is measured
// at s times its size.
TEST_F(HostWindowTest, AWindowIsFittedToTheWorkAreaAtItsSizeOnTheScreen) {
    platform->workArea = Rect(0, 1599, 0, 999);
    const struct Case {
        const char* what;
        float scale;
        Rect wanted;
        Rect fitted;
    } cases[] = {
        {"850 x 600 fits at scale 1", 1.0f, Rect(100, 949, 100, 699), Rect(100, 949, 100, 699)},
        {"850 x 600 is 1700 x 1200 at scale 2: shrunk to the area", 2.0f, Rect(100, 949, 100, 699),
         Rect(0, 799, 0, 499)},
        {"400 x 300 fits at scale 2 where it is", 2.0f, Rect(100, 499, 100, 399), Rect(100, 499, 100, 399)},
        {"moved left until its 800 screen pixels end with the area", 2.0f, Rect(1000, 1399, 100, 399),
         Rect(800, 1199, 100, 399)},
        {"at scale 1.5 the frame pixels that fit whole", 1.5f, Rect(0, 1099, 0, 99), Rect(0, 1065, 0, 99)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->scale = c.scale;
        EXPECT_EQ(host->fittedToWorkArea(c.wanted), c.fitted);
    }
}

} // namespace
