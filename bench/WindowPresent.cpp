// Presenting one full frame of the editor (470 x 223 pixels, 418 KB) to an
// X window: by XPutImage with and without MIT-SHM, and by OpenGL (upload and
// swap), beside a memcpy of the same bytes; and one dirty rectangle of it
// (a slider's, 120 x 24) by MIT-SHM. Needs an X display (DISPLAY); run it
// under Xvfb like the X tests. The image copies go in the display's default
// depth: at 24 bits the words pass as they are, at 16 or 30 bits (Xvfb
// -screen 0 1280x1024x16) each presented pixel is converted on the way. The
// OpenGL case asks for GLX even on a display where the shared-memory copy is
// the presentation chosen.

#include "platform/WindowSystem.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kWidth = 470;
constexpr std::int32_t kHeight = 223;

std::vector<std::uint32_t> framePixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    return pixels;
}

// One mapped window on the display, or none.
struct BenchWindow {
    std::shared_ptr<Platform::WindowSystem> system;
    Platform::WindowId window = 0;

    BenchWindow() {
        Platform::registerX11WindowSystem();
        system = Platform::WindowSystem::forCurrentThread();
        if (!system)
            return;
        Platform::WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.title = "present benchmark";
        window = system->createWindow(options, [](const Platform::WindowEvent&) {});
        if (window)
            system->showWindow(window, false);
        system->flush();
    }
    ~BenchWindow() {
        if (system && window)
            system->destroyWindow(window);
    }
};

void BM_Memcpy(benchmark::State& state) {
    const std::vector<std::uint32_t> source = framePixels();
    std::vector<std::uint32_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size() * sizeof(std::uint32_t)));
}
BENCHMARK(BM_Memcpy);

// The rectangle presented: the whole frame unless given.
struct Area {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
};

void presentByImageCopy(benchmark::State& state, bool sharedMemory, const Area& area = {}) {
    BenchWindow bench;
    if (!bench.window) {
        state.SkipWithError("no X display");
        return;
    }
    const auto surface = bench.system->createImageSurface(bench.window, sharedMemory);
    if (!surface || surface->usesSharedMemory() != sharedMemory) {
        state.SkipWithError(sharedMemory ? "the server offers no MIT-SHM" : "no image surface");
        return;
    }
    const std::vector<std::uint32_t> pixels = framePixels();
    for (auto _ : state) {
        surface->put(pixels.data(), kWidth, kWidth, kHeight, area.x, area.y, area.width, area.height, area.x,
                     area.y);
        // A round trip: the server has done the copy, not only queued it.
        benchmark::DoNotOptimize(bench.system->geometry(bench.window));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * area.width * area.height * 4);
}

void BM_PutImage(benchmark::State& state) {
    presentByImageCopy(state, false);
}
BENCHMARK(BM_PutImage);

void BM_PutImageSharedMemory(benchmark::State& state) {
    presentByImageCopy(state, true);
}
BENCHMARK(BM_PutImageSharedMemory);

void BM_PutImageSharedMemoryDirtyRect(benchmark::State& state) {
    presentByImageCopy(state, true, Area{200, 100, 120, 24});
}
BENCHMARK(BM_PutImageSharedMemoryDirtyRect);

void BM_OpenGL(benchmark::State& state) {
    BenchWindow bench;
    if (!bench.window) {
        state.SkipWithError("no X display");
        return;
    }
    ::setenv("KV_PRESENT_WITH_GL", "1", 1);
    const auto surface = bench.system->createGLSurface(bench.window);
    ::unsetenv("KV_PRESENT_WITH_GL");
    if (!surface || !surface->prepareTexture(kWidth, kHeight)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const std::vector<std::uint32_t> pixels = framePixels();
    for (auto _ : state) {
        surface->uploadRect(pixels.data(), kWidth, 0, 0, kWidth, kHeight);
        surface->drawAndSwap();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_OpenGL);

} // namespace
