/*
 * Checks copying a frame's capture rectangle to the clipboard as a 32-bit bitmap. The fixture
 * swaps in an in-process clipboard and a memory draw context, and a window paints a pattern whose
 * colours tell each pixel's place, so the copied bytes show which part of the frame was taken and
 * in what row order. The lowest colour byte also shows whether design overlays were off during the
 * capture.
 */
#include "Canvas/UI/CanvasFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Clipboard.h"
#include "platform/BitmapInfoHeader.h"
#include "platform/InProcessClipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Platform::BitmapInfoHeader;

// Paints each pixel 0xFF00XXYY with its frame position (x, y); blue is 1
// while design overlays may show, 0 while the frame has design mode off.
class PatternWindow : public UI::Window {
public:
    explicit PatternWindow(UI::Frame& frame)
        : UI::Window(frame, nullptr, "Pattern", 3) {}
    // The pixel at (10, 69) becomes 0xFF0A4500 with overlays off and 0xFF0A4501 with them on.
    // Positions must stay below 256 to fit their byte, which the 200x100 window keeps to.
    void draw(UI::DrawContext& dc) override {
        const std::uint32_t overlay = frame().isDesignExcluded() ? 0 : 1;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                dc.drawPixel(UI::Point{x, y},
                             0xFF000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | overlay, 255);
    }
};

class FrameCaptureClipboardTest : public UITest::CanvasFixture {
protected:
    FrameCaptureClipboardTest() {
        // The backend is set for the whole program, not for one frame, so the destructor has to
        // take it out again.
        Util::Clipboard::setBackend(clipboard);
        frame().setPaintingEnabled(true);
        frame().attachHostWindow(host->nativeWindow(), &memory);
        window = std::make_unique<PatternWindow>(frame());
        window->setGeometry(0, 0, 200, 100);
    }
    ~FrameCaptureClipboardTest() override {
        window.reset();
        // The host's own context goes back before the memory member is destroyed, so the frame is
        // not left pointing at it.
        frame().attachHostWindow(host->nativeWindow(), &host->drawContext);
        Util::Clipboard::setBackend(nullptr);
    }

    std::vector<std::uint8_t> clipboardBitmap() {
        std::vector<std::uint8_t> bytes;
        clipboard->getData(0, 8, SIZE_MAX, bytes);
        return bytes;
    }
    static std::uint32_t pixelAt(const std::vector<std::uint8_t>& dib, int x, int row, int width) {
        std::uint32_t pixel = 0;
        // The pixels follow the 40-byte header, and 32-bit rows need no padding. Rows count as
        // stored, from the bottom of the picture: x 99 in row 49 of width 100 starts at byte
        // 20036, the last pixel of 20040 bytes.
        std::memcpy(&pixel, &dib[40 + (std::size_t(row) * std::size_t(width) + std::size_t(x)) * 4], 4);
        return pixel;
    }

    std::shared_ptr<Platform::InProcessClipboard> clipboard =
        std::make_shared<Platform::InProcessClipboard>();
    UI::MemoryDrawContext memory{"Frame Memory DrawContext"};
    std::unique_ptr<PatternWindow> window;
};

TEST_F(FrameCaptureClipboardTest, TheCaptureIsABottomUpDibOfTheRectangle) {
    // Edges are inclusive: columns 10 to 109 and rows 20 to 69 make 100x50 pixels of 4 bytes, the
    // 20000 checked below.
    frame().design().setCaptureRect(UI::Rect(10, 109, 20, 69));
    frame().copyCaptureToClipboard();
    const auto dib = clipboardBitmap();
    ASSERT_EQ(dib.size(), 40u + 20000u);
    BitmapInfoHeader header;
    ASSERT_TRUE(BitmapInfoHeader::read(dib, header));
    EXPECT_EQ(header.size, 40u);
    EXPECT_EQ(header.width, 100);
    EXPECT_EQ(header.height, 50) << "positive: bottom-up";
    EXPECT_EQ(header.planes, 1);
    EXPECT_EQ(header.bitCount, 32);
    EXPECT_EQ(header.compression, 0u);
    EXPECT_EQ(header.sizeImage, 20000u);
    EXPECT_EQ(header.xPelsPerMeter, 72);
    EXPECT_EQ(header.yPelsPerMeter, 72);
    EXPECT_EQ(header.clrUsed, 0u);
    EXPECT_EQ(pixelAt(dib, 0, 0, 100), 0xFF0A4500u) << "first stored row: frame row 69 from column 10";
    EXPECT_EQ(pixelAt(dib, 99, 49, 100), 0xFF6D1400u) << "last: row 20 to column 109";
    EXPECT_FALSE(clipboard->hasFormat(Platform::ClipboardBackend::textFormat)) << "only the bitmap";
}

TEST_F(FrameCaptureClipboardTest, OverlaysAreOffForTheCaptureAndBackAfterIt) {
    frame().design().setCaptureRect(UI::Rect(0, 0, 0, 0));
    frame().copyCaptureToClipboard();
    const auto dib = clipboardBitmap();
    ASSERT_EQ(dib.size(), 44u) << "one pixel";
    EXPECT_EQ(pixelAt(dib, 0, 0, 1), 0xFF000000u);
    EXPECT_FALSE(frame().isDesignExcluded());
    // Position (3, 4) lies outside the one-pixel capture; its lowest byte of 1 says that the
    // frame's picture holds the overlays again.
    EXPECT_EQ(memory.snapshot()->pixel(3, 4), 0xFF030401u) << "the screen shows the overlays again";

    frame().setDesignExcluded(true);
    frame().copyCaptureToClipboard();
    EXPECT_TRUE(frame().isDesignExcluded()) << "a frame excluded before stays so";
}

TEST_F(FrameCaptureClipboardTest, NothingForAnEmptyOrOffPictureRectangleOrWithoutPixels) {
    const std::vector<std::uint8_t> before{1, 2, 3};
    for (const UI::Rect& rect : {UI::Rect(5, 4, 0, 9), UI::Rect(0, 9, 5, 4), UI::Rect(300, 310, 0, 9)}) {
        // Known bytes go in first, so a capture that leaves the clipboard alone can be told from
        // one that empties it.
        clipboard->replaceContents(0, {{8, before}});
        frame().design().setCaptureRect(rect);
        frame().copyCaptureToClipboard();
        EXPECT_EQ(clipboardBitmap(), before) << rect.toString().toStdString();
    }
    // Reaching past the picture: the part on it.
    frame().design().setCaptureRect(UI::Rect(190, 250, 90, 120));
    frame().copyCaptureToClipboard();
    BitmapInfoHeader header;
    ASSERT_TRUE(BitmapInfoHeader::read(clipboardBitmap(), header));
    // Only columns 190 to 199 and rows 90 to 99 lie on the 200x100 picture.
    EXPECT_EQ(header.width, 10);
    EXPECT_EQ(header.height, 10);

    clipboard->replaceContents(0, {{8, before}});
    frame().attachHostWindow(host->nativeWindow(), &host->drawContext);
    frame().design().setCaptureRect({});
    frame().copyCaptureToClipboard();
    EXPECT_EQ(clipboardBitmap(), before) << "a draw context without pixels";
}

} // namespace
