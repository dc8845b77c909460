/*
 * Paints the root window in solid colours with xsetroot and reads single pixels back through
 * captureScreenPixel, which must give them as 0xAARRGGBB with full alpha and give opaque black off
 * the screen.
 */
#include "XDisplayFixture.h"

#include "Canvas/UI/Native/pixels/ScreenPixel.h"

#include <gtest/gtest.h>

namespace {

class ScreenPixelOnX : public XTest::XDisplayFixture {
protected:
    // The root window keeps its colour after the test, so the default is put back.
    void TearDown() override {
        run("xsetroot -def");
        XTest::XDisplayFixture::TearDown();
    }
};

TEST_F(ScreenPixelOnX, APixelIsReadOpaqueAndOffTheScreenIsBlack) {
    ASSERT_TRUE(run("xsetroot -solid '#FF0000'"));
    EXPECT_TRUE(pumpUntil(
        [] {
            return UI::Native::captureScreenPixel(UI::Point{3, 4}) == 0xFFFF0000u;
        },
        30))
        << std::hex << UI::Native::captureScreenPixel(UI::Point{3, 4});
    ASSERT_TRUE(run("xsetroot -solid '#102030'"));
    EXPECT_TRUE(pumpUntil(
        [] {
            return UI::Native::captureScreenPixel(UI::Point{10, 10}) == 0xFF102030u;
        },
        30));

    const auto screen = system->screenSize();
    // Valid columns run from 0 to width - 1, so x = width is the first one outside.
    for (const UI::Point point : {UI::Point{-1, 0}, UI::Point{0, -1}, UI::Point{screen.width, 0}})
        EXPECT_EQ(UI::Native::captureScreenPixel(point), 0xFF000000u) << point.x << "," << point.y;
}

} // namespace
