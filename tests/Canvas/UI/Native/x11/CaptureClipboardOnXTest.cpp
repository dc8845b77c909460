/*
 * Checks a frame capture from painting to the X clipboard and out to a separate process. A window
 * paints pixels that encode their own position, the frame copies a capture rectangle to the
 * clipboard, and xclip writes what it receives to a file in a temporary folder. The fixture
 * installs the X11 clipboard backend before the test and removes it before the display fixture is
 * torn down.
 */
#include "XDisplayFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Window.h"
#include "kvbase/util/Clipboard.h"
#include "platform/ClipboardBackend.h"
#include "support/ChildProcess.h"
#include "support/PngSize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Each pixel 0xFF00XXYY with its frame position.
class PositionWindow : public UI::Window {
public:
    explicit PositionWindow(UI::Frame& frame)
        : UI::Window(frame, nullptr, "Position", 3) {}
    void draw(UI::DrawContext& dc) override {
        // x fills bits 16 to 23 and y bits 8 to 15, so column 10 of row 69 becomes 0xFF0A4500.
        // Each must stay below 256 to keep to its own byte, which the 200 by 100 window ensures.
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                dc.drawPixel(UI::Point{x, y}, 0xFF000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8,
                             255);
    }
};

// The capture of a frame on the X clipboard, read by xclip as another
// program would.
class CaptureClipboardOnX : public XTest::XDisplayFixture {
protected:
    void SetUp() override {
        XTest::XDisplayFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested for here.
        if (IsSkipped() || HasFatalFailure())
            return;
        Util::Clipboard::setBackend(Platform::makeX11Clipboard());
        char pattern[] = "/tmp/kv_capture_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        Util::Clipboard::setBackend(nullptr);
        // TearDown also runs when SetUp stopped early, and then the folder is still empty.
        if (!folder.empty())
            fs::remove_all(folder);
        XTest::XDisplayFixture::TearDown();
    }

    std::string xclip(const std::string& target) {
        ChildProcess child({"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", target}, folder / "out",
                           folder / "err");
        // This process owns the selection and must answer xclip's request, so the wait only polls
        // the child and keeps pumping; a blocking wait would leave xclip without its data.
        EXPECT_TRUE(pumpUntil([&] { return child.waitFor(std::chrono::milliseconds(0)).has_value(); }));
        std::ifstream file(folder / "out", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    fs::path folder;
};

TEST_F(CaptureClipboardOnX, TheCaptureReachesOtherProgramsAsBmpAndPng) {
    UI::MemoryDrawContext memory("Frame Memory DrawContext");
    UI::Frame frame(*canvas, UI::Point{}, "Capture Frame", UI::Rect(0, 199, 0, 99));
    frame.setPaintingEnabled(true);
    frame.attachHostWindow(0, &memory);
    auto window = std::make_unique<PositionWindow>(frame);
    window->setGeometry(0, 0, 200, 100);
    frame.design().setCaptureRect(UI::Rect(10, 109, 20, 69));
    frame.copyCaptureToClipboard();

    const std::string targets = xclip("TARGETS");
    EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;

    const std::string bmp = xclip("image/bmp");
    // A 14-byte file header, a 40-byte info header and 100 x 50 pixels of 4 bytes: the capture
    // rectangle's ends are inclusive, so 10 to 109 is 100 columns and 20 to 69 is 50 rows.
    ASSERT_EQ(bmp.size(), 14u + 40u + 20000u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    std::int32_t height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t first = 0;
    std::memcpy(&height, &bmp[14 + 8], 4);
    std::memcpy(&bitCount, &bmp[14 + 14], 2);
    std::memcpy(&first, &bmp[14 + 40], 4);
    // A positive height means the rows are stored bottom-up, which is why the first pixel belongs
    // to the lowest captured row.
    EXPECT_EQ(height, 50);
    EXPECT_EQ(bitCount, 32);
    EXPECT_EQ(first, 0xFF0A4500u) << "frame row 69 from column 10 comes first";

    EXPECT_EQ(TestSupport::pngSize(xclip("image/png")), std::make_pair(100u, 50u));

    window.reset();
}

} // namespace
