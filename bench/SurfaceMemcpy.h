#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The floor of any repaint of a surface: one memcpy of its 32-bit pixels
// (width x height, filled with one colour).
inline void benchSurfaceMemcpy(benchmark::State& state, int width, int height, std::uint32_t fill) {
    std::vector<std::uint32_t> from(std::size_t(width) * std::size_t(height), fill);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
}
