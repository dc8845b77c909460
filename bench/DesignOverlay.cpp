#include "BenchFontCanvas.h"
#include "SurfaceMemcpy.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignCanvasServices.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Window.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 470;
constexpr int kHeight = 223;

// The monitor's editor size, with the design tools' services: a frame whose
// design mode has five windows selected (two of them nested), centre and
// edge guides shown and four selected guide lines.
struct OverlayStage {
    OverlayStage()
        : fonts(kWidth, kHeight) {
        // Frames made from here on get the design tools' design mode.
        UI::CanvasServices::install(std::make_shared<UI::DesignCanvasServices>());
        UI::Canvas& canvas = *fonts.canvas;
        canvas.setFont(1, std::make_shared<UI::Font>(canvas, canvas.font(0u)->spec()));
        frame = std::make_unique<UI::Frame>(canvas, UI::Point{}, "Designed", UI::Rect(0, kWidth - 1, 0, kHeight - 1));
        design = UI::Design::of(*frame);

        auto* panel = new UI::Window(*frame, nullptr, "Panel");
        panel->setGeometry(0, 0, kWidth, kHeight);
        std::vector<UI::Window*> selected;
        for (int i = 0; i < 4; ++i) {
            auto* window = new UI::Window(*frame, panel, "Control");
            window->setGeometry(20 + i * 110, 40 + i * 20, 90, 24);
            window->setCreatedDynamically(i % 2 == 0);
            selected.push_back(window);
        }
        auto* nested = new UI::Window(*frame, selected[1], "Label");
        nested->setGeometry(4, 4, 40, 12);
        selected.push_back(nested);
        design->setSelection(selected);
        design->toggleCentreGuides();
        design->toggleEdgeGuides();
        for (int x : {100, 235, 370})
            design->addGuide(x, 0);
        design->addGuide(111, 1);
        context.resize(UI::Size{kWidth, kHeight}, 1.0f);
    }
    ~OverlayStage() { frame.reset(); }

    BenchFontCanvas fonts;
    std::unique_ptr<UI::Frame> frame;
    UI::Design* design = nullptr;
    UI::MemoryDrawContext context{"bench"};
};

// The overlay's drawing steps over the whole frame (the design is not
// switched on here, which needs a shown host window; the steps are the
// same).
void drawDesignOverlay(benchmark::State& state) {
    OverlayStage stage;
    if (!stage.design) {
        state.SkipWithError("no design mode");
        return;
    }
    for (auto _ : state) {
        stage.design->drawGuides(stage.context);
        stage.design->drawSelection(stage.context);
        stage.design->drawHoverFrame(stage.context);
        stage.design->drawHints(stage.context);
        benchmark::ClobberMemory();
    }
}

void surfaceMemcpy(benchmark::State& state) {
    benchSurfaceMemcpy(state, kWidth, kHeight, 0xFF202020u);
}

} // namespace

BENCHMARK(drawDesignOverlay);
BENCHMARK(surfaceMemcpy);
