/*
 * Checks a window that covers itself with copies of one picture, and the background texture that
 * draws in the same way. The tests record the bitmaps drawn and compare their positions with those
 * worked out from window and tile size. Further tests cover a missing tile, an empty window, and a
 * gamma change, which reloads the tile unless the widget was made to keep it.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/BackgroundTexture.h"
#include "Canvas/UI/Tamsel/pictures/TiledImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace {

using FamilyTest::DrawRecorder;
using UI::Tamsel::TiledImage;

class TiledImageTest : public FamilyTest::FamilyFixture {
protected:
    // A set makes the comparison independent of drawing order; it also hides a tile drawn twice at
    // one place.
    static std::set<std::pair<int, int>> tilePositions(const DrawRecorder& recorder) {
        std::set<std::pair<int, int>> positions;
        for (const auto& op : recorder.of(DrawRecorder::Kind::Bitmap))
            positions.insert({op.point.x, op.point.y});
        return positions;
    }
};

TEST_F(TiledImageTest, RepeatsTheTileFromTheTopLeftCorner) {
    auto* tiled = new TiledImage(frame(), panel, "Tiles", images.add("Tile", 100, 50, 0xFF336699u), false);
    // The starting size is 100 x 100 and not that of the 100 x 50 tile.
    EXPECT_EQ(tiled->rect(), UI::Rect(0, 99, 0, 99));
    // Columns start at 0, 100 and 200 below 250, rows at 0, 50 and 100 below 120, which makes nine
    // tiles.
    tiled->setGeometry(0, 0, 250, 120);
    tiled->setAlphaProperty(128);
    DrawRecorder recorder;
    drawAlone(*tiled, recorder);
    const std::set<std::pair<int, int>> expected{{0, 0},     {0, 50},  {0, 100},  {100, 0},  {100, 50},
                                                 {100, 100}, {200, 0}, {200, 50}, {200, 100}};
    EXPECT_EQ(tilePositions(recorder), expected);
    for (const auto& op : recorder.of(DrawRecorder::Kind::Bitmap)) {
        // Tiles reaching past the right or bottom edge are still drawn whole, not cut to the part
        // that fits.
        EXPECT_EQ(op.rect, UI::Rect(0, 99, 0, 49));
        EXPECT_EQ(op.alpha, tiled->drawAlpha());
    }
}

struct EmptyCase {
    const char* what;
    bool missingTile;
    int width;
    int height;
};

// TEST_P needs a fixture that also supplies the parameter; the second base adds GetParam to the
// tiling fixture.
class TiledImageEmpty : public TiledImageTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(TiledImageEmpty, SkipsTheTilingAndStillDrawsTheChildren) {
    const EmptyCase& c = GetParam();
    const String path =
        c.missingTile ? String("png/NoSuchTile.png") : images.add("Tile", 10, 10, 0xFF00FF00u);
    auto* tiled = new TiledImage(frame(), panel, "Tiles", path, true);
    tiled->setGeometry(0, 0, c.width, c.height);
    make("Child", tiled, UI::Rect(0, 4, 0, 4));
    DrawRecorder recorder;
    tiled->draw(recorder);
    EXPECT_TRUE(recorder.of(DrawRecorder::Kind::Bitmap).empty());
    // A child of an empty window lies outside it and is clipped away.
    if (c.width > 0 && c.height > 0) {
        // Reached by the "no tile" case alone, where the window has an area and its child must
        // still be drawn.
        EXPECT_EQ(log.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TiledImageEmpty,
                         ::testing::Values(EmptyCase{"no tile", true, 50, 50},
                                           EmptyCase{"no width", false, 0, 50},
                                           EmptyCase{"no height", false, 50, 0}),
                         [](const auto& info) {
                             // Test names may not contain blanks, so "no tile" becomes "no_tile".
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(TiledImageTest, AGammaChangeReloadsTheTileAndRepaints) {
    publishGamma(0.0f);
    const String path = images.add("Tile", 4, 4, 0xFF808080u);
    // The last argument decides whether the tile ignores the gamma: false follows a change, true
    // keeps the tile as loaded.
    auto* following = new TiledImage(frame(), panel, "Following", path, false);
    auto* fixed = new TiledImage(frame(), panel, "Fixed", path, true);
    fixed->setGeometry(0, 0, 20, 20);
    following->setGeometry(100, 0, 20, 20);
    // Kept across the change so that the last check compares the object itself and not just its
    // pixels.
    const auto fixedTile = fixed->tile();
    ASSERT_TRUE(fixedTile);
    EXPECT_EQ(fixedTile->pixel(0, 0) & 0xFFFFFFu, 0x808080u);
    // Painting now uses up the repaints caused by making and placing the windows, so the one taken
    // below comes from the gamma change.
    frame().paint(false);

    gamma.setValue(100.0f);
    ASSERT_TRUE(following->tile());
    // The mask leaves out alpha; the grey rises from 128 to 169.
    EXPECT_EQ(following->tile()->pixel(0, 0) & 0xFFFFFFu, 0xA9A9A9u);
    EXPECT_TRUE(takeWholeRepaint(*following));
    EXPECT_EQ(fixed->tile(), fixedTile);
}

TEST_F(TiledImageTest, TheBackgroundTextureTilesTheDialogTextureAndIsNotSaved) {
    // Registered under the class's own path, because the constructor is given no picture.
    images.addNamed(UI::Tamsel::BackgroundTexture::kTexture, 615, 340, 0xFF202020u);
    auto* texture = new UI::Tamsel::BackgroundTexture(frame(), panel, "Background");
    texture->setGeometry(0, 0, 700, 400);
    DrawRecorder recorder(UI::Size{700, 400});
    drawAlone(*texture, recorder);
    // 700 x 400 exceeds the 615 x 340 tile in both directions, so two columns and two rows are
    // needed.
    const std::set<std::pair<int, int>> expected{{0, 0}, {0, 340}, {615, 0}, {615, 340}};
    EXPECT_EQ(tilePositions(recorder), expected);
    EXPECT_EQ(texture->layoutOrigin(), UI::Window::InternalPart);
}

} // namespace
