// One paint of the design aid's pixel zoom, the work its 50 ms repaint timer
// asks for: reading the 470 x 223 picture of the monitor's window (a
// snapshot of its memory draw context), magnifying the area around the
// pointer at zoom 8 into a new image, the pixel grid, both design grids,
// the selection, the readouts and the controls, drawn into the pixel zoom's
// own memory draw context. Beside it, a memcpy of the source picture, the
// floor of any repaint that reads it.

#include "BenchFontCanvas.h"
#include "SurfaceMemcpy.h"

#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"

#include "params/BoolParam.h"
#include "params/FloatParam.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSourceWidth = 470;
constexpr int kSourceHeight = 223;
constexpr int kZoomWidth = 300;
constexpr int kZoomHeight = 500;

void BM_PixelZoomPaint(benchmark::State& state) {
    BenchFontCanvas stage(kZoomWidth, kZoomHeight);
    UI::MemoryDrawContext sourceContext("Bench Source");
    sourceContext.resize(UI::Size{kSourceWidth, kSourceHeight}, 1.0f);
    for (int y = 0; y < kSourceHeight; y += 10)
        sourceContext.drawRect(UI::Rect(0, kSourceWidth - 1, y, y + 4), UI::DrawContext::DrawMode::Fill,
                               0xFF204060u + std::uint32_t(y), 255);
    UI::Frame source(*stage.canvas, UI::Point{}, "Bench Source Frame",
                     UI::Rect(0, kSourceWidth - 1, 0, kSourceHeight - 1));
    source.attachHostWindow(1, &sourceContext);

    // No settings store: the benchmark neither reads nor writes the user's.
    auto* zoom = new UI::PixelZoom(*stage.frame, nullptr);
    zoom->setGeometry(0, 0, kZoomWidth, kZoomHeight);
    zoom->pixelGridParam().setValue(true);
    zoom->setSourceFrame(&source);

    UI::MemoryDrawContext target("Bench Pixel Zoom");
    target.resize(UI::Size{kZoomWidth, kZoomHeight}, 1.0f);
    for (auto _ : state) {
        UI::drawWindow(target, *zoom);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kSourceWidth * kSourceHeight * 4);
    zoom->setSourceFrame(nullptr);
    delete zoom;
}
BENCHMARK(BM_PixelZoomPaint)->Unit(benchmark::kMicrosecond);

void BM_SourceFrameMemcpy(benchmark::State& state) {
    benchSurfaceMemcpy(state, kSourceWidth, kSourceHeight, 0xFF204060u);
}
BENCHMARK(BM_SourceFrameMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace
