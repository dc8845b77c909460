// The editor's wrapper bar with the real font engine and the editor's own
// images and style sheet (packed into this program's archive): the
// 470 x 223 module wrapper, its header image, title and tint, its four
// image buttons and the Bypass switch, drawn into a memory draw context; beside a memcpy of that surface, the
// floor no repaint of it can beat.

#include "BenchFontCanvas.h"
#include "SurfaceMemcpy.h"

#include "tests/Canvas/UI/Tamsel/resources/WrapperBarStandIn.h"

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Tamsel/panels/ModuleWrapper.h"
#include "Canvas/UI/Widgets/display/Box.h"

#include "kvbase/util/ResourceArchive.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 470;
constexpr int kHeight = 223;

void anchorOfTheWrapperBench() {}

// Before the canvas, which reads its style sheet from the archive.
bool loadEditorResources() {
    return Util::ResourceArchive::instance().load(reinterpret_cast<const void*>(&anchorOfTheWrapperBench),
                                                  String("KvResEmbed"));
}

struct WrapperBarBench {
    bool resources = loadEditorResources();
    BenchFontCanvas stage{kWidth, kHeight};
    WrapperBarStandIn bar{*stage.frame, kWidth, kHeight};
    UI::Tamsel::ModuleWrapper* wrapper = bar.wrapper;
};

void drawWrapperBar(benchmark::State& state) {
    WrapperBarBench bench;
    if (!bench.resources || !bench.wrapper->headerBox().fillColor().valid) {
        state.SkipWithError("the editor's resources or style sheet are not in this program");
        return;
    }
    UI::MemoryDrawContext dc("Bench");
    dc.resize(UI::Size{kWidth, kHeight}, 1.0f);
    for (auto _ : state) {
        dc.setOrigin(UI::Point{});
        dc.setClipRect(UI::Rect(0, kWidth - 1, 0, kHeight - 1));
        UI::drawWindow(dc, *bench.wrapper);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void surfaceMemcpy(benchmark::State& state) {
    benchSurfaceMemcpy(state, kWidth, kHeight, 0xFF202021u);
}

} // namespace

BENCHMARK(drawWrapperBar);
BENCHMARK(surfaceMemcpy);
