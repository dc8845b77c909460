// The design tools' window tree rebuilt over a frame of 1000 windows (20
// panels of 49 controls), beside a plain walk over the same windows that
// reads what each row needs (name, parent, state): the floor of any rebuild.

#include "BenchFontCanvas.h"

#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/WindowTree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Compares the window tree's rebuild with a bare traversal of the same windows. Both cases
// construct a WindowTreeBench, which fills one frame with panels and controls and keeps the tree
// and its design aid on a second frame of the same canvas, so the tool's own windows don't join
// those being listed. Each pass counts 20 * (49 + 1) = 1000 items in both cases.
constexpr int kPanels = 20;
constexpr int kControlsPerPanel = 49;

struct WindowTreeBench {
    WindowTreeBench() {
        for (int p = 0; p < kPanels; ++p) {
            auto* panel = new UI::Window(*stage.frame, nullptr, "Panel " + std::to_string(p));
            panels.push_back(panel);
            for (int c = 0; c < kControlsPerPanel; ++c) {
                auto* control = new UI::Window(*stage.frame, panel, "Control " + std::to_string(c));
                // Hides controls 0, 5, up to 45: ten in each panel, 200 in all, so that both
                // window states occur.
                if (c % 5 == 0)
                    control->hide();
            }
        }
        toolFrame =
            std::make_unique<UI::Frame>(*stage.canvas, UI::Point{}, "Tool Frame", UI::Rect(0, 649, 0, 399));
        aid = std::make_unique<UI::DesignAid>(*toolFrame, stage.canvas->configFile());
        tree = new UI::WindowTree(*toolFrame, *aid);
        // Points the aid at the frame with the 1000 windows, not at the tool frame it was
        // constructed on.
        aid->setLiveDesignFrame(stage.frame.get());
    }
    ~WindowTreeBench() {
        // Users go before what they use: the tree refers to the aid and the tool frame, and the
        // aid to the tool frame and the live frame. The panels follow once no tool looks at them,
        // and the stage, as a member, goes last.
        delete tree;
        aid.reset();
        toolFrame.reset();
        for (UI::Window* panel : panels)
            delete panel;
    }

    BenchFontCanvas stage{800, 600};
    std::vector<UI::Window*> panels;
    std::unique_ptr<UI::Frame> toolFrame;
    std::unique_ptr<UI::DesignAid> aid;
    UI::WindowTree* tree = nullptr;
};

void BM_WindowTreeRebuild(benchmark::State& state) {
    WindowTreeBench bench;
    for (auto _ : state) {
        bench.tree->rebuild();
        benchmark::DoNotOptimize(bench.tree->rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kPanels * (kControlsPerPanel + 1));
}
BENCHMARK(BM_WindowTreeRebuild);

void BM_WindowTreePlainWalk(benchmark::State& state) {
    WindowTreeBench bench;
    for (auto _ : state) {
        std::size_t bytes = 0;
        int hidden = 0;
        for (const UI::Window* panel : bench.stage.frame->topLevelWindows()) {
            bytes += panel->getName().toStdString().size();
            for (const UI::Window* control : panel->childList()) {
                bytes += control->getName().toStdString().size();
                // The parent test holds for each child, so it filters nothing; it is there to make
                // the walk read the parent as well as the state.
                hidden += !control->isVisible() && control->parent() == panel;
            }
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(hidden);
    }
    state.SetItemsProcessed(state.iterations() * kPanels * (kControlsPerPanel + 1));
}
BENCHMARK(BM_WindowTreePlainWalk);

} // namespace
