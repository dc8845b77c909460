// Loading a layout whose one child carries N "Metric%1" attributes, beside
// loading the same document with the attributes under names that are no
// metrics: the floor of the load (parsing the document, placing the child).
// The parser itself checks every attribute's name against the element's
// earlier ones, so the floor grows with the square of N too.

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasLayout.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

class LayoutBench {
public:
    LayoutBench(std::int64_t attributes, const char* prefix)
        : canvas("Bench", 0, 0, String(), "UI/Layout", UI::StringCacheSettings{})
        , frame(canvas, UI::Point{}, "Bench Frame", UI::Rect(0, 999, 0, 999)) {
        std::string pattern = (fs::temp_directory_path() / "kv-bench-layout-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        fs::create_directories(root / "UI/Layout");
        std::ofstream file(root / "UI/Layout/Metrics.layout", std::ios::binary);
        file << "<?xml version=\"1.0\" standalone=\"yes\" ?>\n<KvCanvasLayout-1><Child Name=\"C\" X=\"0\"";
        for (std::int64_t n = 0; n < attributes; ++n)
            file << ' ' << prefix << n << "=\"" << n % 100 << '"';
        file << "/></KvCanvasLayout-1>\n";
        target = new UI::Window(frame, nullptr, "T");
        child = new UI::Window(frame, target, "C");
    }
    ~LayoutBench() {
        delete target;
        fs::remove_all(root);
    }

    bool load() {
        UI::CanvasLayout layout{String(root.string())};
        return layout.load(String("UI/Layout/Metrics.layout"), frame, target);
    }

    UI::Canvas canvas;
    UI::Frame frame;
    fs::path root;
    UI::Window* target = nullptr;
    UI::Window* child = nullptr;
};

void BM_LayoutLoadWithMetrics(benchmark::State& state) {
    LayoutBench bench(state.range(0), "Metric");
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.load());
    if (bench.child->metrics().size() != std::size_t(state.range(0)))
        state.SkipWithError("not every metric was applied");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutLoadWithMetrics)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LayoutLoadFloorOtherAttributes(benchmark::State& state) {
    LayoutBench bench(state.range(0), "Other");
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.load());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutLoadFloorOtherAttributes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
