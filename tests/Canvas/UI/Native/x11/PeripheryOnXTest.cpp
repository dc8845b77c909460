#include "XDisplayFixture.h"

#include "support/XWindows.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/Screenshot.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using UI::Native::NativeHostWindow;

// Windows of ours answered by keys from another thread: each step waits
// until a window with its title holds the keyboard focus (before that, a
// key would go to the window that had it) and xdotool finds it by that
// title, then runs its xdotool command with $id set to that window. A key
// that closes the window loses its release (the window is gone): Return and
// Escape are released again, or the next window would take their next press
// for a repeat.
//
// The windows run modal loops on this thread, which end only when a window
// is answered or gone: a window that the keys did not end within the bound
// is destroyed, as the system would, and the test fails rather than hangs.
class PeripheryOnX : public XTest::XDisplayFixture {
protected:
    void TearDown() override {
        finishTyping();
        if (watch)
            loop->removeTimer(watch);
        XTest::XDisplayFixture::TearDown();
    }

    std::unique_ptr<NativeHostWindow> open(const UI::Rect& rect) {
        auto window = std::make_unique<NativeHostWindow>(*canvas, String("Owner"), nullptr, settings, system);
        bool mapped = false;
        const Trackable lifetime;
        window->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        window->create(0, 0, String("Owner"), rect, false, true, {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
        EXPECT_NE(window->nativeWindow(), 0u);
        EXPECT_TRUE(pumpUntil([&mapped] { return mapped; }));
        return window;
    }

    // Steps of (window title, command); the output of every command, with
    // the window's xwininfo before it, lands in `typed`. A step whose window
    // xdotool does not find yet is tried again.
    void answer(std::vector<std::pair<std::string, std::string>> newSteps) {
        finishTyping();
        if (watch)
            loop->removeTimer(watch);
        steps = std::move(newSteps);
        next = 0;
        typed.clear();
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::kWindowBound;
        watch = loop->addTimer(10, [this, deadline] {
            if (std::chrono::steady_clock::now() > deadline) {
                endOverdueWindows();
                return;
            }
            if (busy || next >= steps.size())
                return;
            const Platform::WindowId focused = system->focusedWindow();
            const std::pair<std::string, std::string> step = steps[next];
            for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
                if (window->nativeWindow() != focused || window->title().toStdString() != step.first)
                    continue;
                finishTyping();
                busy = true;
                typist = std::thread([this, step, id = idText(focused)] {
                    // Stopped at the tools' bound, so that the join in
                    // finishTyping cannot hang on a tool that never ends.
                    const std::string out =
                        TestSupport::runProgram(
                            {"/bin/sh", "-c",
                             "id=" + id + " && xdotool search --onlyvisible --name '^" + step.first +
                                 "$' | grep -qx $id && xwininfo -id $id && echo found && { " + step.second +
                                 " 2>/dev/null; xdotool keyup Return Escape; }"})
                            .output;
                    typed += out;
                    if (out.find("found\n") != std::string::npos)
                        ++next;
                    busy = false;
                });
                return;
            }
        });
    }
    // Destroys the windows of the steps that are still open.
    void endOverdueWindows() {
        std::vector<NativeHostWindow*> overdue;
        for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
            for (const auto& step : steps) {
                if (window->nativeWindow() && window->title().toStdString() == step.first) {
                    overdue.push_back(window);
                    break;
                }
            }
        }
        for (NativeHostWindow* window : overdue) {
            unanswered += "\"" + window->title().toStdString() + "\" was still open after " +
                          std::to_string(TestSupport::kWindowBound.count()) + " s; ";
            window->destroyNativeWindow();
        }
    }
    void finishTyping() {
        if (typist.joinable())
            typist.join();
        if (!unanswered.empty()) {
            ADD_FAILURE() << unanswered << "the keys typed: " << typed;
            unanswered.clear();
        }
    }
    bool allAnswered() const { return next == steps.size(); }

    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
    std::vector<std::pair<std::string, std::string>> steps;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> busy{false};
    Platform::RunLoop::TimerId watch = 0;
    std::thread typist;
    std::string typed;
    std::string unanswered;
};

struct Named {
    Trackable lifetime;
    std::vector<std::string> fired;
    void watch(const std::shared_ptr<Signal<>>& signal, const std::string& name) {
        signal->connect([this, name] { fired.push_back(name); }, lifetime.trackableInternals());
    }
};

TEST_F(PeripheryOnX, ThePopupMenuIsChosenWithArrowKeysAndReturn) {
    auto owner = open(UI::Rect(50, 349, 50, 249));
    auto menu = std::make_shared<UI::Native::NativePopupMenu>();
    auto sub = std::make_shared<UI::Native::NativePopupMenu>();
    Named named;
    const auto item = [&named](UI::Native::PopupMenu& into, const char* text,
                               std::shared_ptr<UI::Native::PopupMenu> submenu = nullptr) {
        named.watch(into.addItem(false, String(text), false, 0, 0, std::move(submenu), {}, {}, nullptr),
                    text);
    };
    item(*menu, "A");
    menu->addItem(true, String(""), false, 0, 0, nullptr, {}, {}, nullptr);
    item(*menu, "B");
    item(*sub, "C");
    item(*sub, "D");
    item(*menu, "S", sub);
    item(*menu, "E");
    menu->setItemEnabled(0, false);

    struct Case {
        const char* keys;
        std::int32_t answer;
        const char* fired;
    };
    const Case cases[] = {
        // A is grey: the first Down lands on B.
        {"Down Return", 2, "B"}, {"Down Down Right Down Return", 5, "D"},
        {"Up Return", 6, "E"},   {"Down Down Right Escape Up Return", 2, "B"},
        {"Escape", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        named.fired.clear();
        // Keys sent to no window in particular: they reach the menu only
        // through its keyboard grab.
        answer({{"Popup Menu", std::string("xdotool key ") + c.keys}});
        const checked_value<std::int32_t> chosen = menu->track(owner->nativeWindow(), UI::Point{120, 130});
        finishTyping();
        EXPECT_NE(typed.find("Override Redirect State: yes"), std::string::npos) << typed;
        EXPECT_NE(typed.find("Absolute upper-left X:  120\n"), std::string::npos) << typed;
        if (c.answer < 0) {
            EXPECT_FALSE(chosen.valid);
            EXPECT_TRUE(named.fired.empty());
        } else {
            ASSERT_TRUE(chosen.valid);
            EXPECT_EQ(chosen.value, c.answer);
            EXPECT_EQ(named.fired, (std::vector<std::string>{c.fired}));
        }
        // The grabs went with the menu: the owner takes the keyboard again.
        EXPECT_TRUE(pumpUntil([&] { return system->focusedWindow() == owner->nativeWindow(); }));
    }
}

// The pixels of a PNG file as 0xAARRGGBB words, and whether it carries a
// transparency chunk.
struct PngPicture {
    int width = 0;
    int height = 0;
    bool transparency = false;
    std::vector<std::uint32_t> pixels;
};

PngPicture readPng(const fs::path& path) {
    PngPicture picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return PngPicture{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    std::vector<std::uint8_t> rgba(std::size_t(picture.width) * picture.height * 4);
    std::vector<png_bytep> rows(std::size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        rows[std::size_t(y)] = &rgba[std::size_t(y) * picture.width * 4];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        picture.pixels.push_back(std::uint32_t(rgba[i + 3]) << 24 | std::uint32_t(rgba[i]) << 16 |
                                 std::uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    return picture;
}

TEST_F(PeripheryOnX, AScreenshotIsNamedInTheSaveScreenshotChooser) {
    const fs::path folder = home.root() / "shots";
    fs::create_directories(folder);
    Util::ConfigFile("SOFTWARE/Quorlan").setString("LastScreenShotFolder", String(folder.string()));

    auto owner = open(UI::Rect(0, 159, 0, 99));
    UI::Frame& frame = *owner->frame();
    auto* surface = dynamic_cast<UI::MemoryDrawContext*>(frame.drawContext());
    ASSERT_NE(surface, nullptr);
    surface->resize(frame.size(), 1.0f);
    surface->drawRect(UI::Rect(0, 159, 0, 99), UI::DrawContext::DrawMode::Fill, 0xFF204060u, 255);
    surface->drawRect(UI::Rect(10, 39, 5, 24), UI::DrawContext::DrawMode::Fill, 0x80FF0000u, 255);
    surface->drawRect(UI::Rect(100, 159, 60, 99), UI::DrawContext::DrawMode::Fill, 0xFF00C0FFu, 255);
    const std::shared_ptr<UI::DIBits> capture = UI::captureFramePicture(frame, UI::Rect(0, 159, 0, 99));
    ASSERT_TRUE(capture);

    const std::string chooser = "Save Screenshot";
    answer({{chooser, "xdotool key --window $id s h o t Return"}});
    UI::saveScreenshot(frame);
    finishTyping();
    const PngPicture saved = readPng(folder / "shot.png");
    ASSERT_EQ(saved.width, 160) << typed;
    ASSERT_EQ(saved.height, 100);
    EXPECT_FALSE(saved.transparency);
    EXPECT_EQ(saved.pixels, std::vector<std::uint32_t>(capture->pixels(), capture->pixels() + 160 * 100));
    const Util::ConfigFile stored("SOFTWARE/Quorlan");
    EXPECT_EQ(stored.getString("LastScreenShotFolder", String("")), String(folder.string() + "/"));
    EXPECT_EQ(stored.getString("LastScreenShotFilename", String("")), String("shot.png"));

    // A name with the extension in capitals is kept as typed.
    answer({{chooser, "xdotool key --window $id shift+a period shift+p shift+n shift+g Return"}});
    UI::saveScreenshot(frame);
    finishTyping();
    EXPECT_TRUE(fs::exists(folder / "A.PNG")) << typed;
    EXPECT_FALSE(fs::exists(folder / "A.PNG.png"));

    // The chooser starts with the last name: Return names the existing
    // file, and No (the default) leaves it.
    std::ofstream(folder / "A.PNG", std::ios::trunc) << "mine";
    answer({{chooser, "xdotool key --window $id Return"},
            {"Confirm Overwrite", "xdotool key --window $id Return"}});
    UI::saveScreenshot(frame);
    finishTyping();
    EXPECT_TRUE(allAnswered()) << "the overwrite question was not seen: " << typed;
    EXPECT_EQ(fs::file_size(folder / "A.PNG"), 4u);
}

} // namespace
