/*
 * Gives font tests a canvas on the real FreeType engine, with small helpers that make fonts and
 * plain surfaces and find the bounds of drawn pixels. The constructor installs the toolkit seams
 * and then builds the canvas; the destructor undoes both in the opposite order. Fonts are made on
 * the canvas held at that moment, so a test that replaces the canvas makes its fonts afterwards.
 */
#pragma once

#include "support/FontFixtures.h"
#include "support/TempSettingsHome.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/text/FreeTypeFont.h"
#include "Canvas/UI/Native/text/NativeCanvasServices.h"
#include "Canvas/UI/ToolkitSeams.h"

#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace FontTest {

inline constexpr std::uint32_t kClearPixel = 0x00000000u;
inline constexpr std::uint32_t kBlackPixel = 0xFF000000u;
inline constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;

// A canvas with the real font engine and the services that make real fonts,
// in a temporary settings home (fonts read "ForceSystemFontRenderer").
class FontFixture : public ::testing::Test {
protected:
    FontFixture() {
        UI::ToolkitSeams seams;
        seams.platform.fontEngine = Platform::makeFreeTypeFontEngine();
        seams.canvasServices = std::make_shared<UI::NativeCanvasServices>();
        // The seams go in before the canvas is built, so that canvas and fonts find the engine and
        // services in place.
        UI::installToolkitSeams(seams);
        canvas = makeCanvas(UI::StringCacheSettings{});
    }
    ~FontFixture() override {
        // The canvas goes first, while its services are still installed; empty seams then keep
        // them from reaching the next test.
        canvas.reset();
        UI::installToolkitSeams(UI::ToolkitSeams{});
    }

    static std::unique_ptr<UI::Canvas> makeCanvas(const UI::StringCacheSettings& cache) {
        return std::make_unique<UI::Canvas>("Fonts", 1, 0, String(), "UI/Layout", cache);
    }

    std::unique_ptr<UI::Font> font(const String& face, float size, int smoothing = 1, int antialiasMode = 1) {
        UI::FontSpec spec(face, size, smoothing);
        spec.antialiasMode = antialiasMode;
        return std::make_unique<UI::Font>(*canvas, spec);
    }

    // A surface of one colour.
    static std::unique_ptr<UI::Native::DIBSection> surface(int width, int height, std::uint32_t fill,
                                                           float scale = 1.0f) {
        auto section = std::make_unique<UI::Native::DIBSection>();
        section->create(UI::Size{width, height}, scale);
        std::fill(section->pixels(), section->pixels() + std::size_t(width) * height, fill);
        return section;
    }

    // The bounds of the pixels that differ from the fill; empty when none do.
    static UI::Rect inkBounds(const UI::Native::DIBSection& section, std::uint32_t fill) {
        UI::Rect ink;
        bool any = false;
        for (int y = 0; y < section.height(); ++y)
            for (int x = 0; x < section.width(); ++x) {
                if (section.pixel(x, y) == fill)
                    continue;
                // Rect takes left, right, top, bottom with both ends included: a single pixel at
                // (3, 4) gives (3, 3, 4, 4), and a second at (7, 2) widens it to (3, 7, 2, 4).
                ink = any ? UI::Rect(std::min(ink.left, x), std::max(ink.right, x), std::min(ink.top, y),
                                     std::max(ink.bottom, y))
                          : UI::Rect(x, x, y, y);
                any = true;
            }
        return ink;
    }

    // Declared before the canvas, so it exists before the canvas is made and is destroyed after
    // it.
    TempSettingsHome home;
    std::unique_ptr<UI::Canvas> canvas;
};

} // namespace FontTest
