#pragma once

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/text/NativeCanvasServices.h"
#include "Canvas/UI/StringCacheSettings.h"

#include "platform/FontEngine.h"

#include <memory>

// The widget benchmarks' stage: the real font engine, a canvas whose
// string-measurement cache stays in memory, font 0 Arial 13 anti-aliased,
// and one frame of the size given. The font engine and the services are
// the process's until the stage goes.
struct BenchFontCanvas {
    BenchFontCanvas(int width, int height) {
        Platform::setFontEngine(Platform::makeFreeTypeFontEngine());
        UI::CanvasServices::install(std::make_shared<UI::NativeCanvasServices>());
        UI::StringCacheSettings cache;
        cache.use = true;
        canvas = std::make_unique<UI::Canvas>("Bench", 1, 0, String(), "UI/Layout", cache);
        UI::FontSpec spec("Arial", 13.0f, 1);
        spec.antialiasMode = 1;
        canvas->setFont(0, std::make_shared<UI::Font>(*canvas, spec));
        frame = std::make_unique<UI::Frame>(*canvas, UI::Point{}, "Bench Frame",
                                            UI::Rect(0, width - 1, 0, height - 1));
    }
    ~BenchFontCanvas() {
        frame.reset();
        canvas.reset();
        UI::CanvasServices::install(nullptr);
        Platform::setFontEngine(nullptr);
    }
    BenchFontCanvas(const BenchFontCanvas&) = delete;
    BenchFontCanvas& operator=(const BenchFontCanvas&) = delete;

    std::unique_ptr<UI::Canvas> canvas;
    std::unique_ptr<UI::Frame> frame;
};
