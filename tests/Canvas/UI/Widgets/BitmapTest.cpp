/*
 * Checks a picture widget from loading to drawing and mouse signals. Tests write small one-colour
 * PNG files into a temporary archive folder, hand their names to a bitmap, and then look at its
 * size, its recorded drawing or one decoded pixel. Size and picture are separate state: some ways
 * of changing the picture also resize the widget, while others leave the size alone.
 */
#include "ArchiveImages.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Bitmap.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class BitmapTest : public WidgetTest::WidgetFixture {
protected:
    // Built after the base fixture, whose home folder it needs, and destroyed before it.
    WidgetTest::ArchiveImages images{home.root()};

    // One pixel can stand for the whole picture because the tests use one-colour images. The image
    // is not checked for null, so call this only with a picture loaded.
    static std::uint32_t firstPixel(const UI::Bitmap& bitmap) {
        return bitmap.image()->bitmapForScale(1.0f)->pixel(0, 0);
    }
};

TEST_F(BitmapTest, DrawsItsPictureCentredAndTinted) {
    const String status = images.add("Status", 31, 21, 0xFF808080u);
    auto* bitmap = new UI::Bitmap(frame(), nullptr, "Status Image", status, UI::Point{5, 6});
    // Rectangles include their last pixel: 5 + 31 - 1 = 35 and 6 + 21 - 1 = 26.
    EXPECT_EQ(bitmap->rect(), UI::Rect(5, 35, 6, 26)) << "sized to the picture";

    bitmap->setSize(100, 50);
    bitmap->setAlphaProperty(200);
    DrawRecorder dc;
    drawAlone(*bitmap, dc);
    ASSERT_EQ(dc.ops.size(), 1u);
    EXPECT_EQ(dc.ops[0].kind, Kind::Image);
    // Both halves are rounded down before subtracting: 100 / 2 - 31 / 2 = 50 - 15 = 35. Halving
    // the difference instead, (100 - 31) / 2, would give 34.
    EXPECT_EQ(dc.ops[0].point.x, 35) << "50 - 15";
    EXPECT_EQ(dc.ops[0].point.y, 15) << "25 - 10";
    EXPECT_EQ(dc.ops[0].alpha, 200);

    bitmap->setTintColor(0xFF10A0F0u);
    // A picture of mid grey 0x80 takes on exactly the tint colour, which makes the expected pixel
    // easy to state.
    EXPECT_EQ(firstPixel(*bitmap), 0xFF10A0F0u);
    bitmap->setTintColor({});
    EXPECT_EQ(firstPixel(*bitmap), 0xFF808080u) << "no colour: untinted again";
}

TEST_F(BitmapTest, OverlayTintsOnlyWhenItsColourChangesWhileEnabled) {
    auto* bitmap =
        new UI::Bitmap(frame(), nullptr, "Logo", images.add("Logo", 4, 4, 0xFF808080u), UI::Point{});
    UI::setOwnProperty<bool>(*bitmap, "Use Color Overlay", true);
    EXPECT_EQ(firstPixel(*bitmap), 0xFF808080u) << "the flag alone tints nothing";
    // The overlay value carries no alpha byte; 0xFF0000 shows up as the opaque pixel 0xFFFF0000.
    // Setting the colour is what applies the tint, so the flag has to be on beforehand.
    UI::setOwnProperty<unsigned int>(*bitmap, "Color Overlay", 0xFF0000u);
    EXPECT_EQ(firstPixel(*bitmap), 0xFFFF0000u);

    UI::setOwnProperty<bool>(*bitmap, "Use Color Overlay", false);
    UI::setOwnProperty<unsigned int>(*bitmap, "Color Overlay", 0x00FF00u);
    // Switching the flag off does not take the earlier red tint away either.
    EXPECT_EQ(firstPixel(*bitmap), 0xFFFF0000u) << "off: the colour is ignored";
}

TEST_F(BitmapTest, ThePropertyKeepsTheSizeSetImageFitsIt) {
    auto* bitmap =
        new UI::Bitmap(frame(), nullptr, "Picture", images.add("A", 20, 10, 0xFF000000u), UI::Point{});
    const String other = images.add("B", 8, 6, 0xFF000000u);
    // Changing the picture through the property leaves the 20 x 10 layout size, although the new
    // picture is 8 x 6.
    UI::setOwnProperty<String>(*bitmap, "Image", other);
    EXPECT_EQ(bitmap->image()->name(), other);
    EXPECT_EQ(bitmap->width(), 20);
    EXPECT_EQ(bitmap->height(), 10);

    bitmap->setImage(images.add("C", 7, 5, 0xFF000000u));
    EXPECT_EQ(bitmap->width(), 7);
    EXPECT_EQ(bitmap->height(), 5);
}

TEST_F(BitmapTest, AMissingPictureGivesAnEmptyWindowAndNoDrawing) {
    auto* bitmap = new UI::Bitmap(frame(), nullptr, "Missing", "png/NoSuchPicture.png", UI::Point{3, 4});
    EXPECT_EQ(bitmap->width(), 0);
    EXPECT_EQ(bitmap->height(), 0);
    // A picture that loads comes first, giving the widget a 5 x 5 size, so the zero width below
    // shows that a failed load resets it.
    bitmap->setImage(images.add("Present", 5, 5, 0xFF000000u));
    bitmap->setImage("png/StillMissing.png");
    EXPECT_EQ(bitmap->width(), 0);
    // With a real area to paint, the empty recording must come from the absent picture and not
    // from a zero size.
    bitmap->setSize(30, 30);
    DrawRecorder dc;
    drawAlone(*bitmap, dc);
    EXPECT_TRUE(dc.ops.empty());
    bitmap->setTintColor(0xFF112233u); // nothing to tint, nothing breaks

    auto* blank = new UI::Bitmap(frame(), nullptr, "Blank");
    drawAlone(*blank, dc);
    EXPECT_TRUE(dc.ops.empty());
}

TEST_F(BitmapTest, SignalsOnlyOnceEnabledAndPressedBeforeDoubleClicked) {
    auto* bitmap = new UI::Bitmap(frame(), nullptr, "Button Image", images.add("S", 10, 10, 0xFF000000u),
                                  UI::Point{20, 20});
    std::string events;
    bitmap->pressed.connect([&] { events += "p"; }, observer.trackableInternals());
    bitmap->doubleClicked.connect([&] { events += "d"; }, observer.trackableInternals());
    bitmap->rightPressed.connect([&] { events += "r"; }, observer.trackableInternals());

    EXPECT_FALSE(press(*bitmap));
    mouse(UITest::kRightDown, centre(*bitmap));
    EXPECT_EQ(events, "");

    bitmap->setEnabled(true);
    EXPECT_TRUE(press(*bitmap));
    release(*bitmap);
    EXPECT_TRUE(bitmap->leftDoubleClick(UI::Point{1, 1}, 0));
    EXPECT_TRUE(mouse(UITest::kRightDown, centre(*bitmap)));
    // The first press gives "p", the direct double click gives "pd", and the right press gives
    // "r".
    EXPECT_EQ(events, "ppdr");
}

} // namespace
