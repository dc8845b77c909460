// A tree list of 1000 nodes (20 groups of 49 children, all expanded)
// rebuilt under a text filter that matches one child in seven, beside a
// plain walk over the same nodes testing each name for the filter: the floor
// of any filtered rebuild.

#include "BenchFontCanvas.h"

#include "Canvas/UI/Widgets/lists/TreeList.h"
#include "Canvas/UI/Widgets/lists/TreeListLineOverlay.h"
#include "Canvas/UI/Widgets/lists/TreeNode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 20;
constexpr int kChildrenPerGroup = 49;

struct TreeBench {
    TreeBench() {
        list = new UI::TreeList(*stage.frame, nullptr, "Tree");
        list->setGeometry(0, 0, 400, 600);
        for (int g = 0; g < kGroups; ++g) {
            groups.push_back(
                std::make_unique<UI::Window>(*stage.frame, nullptr, "Group " + std::to_string(g)));
            list->addNode("Group " + std::to_string(g), false, nullptr, groups.back().get());
            for (int c = 0; c < kChildrenPerGroup; ++c) {
                const std::string name = (c % 7 == 0 ? "Meter " : "Control ") + std::to_string(c);
                list->addNode(name, false, groups.back().get(), nullptr);
            }
        }
        for (const auto& node : list->allNodes())
            node->collapsed = false;
    }
    ~TreeBench() {
        delete list;
        groups.clear();
    }

    BenchFontCanvas stage{400, 600};
    UI::TreeList* list = nullptr;
    std::vector<std::unique_ptr<UI::Window>> groups;
};

void BM_TreeListRebuildFiltered(benchmark::State& state) {
    TreeBench bench;
    bool flip = false;
    for (auto _ : state) {
        // Two filters in turn, so that every rebuild changes the rows.
        bench.list->setFilterText(flip ? "meter" : "control 1");
        flip = !flip;
        benchmark::DoNotOptimize(bench.list->lineOverlay().rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kGroups * (kChildrenPerGroup + 1));
}
BENCHMARK(BM_TreeListRebuildFiltered);

void BM_TreeListPlainWalk(benchmark::State& state) {
    TreeBench bench;
    const std::vector<std::shared_ptr<UI::TreeNode>> nodes = bench.list->allNodes();
    bool flip = false;
    for (auto _ : state) {
        const std::string filter = flip ? "meter" : "control 1";
        flip = !flip;
        int matched = 0;
        for (const auto& node : nodes)
            matched += node->name.toLower().toStdString().find(filter) != std::string::npos;
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(nodes.size()));
}
BENCHMARK(BM_TreeListPlainWalk);

} // namespace
