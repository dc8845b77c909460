// The software pixel routines over one megapixel (1024 x 1024), so that the
// time of one iteration reads as nanoseconds per megapixel, each beside a
// memcpy of the same destination bytes: the floor a repaint cannot beat.

#include "Canvas/UI/Native/pixels/PixelOps.h"
#include "Canvas/UI/Native/pixels/BitmapScaling.h"
#include "platform/AlignedMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Times fill, blend and stretch kernels over whole pictures. Each benchmark passes a lambda to
// run, or a source side and mode to stretch; these allocate the source and destination before the
// timed loop, then call the kernel once per iteration. The destination is never reset, so each
// iteration writes over what the previous one left. Scalar variants repeat a vector case with the
// same arguments on the reference routine, so the two times can be compared directly.
constexpr int kSide = 1024;

// A 64-byte aligned picture, as the draw context's surface is.
struct Surface {
    // The fixed seed gives the same pixels on every run, and random words keep a blend from
    // meeting one uniform alpha. Widening to size_t before multiplying keeps the byte count out of
    // int arithmetic.
    explicit Surface(int width, int height, std::uint32_t seed)
        : width(width)
        , height(height)
        , bytes(Platform::makeAlignedBytes(std::size_t(width) * height * 4)) {
        std::mt19937 random(seed);
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
            pixels()[i] = random();
    }
    std::uint32_t* pixels() { return reinterpret_cast<std::uint32_t*>(bytes.get()); }
    // Edges are inclusive, in the order left, right, top, bottom: a side of 1024 gives 0 to 1023.
    UI::Rect bounds() const { return UI::Rect(0, width - 1, 0, height - 1); }

    int width;
    int height;
    Platform::AlignedBytes bytes;
};

template <typename Operation>
void run(benchmark::State& state, Operation operation) {
    Surface source(kSide, kSide, 1), destination(kSide, kSide, 2);
    for (auto _ : state) {
        operation(source, destination);
        // Together these two make the compiler treat the written pixels as observed; without them
        // it could drop stores that nothing reads.
        benchmark::DoNotOptimize(destination.pixels());
        benchmark::ClobberMemory();
    }
    // Counts destination bytes only, 4,194,304 per iteration. The product needs 64 bits, since 512
    // iterations already reach 2^31.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kSide * kSide * 4);
    state.SetLabel("1 MP per iteration");
}

void memcpyFloor(benchmark::State& state) {
    // One memcpy covers the picture because rows are stored without padding.
    run(state,
        [](Surface& s, Surface& d) { std::memcpy(d.pixels(), s.pixels(), std::size_t(kSide) * kSide * 4); });
}

void fillOpaque(benchmark::State& state) {
    run(state, [](Surface&, Surface& d) {
        UI::PixelOps::fillRect(d.pixels(), kSide, d.bounds(), d.bounds(), 0xFF336699u, 255);
    });
}

void fillTranslucent(benchmark::State& state) {
    run(state, [](Surface&, Surface& d) {
        // Same rectangle and colour as fillOpaque; only the last argument drops from 255 to 128.
        UI::PixelOps::fillRect(d.pixels(), kSide, d.bounds(), d.bounds(), 0xFF336699u, 128);
    });
}

void blendCopy(benchmark::State& state) {
    run(state, [](Surface& s, Surface& d) {
        UI::PixelOps::blitKernel(true, s.pixels(), kSide, kSide, s.bounds(), d.pixels(), kSide, kSide, {0, 0},
                                 255);
    });
}

void blendCopyScalar(benchmark::State& state) {
    run(state, [](Surface& s, Surface& d) {
        UI::PixelOps::blitKernelReference(true, s.pixels(), kSide, kSide, s.bounds(), d.pixels(), kSide,
                                          kSide, {0, 0}, 255);
    });
}

void blendCopyConstantAlpha(benchmark::State& state) {
    run(state, [](Surface& s, Surface& d) {
        UI::PixelOps::blitKernel(false, s.pixels(), kSide, kSide, s.bounds(), d.pixels(), kSide, kSide,
                                 {0, 0}, 128);
    });
}

// Stretches into the 1024 x 1024 destination from a source of another size.
void stretch(benchmark::State& state, int sourceSide, int interpolation, bool vector) {
    Surface source(sourceSide, sourceSide, 3), destination(kSide, kSide, 4);
    for (auto _ : state) {
        if (vector)
            UI::PixelOps::stretchBlit(source.pixels(), sourceSide, sourceSide, source.bounds(),
                                      destination.pixels(), kSide, kSide, destination.bounds(), std::nullopt,
                                      false, 255, interpolation);
        else
            UI::PixelOps::stretchBlitReference(source.pixels(), sourceSide, sourceSide, source.bounds(),
                                               destination.pixels(), kSide, kSide, destination.bounds(),
                                               std::nullopt, false, 255, interpolation);
        benchmark::DoNotOptimize(destination.pixels());
        benchmark::ClobberMemory();
    }
    // Based on the destination, whatever the source size: halving reads a 16 MiB source yet still
    // reports 4 MiB per iteration, which keeps the rates comparable.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kSide * kSide * 4);
    state.SetLabel("1 MP per iteration");
}

void boxHalving(benchmark::State& state) {
    // The 2048-pixel source gives four source pixels for each destination pixel.
    stretch(state, 2 * kSide, UI::PixelOps::BoxAveraging, true);
}
void boxHalvingScalar(benchmark::State& state) {
    stretch(state, 2 * kSide, UI::PixelOps::BoxAveraging, false);
}
void boxDoubling(benchmark::State& state) {
    // From a 512-pixel source, each source pixel spreads over a 2 x 2 destination area.
    stretch(state, kSide / 2, UI::PixelOps::BoxAveraging, true);
}
void bilinearDoubling(benchmark::State& state) {
    stretch(state, kSide / 2, UI::PixelOps::Bilinear, true);
}

} // namespace

// An iteration is 1,048,576 pixels, so 1,000 microseconds means about 0.95 ns per pixel.
BENCHMARK(memcpyFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(fillOpaque)->Unit(benchmark::kMicrosecond);
BENCHMARK(fillTranslucent)->Unit(benchmark::kMicrosecond);
BENCHMARK(blendCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(blendCopyScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(blendCopyConstantAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK(boxHalving)->Unit(benchmark::kMicrosecond);
BENCHMARK(boxHalvingScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(boxDoubling)->Unit(benchmark::kMicrosecond);
BENCHMARK(bilinearDoubling)->Unit(benchmark::kMicrosecond);
