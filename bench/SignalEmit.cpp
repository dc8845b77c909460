#include "kvbase/util/Signal.h"
#include "kvbase/util/Trackable.h"

#include <benchmark/benchmark.h>

#include <boost/function.hpp>

#include <vector>

// Emission against its floor: the same slot functions called in a plain loop.
// The difference is the per-slot token lock and the node pin.

namespace {

void BM_SignalEmit(benchmark::State& state) {
    Trackable owner;
    Signal<unsigned int> signal;
    unsigned int sum = 0;
    for (int i = 0; i < state.range(0); ++i)
        signal.connectM([&sum](unsigned int v) { sum += v; }, owner);
    unsigned int v = 0;
    for (auto _ : state)
        signal.emit(++v);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SignalEmit)->Arg(1)->Arg(8);

void BM_FunctionLoopFloor(benchmark::State& state) {
    unsigned int sum = 0;
    std::vector<boost::function<void(unsigned int)>> slots;
    for (int i = 0; i < state.range(0); ++i)
        slots.emplace_back([&sum](unsigned int v) { sum += v; });
    unsigned int v = 0;
    for (auto _ : state) {
        ++v;
        for (const auto& slot : slots)
            slot(v);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FunctionLoopFloor)->Arg(1)->Arg(8);

} // namespace
