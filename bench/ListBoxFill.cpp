// Filling a list box of N rows as the palette editor fills its list (the
// old rows cleared, the new ones added): in one batch, and row by row as the
// list was filled before batches, beside making as many plain windows in one
// parent and deleting them again: the floor of any fill.

#include "BenchFontCanvas.h"

#include "Canvas/UI/Widgets/lists/ListBox.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<String> rowTexts(std::int64_t count) {
    std::vector<String> texts;
    for (std::int64_t i = 0; i < count; ++i)
        texts.push_back(String("Saved Color " + std::to_string(i)));
    return texts;
}

struct ListBench {
    explicit ListBench(std::int64_t rows)
        : texts(rowTexts(rows)) {
        list = new UI::ListBox(*stage.frame, nullptr, "Color ListBox");
        list->setGeometry(10, 10, 390, 280);
    }
    ~ListBench() { delete list; }

    BenchFontCanvas stage{410, 400};
    std::vector<String> texts;
    UI::ListBox* list = nullptr;
};

void BM_ListBoxFillInOneBatch(benchmark::State& state) {
    ListBench bench(state.range(0));
    for (auto _ : state) {
        bench.list->clear();
        bench.list->addItems(bench.texts);
        benchmark::DoNotOptimize(bench.list->itemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListBoxFillInOneBatch)->Arg(1000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// Each row laid out every row before it: quadratic, so only the smaller
// sizes.
void BM_ListBoxFillRowByRow(benchmark::State& state) {
    ListBench bench(state.range(0));
    for (auto _ : state) {
        bench.list->clear();
        for (const String& text : bench.texts)
            bench.list->addItem(text);
        benchmark::DoNotOptimize(bench.list->itemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListBoxFillRowByRow)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ListBoxFillFloorPlainWindows(benchmark::State& state) {
    BenchFontCanvas stage{410, 400};
    const std::vector<String> texts = rowTexts(state.range(0));
    for (auto _ : state) {
        auto* parent = new UI::Window(*stage.frame, nullptr, "Parent");
        for (const String& text : texts)
            new UI::Window(*stage.frame, parent, text);
        benchmark::DoNotOptimize(parent->childList().size());
        delete parent;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListBoxFillFloorPlainWindows)->Arg(1000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

} // namespace
