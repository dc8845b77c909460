#include "platform/linux/x11/GLLibrary.h"
#include "platform/linux/x11/PresenterChoice.h"
#include "support/ScopedEnvironment.h"
#include "support/XDisplayRequired.h"

#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 40;

// A picture whose every row and column differ, so that a shift, a flip or a
// swapped channel shows.
std::vector<std::uint32_t> testPicture() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            pixels[static_cast<std::size_t>(y) * kWidth + x] =
                0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 |
                static_cast<std::uint32_t>(y * 6) << 8 | static_cast<std::uint32_t>((x * 7 + y * 3) & 0xFF);
    return pixels;
}

// The test display (Xvfb on this machine, MIT-SHM on) through its own
// connection, and one mapped window on it.
class PresenterChoiceOnX : public ::testing::Test {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        Platform::registerX11WindowSystem();
        system = Platform::WindowSystem::forCurrentThread();
        ASSERT_TRUE(system);
        Platform::WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.title = "presenter choice";
        window = system->createWindow(options, [](const Platform::WindowEvent&) {});
        ASSERT_NE(window, 0u);
        system->showWindow(window, false);
        system->flush();
    }
    void TearDown() override {
        if (system && window)
            system->destroyWindow(window);
        if (display)
            XCloseDisplay(display);
    }

    // Whether the window shows the picture, read back from the server; the
    // first reads may come before the map has finished, so it is read a few
    // times (each read is a round trip the server answers in order).
    bool windowShows(const std::vector<std::uint32_t>& expected) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            system->flush();
            std::vector<std::uint32_t> pixels;
            std::int32_t width = 0;
            std::int32_t height = 0;
            if (system->readPixels(window, pixels, width, height) && width == kWidth && height == kHeight &&
                pixels == expected)
                return true;
        }
        return false;
    }

    Display* display = nullptr;
    std::shared_ptr<Platform::WindowSystem> system;
    Platform::WindowId window = 0;
};

TEST_F(PresenterChoiceOnX, ALocalDisplayWithSharedMemoryIsPresentedWithoutLoadingGL) {
    ASSERT_TRUE(XShmQueryExtension(display)) << "the test display should offer MIT-SHM";
    const ScopedEnvironment noForcing("KV_PRESENT_WITH_GL", nullptr);
    const bool glLoadedBefore = Platform::X11::GLLibrary::isLoaded();
    EXPECT_TRUE(Platform::X11::isLocalConnection(display));
    EXPECT_EQ(Platform::X11::choosePresenter(display), Platform::X11::Presenter::SharedMemoryImage);
    EXPECT_EQ(system->createGLSurface(window), nullptr);
    if (!glLoadedBefore) {
        EXPECT_FALSE(Platform::X11::GLLibrary::isLoaded());
    }

    const auto surface = system->createImageSurface(window, true);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->usesSharedMemory());
    const std::vector<std::uint32_t> picture = testPicture();
    ASSERT_TRUE(surface->put(picture.data(), kWidth, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0));
    EXPECT_TRUE(windowShows(picture));
}

// The GLX side is shown pixel for pixel by the host window's presentation
// test, which asks for it with this switch; this program loads no GL driver.
TEST_F(PresenterChoiceOnX, TheEnvironmentSwitchAsksForGLX) {
    const std::vector<std::pair<const char*, Platform::X11::Presenter>> cases = {
        {"1", Platform::X11::Presenter::GLX},
        {"yes", Platform::X11::Presenter::GLX},
        {"0", Platform::X11::Presenter::SharedMemoryImage},
        {"", Platform::X11::Presenter::SharedMemoryImage},
        {nullptr, Platform::X11::Presenter::SharedMemoryImage},
    };
    for (const auto& [value, expected] : cases) {
        const ScopedEnvironment forcing("KV_PRESENT_WITH_GL", value);
        EXPECT_EQ(Platform::X11::choosePresenter(display), expected)
            << "KV_PRESENT_WITH_GL=" << (value ? value : "(unset)");
    }
}

TEST(PresenterChoice, NoDisplayIsNoLocalConnection) {
    EXPECT_FALSE(Platform::X11::isLocalConnection(nullptr));
}

} // namespace
