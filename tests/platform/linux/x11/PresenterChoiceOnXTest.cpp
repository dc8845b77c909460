#include "platform/linux/x11/GLLibrary.h"
#include "platform/linux/x11/PresenterChoice.h"
#include "support/OwnXServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/XDisplayRequired.h"

#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// The pixel a true-colour visual keeps for a colour: each channel at the
// nearest of its levels, and every bit of the depth that no channel holds
// (a 32-bit visual's alpha) set, so that the window is opaque.
unsigned long visualPixel(std::uint32_t colour, const Visual& visual, int depth) {
    unsigned long pixel = 0;
    const unsigned long masks[] = {visual.red_mask, visual.green_mask, visual.blue_mask};
    for (int c = 0; c < 3; ++c) {
        const int shift = std::countr_zero(masks[c]);
        const double top = static_cast<double>(masks[c] >> shift);
        const double level = static_cast<double>((colour >> (16 - 8 * c)) & 0xFF);
        pixel |= static_cast<unsigned long>(std::lround(level * top / 255.0)) << shift;
    }
    const unsigned long all = depth == 32 ? 0xFFFFFFFFul : (1ul << depth) - 1;
    return pixel | (all & ~(masks[0] | masks[1] | masks[2]));
}

// The colour the visual shows for that pixel, each channel scaled back to
// 8 bits.
std::uint32_t shownColour(unsigned long pixel, const Visual& visual) {
    std::uint32_t colour = 0xFF000000u;
    const unsigned long masks[] = {visual.red_mask, visual.green_mask, visual.blue_mask};
    for (int c = 0; c < 3; ++c) {
        const int shift = std::countr_zero(masks[c]);
        const double top = static_cast<double>(masks[c] >> shift);
        const double level = static_cast<double>((pixel & masks[c]) >> shift);
        colour |= static_cast<std::uint32_t>(std::lround(level * 255.0 / top)) << (16 - 8 * c);
    }
    return colour;
}

// The windows of a display with a connection of the test's own beside the
// window system's: the body runs on a thread of its own whose window system
// goes to the display.
struct OnDisplay {
    std::shared_ptr<Platform::WindowSystem> system;
    Display* peer = nullptr;

    // Whether the window shows the picture in the visual's own pixels, read
    // on the peer connection; the first reads may come before the map or
    // the put has reached the server.
    ::testing::AssertionResult shows(Platform::WindowId window, const std::vector<std::uint32_t>& picture) {
        // Asked on the window system's connection, whose errors are counted:
        // one on the peer's would end the process.
        if (!system->geometry(window))
            return ::testing::AssertionFailure() << "the window does not exist";
        XWindowAttributes attributes{};
        std::string last = "never viewable";
        for (int attempt = 0; attempt < 50; ++attempt) {
            system->flush();
            XGetWindowAttributes(peer, static_cast<::Window>(window), &attributes);
            if (attributes.map_state != IsViewable)
                continue;
            XImage* image =
                XGetImage(peer, static_cast<::Window>(window), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
            if (!image)
                continue;
            int wrong = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const unsigned long wanted =
                        visualPixel(picture[static_cast<std::size_t>(y) * kWidth + x], *attributes.visual,
                                    attributes.depth);
                    const unsigned long got = XGetPixel(image, x, y);
                    if (got != wanted && wrong++ == 0)
                        last = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                               std::to_string(got) + ", not " + std::to_string(wanted);
                }
            XDestroyImage(image);
            if (wrong == 0)
                return ::testing::AssertionSuccess();
            last += " (" + std::to_string(wrong) + " pixels wrong)";
        }
        return ::testing::AssertionFailure() << last;
    }
};

void onDisplay(const std::string& display, const std::function<void(OnDisplay&)>& body) {
    const ScopedEnvironment named("DISPLAY", display.c_str());
    std::thread thread([&] {
        OnDisplay here;
        here.system = Platform::WindowSystem::forCurrentThread();
        here.peer = XOpenDisplay(display.c_str());
        if (here.system && here.peer)
            body(here);
        else
            ADD_FAILURE() << "cannot open " << display;
        here.system.reset();
        if (here.peer)
            XCloseDisplay(here.peer);
    });
    thread.join();
}

// Servers of other depths and screens, each started for its case.
class VisualsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestSupport::runProgram({"Xvfb", "-help"}).status < 0) {
            if (std::getenv("KV_REQUIRE_X"))
                FAIL() << "KV_REQUIRE_X is set but Xvfb cannot be started";
            GTEST_SKIP() << "no Xvfb to start";
        }
        Platform::registerX11WindowSystem();
    }

    // A top-level window of the picture's size, shown.
    static Platform::WindowId shownWindow(OnDisplay& here, Platform::WindowId parent = 0) {
        Platform::WindowOptions options;
        options.parent = parent;
        options.width = kWidth;
        options.height = kHeight;
        options.title = "visuals";
        const Platform::WindowId window =
            here.system->createWindow(options, [](const Platform::WindowEvent&) {});
        if (window)
            here.system->showWindow(window, false);
        return window;
    }

    TestSupport::TempFolder folder{"kv-visuals"};
};

// At 16 and 30 bits (and in a 24-bit window, for the words passed as they
// are) the picture shows in the visual's own pixels, by the shared-memory
// copy and by the plain one, and reads back as the colours those pixels
// stand for.
TEST_F(VisualsOnX, APictureShowsInTheTrueColourOfEachDepth) {
    const std::vector<std::uint32_t> picture = testPicture();
    for (const int depth : {16, 24, 30}) {
        SCOPED_TRACE(depth);
        const TestSupport::OwnXServer server(folder.path(), std::nullopt,
                                             {"-screen", "0", "160x120x" + std::to_string(depth)});
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start at depth " << depth;
        onDisplay(server.display(), [&](OnDisplay& here) {
            const Platform::WindowId window = shownWindow(here);
            ASSERT_NE(window, 0u);
            for (const bool sharedMemory : {true, false}) {
                SCOPED_TRACE(sharedMemory ? "shared memory" : "plain");
                const auto surface = here.system->createImageSurface(window, sharedMemory);
                ASSERT_TRUE(surface);
                EXPECT_EQ(surface->usesSharedMemory(), sharedMemory);
                ASSERT_TRUE(
                    surface->put(picture.data(), kWidth, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0));
                EXPECT_TRUE(here.shows(window, picture));
            }
            const Visual* visual = DefaultVisual(here.peer, DefaultScreen(here.peer));
            std::vector<std::uint32_t> pixels;
            std::int32_t width = 0;
            std::int32_t height = 0;
            ASSERT_TRUE(here.system->readPixels(window, pixels, width, height));
            ASSERT_EQ(pixels.size(), picture.size());
            int wrong = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i)
                wrong += pixels[i] != shownColour(visualPixel(picture[i], *visual, depth), *visual);
            EXPECT_EQ(wrong, 0) << "pixels read back wrong";
            here.system->destroyWindow(window);
        });
    }
}

// A child is made in its parent's visual and on its parent's screen: a
// 32-bit ARGB parent with a colormap of its own (as compositing toolkits
// make them), a parent on the second screen of a server; a parent that is
// gone gives no window. The child shows the picture.
TEST_F(VisualsOnX, AChildTakesTheVisualAndScreenOfItsParent) {
    const TestSupport::OwnXServer server(folder.path(), std::nullopt,
                                         {"-screen", "0", "160x120x24", "-screen", "1", "160x120x16"});
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::vector<std::uint32_t> picture = testPicture();
    onDisplay(server.display(), [&](OnDisplay& here) {
        const struct {
            const char* name;
            int screen;
            int depth;
        } cases[] = {{"32-bit ARGB parent", 0, 32}, {"parent on the second screen", 1, 16}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            XVisualInfo wanted{};
            wanted.screen = c.screen;
            wanted.depth = c.depth;
            wanted.c_class = TrueColor;
            int count = 0;
            XVisualInfo* found = XGetVisualInfo(
                here.peer, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
            ASSERT_GT(count, 0) << "the server offers no such visual";
            Visual* visual = found[0].visual;
            XFree(found);
            XSetWindowAttributes attributes{};
            attributes.colormap =
                XCreateColormap(here.peer, RootWindow(here.peer, c.screen), visual, AllocNone);
            attributes.border_pixel = 0;
            const ::Window parent =
                XCreateWindow(here.peer, RootWindow(here.peer, c.screen), 0, 0, kWidth, kHeight, 0, c.depth,
                              InputOutput, visual, CWColormap | CWBorderPixel, &attributes);
            XMapWindow(here.peer, parent);
            XSync(here.peer, False);

            const Platform::WindowId child = shownWindow(here, parent);
            ASSERT_NE(child, 0u) << "no child was made";
            ASSERT_TRUE(here.system->geometry(child)) << "the child's id names no window";
            XWindowAttributes made{};
            ASSERT_TRUE(XGetWindowAttributes(here.peer, static_cast<::Window>(child), &made));
            EXPECT_EQ(made.depth, c.depth);
            EXPECT_EQ(made.visual, visual);
            EXPECT_EQ(XScreenNumberOfScreen(made.screen), c.screen);
            const auto surface = here.system->createImageSurface(child, true);
            ASSERT_TRUE(surface);
            ASSERT_TRUE(surface->put(picture.data(), kWidth, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0));
            EXPECT_TRUE(here.shows(child, picture));
            here.system->destroyWindow(child);
            XDestroyWindow(here.peer, parent);
            XFreeColormap(here.peer, attributes.colormap);
            XSync(here.peer, False);

            EXPECT_EQ(shownWindow(here, parent), 0u) << "a child of a parent that is gone";
        }
    });
}

// On an 8-bit PseudoColor screen the picture has no true colour to be drawn
// in: no window is made, top-level or child, and one line says why.
TEST_F(VisualsOnX, NoWindowIsMadeOnAVisualOfNoTrueColour) {
    const TestSupport::OwnXServer server(folder.path(), std::nullopt, {"-screen", "0", "160x120x8"});
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    onDisplay(server.display(), [&](OnDisplay& here) {
        const ::Window parent =
            XCreateSimpleWindow(here.peer, DefaultRootWindow(here.peer), 0, 0, kWidth, kHeight, 0, 0, 0);
        XSync(here.peer, False);
        ::testing::internal::CaptureStderr();
        const Platform::WindowId topLevel = shownWindow(here);
        const Platform::WindowId again = shownWindow(here);
        const Platform::WindowId child = shownWindow(here, parent);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(topLevel, 0u);
        EXPECT_EQ(again, 0u);
        EXPECT_EQ(child, 0u);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("no true colour"), std::string::npos) << said;
    });
}

} // namespace
