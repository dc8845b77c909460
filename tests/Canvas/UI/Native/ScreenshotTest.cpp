/*
 * Tests the way from a frame's memory draw context to a screenshot file: the capture of a scaled
 * rectangle, the writing of a bitmap as an opaque PNG, and the whole save command. For the
 * command, scripts answer the file chooser and the message boxes and record each request, while
 * the settings live in a temporary home. The pictures encode their coordinates in the colour
 * channels, so a shifted or wrongly cut capture shows up in the pixel values. Cancelled, refused
 * and failed saves are checked by the files, settings and messages they leave.
 */
#include "Canvas/UI/Native/dialogs/Screenshot.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "kvbase/util/ConfigFile.h"

#include "PngTestSupport.h"
#include "support/FifoInPlace.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using UI::Rect;
using UI::Size;

TEST(Screenshot, CaptureIsTheScaledRectangleFullyOpaque) {
    UI::MemoryDrawContext context("Frame Memory DrawContext");
    context.resize(Size{8, 6}, 2.0f);
    auto& surface = *context.bitmap();
    // Red holds the column, green the row, and blue a fixed 0x20. The alpha of 0x10 is there to
    // show that the capture replaces it.
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            surface.row(y)[x] = std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x10000020u;
    // Logical (2..9, 1..2) at 2.0 is device (4..19, 2..5), cut to the 16 x 12 surface.
    const auto picture = UI::captureDrawContextPicture(&context, 2.0f, Rect(2, 9, 1, 2));
    ASSERT_TRUE(picture);
    // Device columns 4 to 15 and rows 2 to 5 remain, which is 12 by 4. Pixel (0, 0) is then device
    // (4, 2) and pixel (11, 3) is device (15, 5).
    EXPECT_EQ(picture->size(), (Size{12, 4}));
    EXPECT_EQ(picture->scaleFactor(), 2.0f);
    EXPECT_FALSE(picture->hasAlpha());
    EXPECT_EQ(picture->pixel(0, 0), 0xFF040220u) << "alpha forced to 0xFF, colour kept";
    EXPECT_EQ(picture->pixel(11, 3), 0xFF0F0520u);

    // Logical column 20 is device column 40, beyond the 16 the surface has, so nothing is left to
    // capture.
    EXPECT_EQ(UI::captureDrawContextPicture(&context, 2.0f, Rect(20, 30, 0, 5)), nullptr);
    EXPECT_EQ(UI::captureDrawContextPicture(nullptr, 1.0f, Rect(0, 5, 0, 5)), nullptr);
    // This context was never resized, so it has no picture to take from.
    UI::MemoryDrawContext empty("empty");
    EXPECT_EQ(UI::captureDrawContextPicture(&empty, 1.0f, Rect(0, 5, 0, 5)), nullptr);
}

TEST(Screenshot, BitmapIsWrittenAsAnOpaquePng) {
    char pattern[] = "/tmp/kv_screenshot_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const auto bitmap = UI::DIBits::create(Size{3, 2}, 0x00102030u);
    // In a bitmap 3 wide, index 4 is column 1 of row 1. Both alphas, 0 and 0x80, would make a
    // see-through file if they were written.
    bitmap->pixels()[4] = 0x80FF8000u;
    // The flag selects between two writers, and both must give the same opaque pixels.
    for (bool optimise : {false, true}) {
        const fs::path path = folder / (optimise ? "small.png" : "plain.png");
        EXPECT_EQ(UI::writeBitmapAsPng(bitmap, path.c_str(), {}, nullptr, optimise), UI::PngWritten);
        const auto decoded = PngTest::read(path);
        ASSERT_TRUE(decoded);
        EXPECT_FALSE(decoded->transparency);
        // The decoded picture has four bytes per pixel, so pixel 4 starts at byte 16.
        const std::uint8_t* p = &decoded->rgba[4 * 4];
        EXPECT_EQ(p[0], 0xFF);
        EXPECT_EQ(p[1], 0x80);
        EXPECT_EQ(p[2], 0x00);
        EXPECT_EQ(p[3], 0xFF) << "alpha is not written";
        EXPECT_EQ(decoded->rgba[0], 0x10);
    }
    EXPECT_EQ(UI::writeBitmapAsPng(nullptr, (folder / "none.png").c_str(), {}, nullptr, false),
              UI::PngEncoderFailed);
    EXPECT_FALSE(fs::exists(folder / "none.png"));
    fs::remove_all(folder);
}

// saveScreenshot with the chooser and the boxes answered by scripts, over a
// frame whose memory draw context holds a known picture.
class SaveScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        folder = home.root() / "shots";
        fs::create_directories(folder);
        context.resize(Size{40, 30}, 1.0f);
        // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so neither channel spills into its
        // neighbour.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                context.bitmap()->row(y)[x] =
                    0x40000000u | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 8) << 8 | 0x33u;
        frame.attachHostWindow(7, &context);
        UI::Native::setFileDialogScript([this](const UI::Native::FileDialogRequest& request) {
            requests.push_back(request);
            UI::Native::FileDialogAnswer answer;
            // With nothing typed the answer keeps its default values, which the save command takes
            // as a cancel.
            if (typed) {
                answer.confirmed = true;
                // The folder is handed over with a slash at its end, and the tests expect it
                // stored in that form.
                answer.folder = String(folder.string() + "/");
                answer.names = {String(*typed)};
                answer.filterIndex = 0;
            }
            return std::optional<UI::Native::FileDialogAnswer>(answer);
        });
        UI::Native::setMessageBoxScript([this](const UI::Native::MessageBoxRequest& request) {
            boxes.push_back(request);
            // Every question gets the same answer from the overwrite flag, which starts as No.
            return std::optional<std::int32_t>(overwrite ? UI::Native::AnswerYes : UI::Native::AnswerNo);
        });
    }
    void TearDown() override {
        // Both scripts hold a pointer to this fixture, so they are removed before it goes away.
        UI::Native::setFileDialogScript({});
        UI::Native::setMessageBoxScript({});
    }
    String setting(const char* name) const {
        // A setting that was never stored reads as (none), so a test can tell it from one stored
        // as empty.
        return Util::ConfigFile("SOFTWARE/Quorlan").getString(name, String("(none)"));
    }

    // Declared first so that the temporary home exists before the canvas and the frame are built,
    // and is taken down only after they are gone.
    TempSettingsHome home;
    fs::path folder;
    UI::Canvas canvas{"Shots", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{}};
    UI::Frame frame{canvas, UI::Point{}, String("Shot Frame"), Rect(0, 39, 0, 29)};
    UI::MemoryDrawContext context{"Frame Memory DrawContext"};
    // The file name the user enters; without a value the chooser is cancelled.
    std::optional<std::string> typed;
    bool overwrite = false;
    std::vector<UI::Native::FileDialogRequest> requests;
    std::vector<UI::Native::MessageBoxRequest> boxes;
};

TEST_F(SaveScreenshot, TheChooserIsAskedForAPngAndTheNameGetsItsExtension) {
    struct Case {
        const char* typed;
        const char* saved;
    };
    // The extension is compared without regard to case, so A.PNG stays as it is. Another extension
    // is kept and .png is added behind it, giving x.jpg.png.
    for (const Case c : {Case{"shot", "shot.png"}, Case{"A.PNG", "A.PNG"}, Case{"x.jpg", "x.jpg.png"}}) {
        SCOPED_TRACE(c.typed);
        typed = c.typed;
        UI::saveScreenshot(frame);
        EXPECT_TRUE(fs::exists(folder / c.saved));
        EXPECT_EQ(setting("LastScreenShotFilename"), String(c.saved));
        EXPECT_EQ(setting("LastScreenShotFolder"), String(folder.string() + "/"));
    }
    ASSERT_FALSE(requests.empty());
    const UI::Native::FileDialogRequest& request = requests.back();
    EXPECT_EQ(request.kind, UI::Native::FileDialogKind::Save);
    EXPECT_EQ(request.title, String("Save Screenshot"));
    EXPECT_EQ(request.filters, (std::vector<UI::Native::FileFilter>{{"Screenshots (*.png)", "*.png"}}));
    EXPECT_EQ(request.filterIndex, 0);
    EXPECT_TRUE(request.defaultExtension.isEmpty());
    // The next chooser starts where the last screenshot went.
    EXPECT_EQ(request.initialFolder, String(folder.string() + "/"));
    // The last request belongs to x.jpg and was made before that file was saved, so it offers the
    // name stored by the save before it.
    EXPECT_EQ(request.initialName, String("A.PNG"));
    // None of the three names existed, so no overwrite question came up.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveScreenshot, ThePngIsTheOpaqueCaptureOfTheDesignRectangle) {
    typed = "part";
    // The rectangle gives left, right, top and bottom, with both ends included: columns 5 to 14
    // and rows 10 to 13 make 10 by 4 pixels.
    frame.design().setCaptureRect(Rect(5, 14, 10, 13));
    UI::saveScreenshot(frame);
    const auto decoded = PngTest::read(folder / "part.png");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->transparency);
    ASSERT_EQ(decoded->width, 10u);
    ASSERT_EQ(decoded->height, 4u);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) {
            const std::uint8_t* p = &decoded->rgba[(y * 10 + x) * 4];
            // Pixel (0, 0) of the file is frame pixel (5, 10), with red 30 and green 80; the last
            // one is (14, 13), with 84 and 104.
            ASSERT_EQ(p[0], (5 + x) * 6);
            ASSERT_EQ(p[1], (10 + y) * 8);
            ASSERT_EQ(p[2], 0x33);
            ASSERT_EQ(p[3], 0xFF);
        }

    // Nothing of the rectangle on the frame: no file.
    typed = "outside";
    // The frame is 40 by 30 pixels, so this rectangle misses it completely.
    frame.design().setCaptureRect(Rect(100, 120, 100, 120));
    UI::saveScreenshot(frame);
    EXPECT_FALSE(fs::exists(folder / "outside.png"));
}

TEST_F(SaveScreenshot, AnExistingFileIsOverwrittenOnlyAfterYes) {
    typed = "old.png";
    // The temporary stream closes at the end of the statement, so all 7 bytes are on disk before
    // the save starts.
    std::ofstream(folder / "old.png") << "keep me";
    UI::saveScreenshot(frame);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, String("Confirm Overwrite"));
    EXPECT_EQ(boxes[0].text,
              String("The file old.png already exists, are you sure you want to overwrite it?"));
    EXPECT_EQ(boxes[0].buttons, UI::Native::MessageButtons::YesNo);
    EXPECT_TRUE(boxes[0].secondIsDefault) << "No is the default";
    EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::Question);
    EXPECT_EQ(fs::file_size(folder / "old.png"), 7u) << "No leaves the file";
    EXPECT_EQ(setting("LastScreenShotFilename"), String("(none)")) << "and stores nothing";

    // The same save answered with Yes turns the 7 bytes of text into a readable PNG.
    overwrite = true;
    UI::saveScreenshot(frame);
    EXPECT_TRUE(PngTest::read(folder / "old.png"));
}

TEST_F(SaveScreenshot, CancelWritesNothingAndAFailedWriteIsReported) {
    typed.reset();
    UI::saveScreenshot(frame);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(boxes.empty());

    // The folder named missing does not exist, so the write fails. The file does not exist either,
    // so the error is the only box, and its path already has the extension added.
    typed = "missing/shot";
    UI::saveScreenshot(frame);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, String("Save Screenshot"));
    EXPECT_EQ(boxes[0].text, String("Can't save screenshot " + (folder / "missing" / "shot.png").string()));
    EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::Error);
}

// A FIFO picked as the screenshot (a reader at its other end or none) is
// refused at once, in both writers, and the failure is reported.
TEST_F(SaveScreenshot, AFifoIsNeverWrittenNorWaitedOn) {
    FifoInPlace fifo(folder / "pipe.png");
    FifoInPlace readFifo(folder / "read.png");
    // Opening the read end of a FIFO normally waits for a writer; O_NONBLOCK returns at once. Kept
    // open, it gives read.png a reader, so a writer's open would not be held up there, while
    // pipe.png has none.
    const int reader = ::open(readFifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Answering Yes takes the save past the overwrite question, so that the writer itself meets
    // the FIFO.
    overwrite = true;
    const auto bitmap = UI::DIBits::create(Size{3, 2}, 0xFF102030u);
    for (const FifoInPlace* target : {&fifo, &readFifo}) {
        SCOPED_TRACE(target->path());
        for (bool optimise : {false, true}) {
            // Starts as success, so a call that never sets it fails the check below.
            UI::PngWriteResult result = UI::PngWritten;
            EXPECT_TRUE(fifo.returnsWithoutWaiting([&] {
                result = UI::writeBitmapAsPng(bitmap, target->path().c_str(), {}, nullptr, optimise);
            }));
            EXPECT_EQ(result, UI::PngCannotOpenFile);
        }
        // Cleared for each target, because the two boxes counted below are the question and then
        // the error of a single save.
        boxes.clear();
        typed = target->path().filename().string();
        EXPECT_TRUE(fifo.returnsWithoutWaiting([this] { UI::saveScreenshot(frame); }));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].caption, String("Confirm Overwrite"));
        EXPECT_EQ(boxes[1].text, String("Can't save screenshot " + target->path().string()));
        EXPECT_EQ(boxes[1].icon, UI::Native::MessageIcon::Error);
    }
    char buffer[64];
    // An empty FIFO gives 0 or -1 here, while a single byte written into it would make the result
    // at least 1.
    EXPECT_LT(::read(reader, buffer, sizeof buffer), 1) << "nothing went into the FIFO";
    ::close(reader);
}

} // namespace
