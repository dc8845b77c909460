// The vector primitives beside a memcpy of the same bytes, the floor every one
// of them is measured against. Bytes per second count the n floats written.

#include "dsp/primitives/VectorPrimitives.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Buffers {
    explicit Buffers(std::size_t n)
        : a(n, 0.5f)
        , b(n, 0.25f)
        , destination(n, 0.0f) {}
    std::vector<float> a;
    std::vector<float> b;
    std::vector<float> destination;
};

template <typename Operation>
void run(benchmark::State& state, Operation operation) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    Buffers buffers(n);
    for (auto _ : state) {
        operation(n, buffers);
        benchmark::DoNotOptimize(buffers.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n * sizeof(float));
}

void memcpyFloor(benchmark::State& state) {
    run(state, [](std::uint32_t n, Buffers& buffers) {
        std::memcpy(buffers.destination.data(), buffers.a.data(), n * sizeof(float));
    });
}

void copyFloats(benchmark::State& state) {
    run(state, [](std::uint32_t n, Buffers& buffers) {
        DSP::copyFloats(n, buffers.a.data(), buffers.destination.data());
    });
}

void addInPlace(benchmark::State& state) {
    run(state, [](std::uint32_t n, Buffers& buffers) {
        DSP::addInPlace(n, buffers.a.data(), buffers.destination.data());
    });
}

void addProduct(benchmark::State& state) {
    run(state, [](std::uint32_t n, Buffers& buffers) {
        DSP::addProduct(n, buffers.a.data(), buffers.b.data(), buffers.destination.data());
    });
}

// Registered size by size so that each result sits next to its floor.
const bool registered = [] {
    for (std::int64_t n : {64, 512, 4096}) {
        benchmark::RegisterBenchmark("memcpy (floor)", memcpyFloor)->Arg(n);
        benchmark::RegisterBenchmark("DSP::copyFloats", copyFloats)->Arg(n);
        benchmark::RegisterBenchmark("DSP::addInPlace", addInPlace)->Arg(n);
        benchmark::RegisterBenchmark("DSP::addProduct", addProduct)->Arg(n);
    }
    return true;
}();

} // namespace
