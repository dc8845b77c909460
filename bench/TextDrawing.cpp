// Measuring and drawing one status caption, "Monitor Status: Connected" at
// 13 px in "Arial" (Liberation Sans), through the outline engine (argument
// 1) and the AGG painter (argument 2): uncached (the glyphs laid out and
// rasterised every time) and cached (the string-measurement cache's map, the
// text-image cache's blit), beside a memcpy of the text's pixel area, the
// floor a cached draw cannot beat. The platform's drawing of a message box's
// or entry's text (drawPlatformText): the caption, which takes the outline
// engine's route, and a line with Hebrew and Arabic, laid out (visual
// order, shaping) at every draw.

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/text/NativeCanvasServices.h"
#include "Canvas/UI/StringCacheSettings.h"

#include "platform/FontEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const String kCaption("Monitor Status: Connected");

// A canvas with the real font engine and a string-measurement cache that
// stays in memory.
struct TextBench {
    explicit TextBench(int antialiasMode) {
        Platform::setFontEngine(Platform::makeFreeTypeFontEngine());
        UI::CanvasServices::install(std::make_shared<UI::NativeCanvasServices>());
        UI::StringCacheSettings cache;
        cache.use = true;
        canvas = std::make_unique<UI::Canvas>("Bench", 1, 0, String(), "UI/Layout", cache);
        UI::FontSpec spec("Arial", 13.0f, 1);
        spec.antialiasMode = antialiasMode;
        font = std::make_unique<UI::Font>(*canvas, spec);
        target.create(UI::Size{220, 24}, 1.0f);
        std::fill(target.pixels(), target.pixels() + 220 * 24, 0xFF101820u);
    }
    ~TextBench() {
        frame.reset();
        font.reset();
        canvas.reset();
        UI::CanvasServices::install(nullptr);
        Platform::setFontEngine(nullptr);
    }
    void draw() {
        font->drawText(UI::Point{2, 2}, kCaption, 0xFFE0E8F0u, 255, target.bounds(), target, 0, 0,
                       UI::Rect());
    }

    std::unique_ptr<UI::Canvas> canvas;
    std::unique_ptr<UI::Font> font;
    std::unique_ptr<UI::Frame> frame;
    UI::Native::DIBSection target;
};

void labelMode(benchmark::State& state) {
    state.SetLabel(state.range(0) == 2 ? "AGG painter" : "outline engine");
}

void measureUncached(benchmark::State& state) {
    TextBench bench(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.font->measureUncached(kCaption, 1.0f));
    labelMode(state);
}

void measureCached(benchmark::State& state) {
    TextBench bench(int(state.range(0)));
    bench.font->textWidth(kCaption);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.font->textWidth(kCaption));
    labelMode(state);
}

void drawUncached(benchmark::State& state) {
    TextBench bench(int(state.range(0)));
    for (auto _ : state) {
        bench.draw();
        benchmark::ClobberMemory();
    }
    labelMode(state);
}

// A frame registered for text images: the text is rendered once and
// blended from its image from then on.
void drawCached(benchmark::State& state) {
    TextBench bench(int(state.range(0)));
    bench.frame =
        std::make_unique<UI::Frame>(*bench.canvas, UI::Point{0, 0}, "Bench", UI::Rect(0, 219, 0, 23));
    bench.canvas->setTextImageCaching(bench.frame.get(), true);
    bench.canvas->pushPaintingFrame(bench.frame.get());
    bench.draw();
    for (auto _ : state) {
        bench.draw();
        benchmark::ClobberMemory();
    }
    bench.canvas->popPaintingFrame(bench.frame.get());
    labelMode(state);
}

void drawPlatform(benchmark::State& state) {
    TextBench bench(1);
    const String text =
        state.range(0) == 0 ? kCaption : String("Monitor \u05DE\u05E6\u05D1 \u0633\u0644\u0627\u0645");
    for (auto _ : state) {
        bench.font->drawPlatformText(UI::Point{2, 2}, text, 0xFFE0E8F0u, 255, bench.target.bounds(),
                                     bench.target, 0, 0, UI::Rect());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "caption (no layout)" : "Hebrew and Arabic (laid out)");
}

// The text's pixel area (its width by the line height) copied row by row.
void memcpyTextArea(benchmark::State& state) {
    TextBench bench(1);
    const int width = bench.font->textWidth(kCaption);
    const int height = bench.font->lineHeight();
    std::vector<std::uint32_t> source(std::size_t(width) * height, 0xFFE0E8F0u);
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            std::memcpy(bench.target.pixels() + std::size_t(y + 2) * bench.target.stride() + 2,
                        source.data() + std::size_t(y) * width, std::size_t(width) * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
    state.SetLabel(std::to_string(width) + " x " + std::to_string(height) + " px");
}

} // namespace

BENCHMARK(measureUncached)->Arg(1)->Arg(2);
BENCHMARK(measureCached)->Arg(1)->Arg(2);
BENCHMARK(drawUncached)->Arg(1)->Arg(2);
BENCHMARK(drawCached)->Arg(1)->Arg(2);
BENCHMARK(drawPlatform)->Arg(0)->Arg(1);
BENCHMARK(memcpyTextArea);
