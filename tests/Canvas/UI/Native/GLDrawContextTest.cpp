/*
 * Checks how a drawing context shows its picture through OpenGL, when it falls back to copying
 * images, and how that copy is clipped. A fake GL surface logs each call as a line of text and a
 * fake blitter keeps the rectangles it is handed, so a test sees which way a picture went. The
 * frame() helper resizes, paints and presents in that order; a failed texture or draw hands the
 * picture to the blitter.
 */
#include "Canvas/UI/Native/drawing/GLDrawContext.h"
#include "Canvas/UI/Native/drawing/ImageBlitter.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the presentation asked of OpenGL; each step can be made to
// fail.
struct GLLog {
    std::vector<std::string> calls;
    bool failTexture = false;
    bool failDraw = false;
};

class FakeGLSurface : public Platform::GLSurface {
public:
    explicit FakeGLSurface(GLLog& log)
        : m_log(log) {}
    bool prepareTexture(std::int32_t width, std::int32_t height) override {
        m_log.calls.push_back("texture " + std::to_string(width) + "x" + std::to_string(height));
        return !m_log.failTexture;
    }
    bool uploadRect(const std::uint32_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height) override {
        // The pointer is to the whole picture with stride pixels a row, so y * stride + x is the
        // rectangle's first pixel; logging its value shows that painted content was handed over.
        m_log.calls.push_back("upload " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
                              "x" + std::to_string(height) + " first " + std::to_string(pixels[y * stride + x]));
        return true;
    }
    bool drawAndSwap() override {
        m_log.calls.push_back("draw");
        return !m_log.failDraw;
    }

private:
    GLLog& m_log;
};

class RectBlitter : public UI::Native::SurfaceBlitter {
public:
    UI::Native::DeviceHandle acquireDevice(UI::Native::WindowHandle) override { return 1; }
    void releaseDevice(UI::Native::WindowHandle, UI::Native::DeviceHandle) override {}
    void blit(UI::Native::DeviceHandle, UI::Native::WindowHandle, const UI::Native::DIBSection&, const UI::Rect& source,
              UI::Point, const UI::Rect&) override {
        blits.push_back(source);
    }
    std::vector<UI::Rect> blits;
};

class GLDrawContextTest : public ::testing::Test {
protected:
    // Declared before the context, whose GL surface keeps a reference to it, so the log outlives
    // that surface.
    GLLog log;
    std::shared_ptr<RectBlitter> blitter = std::make_shared<RectBlitter>();
    UI::GLDrawContext context{String("Test Memory DrawContext"), std::make_unique<FakeGLSurface>(log), blitter};

    void frame(UI::Size size, const std::vector<UI::Rect>& rects) {
        context.resize(size, 1.0f);
        context.drawRect(UI::Rect(0, size.width - 1, 0, size.height - 1), UI::DrawContext::DrawMode::Fill, 0xFF102030u,
                         255);
        context.present(rects, 7, 0);
    }
};

TEST_F(GLDrawContextTest, ANewSurfaceIsUploadedWholeThenOnlyThePresentedRectanglesCutToThePicture) {
    frame(UI::Size{470, 223}, {UI::Rect(10, 19, 10, 19)});
    // A new texture holds nothing yet, so the whole picture goes up although only a 10x10
    // rectangle is presented. 4279246896 is the fill colour 0xFF102030 in decimal.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"texture 470x223", "upload 0,0 470x223 first 4279246896", "draw"}));
    log.calls.clear();
    // The paint area reaching one pixel past the picture uploads only what
    // is on it; a rectangle wholly outside uploads nothing; one quad is drawn.
    frame(UI::Size{470, 223}, {UI::Rect(460, 470, 200, 223), UI::Rect(500, 600, 0, 10)});
    // There is no texture line, since the size is unchanged. Columns 460 to 470 are cut to 469 and
    // rows 200 to 223 to 222, leaving 10x23.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"upload 460,200 10x23 first 4279246896", "draw"}));
    log.calls.clear();
    frame(UI::Size{100, 50}, {UI::Rect(0, 9, 0, 9)});
    EXPECT_EQ(log.calls.front(), "texture 100x50") << "a new size makes a new texture";
    EXPECT_TRUE(blitter->blits.empty());
    EXPECT_TRUE(context.usable());
}

TEST_F(GLDrawContextTest, ATextureThatCannotBeMadeSwitchesToTheImageCopyForGood) {
    log.failTexture = true;
    frame(UI::Size{40, 30}, {UI::Rect(0, 39, 0, 29)});
    EXPECT_FALSE(context.usable());
    EXPECT_EQ(blitter->blits, std::vector<UI::Rect>{UI::Rect(0, 39, 0, 29)});
    // Making a texture would succeed from here on, so an empty log shows that the first failure is
    // remembered.
    log.failTexture = false;
    log.calls.clear();
    frame(UI::Size{40, 30}, {UI::Rect(0, 9, 0, 9)});
    EXPECT_TRUE(log.calls.empty()) << "OpenGL is not tried again";
    EXPECT_EQ(blitter->blits.back(), UI::Rect(0, 9, 0, 9));
}

TEST_F(GLDrawContextTest, AFailedDrawShowsThePictureThroughTheImageCopy) {
    log.failDraw = true;
    frame(UI::Size{40, 30}, {UI::Rect(0, 9, 0, 9)});
    EXPECT_FALSE(context.usable());
    // The whole 40x30 picture is copied, not just the presented 10x10 rectangle, because the
    // failed draw showed none of it.
    EXPECT_EQ(blitter->blits, std::vector<UI::Rect>{UI::Rect(0, 39, 0, 29)});
}

TEST(GLDrawContextWithoutGL, PresentsThroughTheImageCopy) {
    auto blitter = std::make_shared<RectBlitter>();
    // A null GL surface means the image copy from the start; the rectangle is still cut, from
    // column 30 to 19, the last of 20 columns.
    UI::GLDrawContext context(String("Plain"), nullptr, blitter);
    context.resize(UI::Size{20, 10}, 1.0f);
    context.present({UI::Rect(5, 30, 0, 3)}, 7, 0);
    EXPECT_EQ(blitter->blits, std::vector<UI::Rect>{UI::Rect(5, 19, 0, 3)});
}

// The image copy cuts every rectangle to the window's current size too.
class RecordingImageSurface : public Platform::ImageSurface {
public:
    struct Put {
        int srcX, srcY, width, height, dstX, dstY;
        bool operator==(const Put&) const = default;
    };
    bool put(const std::uint32_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t srcX, std::int32_t srcY,
             std::int32_t width, std::int32_t height, std::int32_t dstX, std::int32_t dstY) override {
        puts->push_back(Put{srcX, srcY, width, height, dstX, dstY});
        return true;
    }
    bool usesSharedMemory() const override { return false; }
    // Shared, so the test can still read the record after the surface has moved into the blitter.
    std::shared_ptr<std::vector<Put>> puts = std::make_shared<std::vector<Put>>();
};

TEST(ImageBlitter, CutsToTheSurfaceAndTheWindow) {
    auto surface = std::make_unique<RecordingImageSurface>();
    const auto puts = surface->puts;
    UI::Size window{100, 40};
    UI::Native::ImageBlitter blitter(std::move(surface), [&window] { return window; });
    UI::Native::DIBSection section;
    section.create(UI::Size{200, 50}, 1.0f);
    blitter.blit(0, 7, section, UI::Rect(90, 120, 30, 49), UI::Point{90, 30}, UI::Rect());
    blitter.blit(0, 7, section, UI::Rect(150, 160, 0, 5), UI::Point{150, 0}, UI::Rect());
    // Presented with an offset: the window position moves, the source with it.
    blitter.blit(0, 7, section, UI::Rect(0, 19, 0, 9), UI::Point{-5, -2}, UI::Rect());
    using Put = RecordingImageSurface::Put;
    // The 100x40 window cuts the first rectangle from 31x20 to 10x10. The second starts at column
    // 150, right of the window, and makes no put. The third lands at (-5, -2): its first 5 columns
    // and 2 rows are off the window, so 15x8 pixels from source (5, 2) go to (0, 0).
    EXPECT_EQ(*puts, (std::vector<Put>{{90, 30, 10, 10, 90, 30}, {5, 2, 15, 8, 0, 0}}));
}

} // namespace
