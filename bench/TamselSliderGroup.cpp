// The style family's slider group as a repaint draws it: a 100 x 21 group in
// draw style 0, its background strip and groove drawn twice through the two
// clip regions around the handle, then the handle, into a memory draw
// context; beside a memcpy of the 100 x 21 pixels, the floor no repaint of
// them can beat. The pictures are stand-ins of the archive's sizes, put into
// the image cache under the archive's names.

#include "BenchFontCanvas.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Tamsel/sliders/Slider.h"
#include "Canvas/UI/Tamsel/sliders/SliderGroup.h"

#include "params/FloatParamMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kGroupWidth = 100;
constexpr int kGroupHeight = 21;

void insertStandIn(const char* path, int width, int height, std::uint32_t argb) {
    std::shared_ptr<UI::DIBits> bits = UI::DIBits::create(UI::Size{width, height}, argb);
    bits->setHasAlpha(true);
    UI::ImageCache::instance().insert(path, bits, 0.0f);
}

struct SliderGroupBench {
    SliderGroupBench() {
        insertStandIn("png/SliderHandleHorizontal.png", 15, 21, 0xFFB0B8B4u);
        for (const char* part :
             {"_TopLeft.png", "_TopFill.png", "_TopRight.png", "_LeftFill.png", "_CenterFill.png",
              "_RightFill.png", "_BottomLeft.png", "_BottomFill.png", "_BottomRight.png"})
            insertStandIn((String("png/ControlBackground/ControlBackground") + part).c_str(), 4, 4,
                          0xFF1C1E1Fu);
        holder = new UI::Window(*stage.frame, nullptr, "Holder");
        holder->setGeometry(0, 0, kGroupWidth, kGroupHeight);
        group = new UI::Tamsel::SliderGroup(*stage.frame, holder, "Gain", "Gain", 0, &gain);
        group->setGeometry(0, 0, kGroupWidth, kGroupHeight);
        gain.setValue(-12.0f);
    }
    ~SliderGroupBench() { delete holder; }

    BenchFontCanvas stage{kGroupWidth, kGroupHeight};
    Controller::FloatParamMemory gain{0.0f, value_range<float>{-60.0f, 12.0f}, String("dB")};
    UI::Window* holder = nullptr;
    UI::Tamsel::SliderGroup* group = nullptr;
};

void drawFamilySliderGroup(benchmark::State& state) {
    SliderGroupBench bench;
    UI::MemoryDrawContext dc("Bench");
    dc.resize(UI::Size{kGroupWidth, kGroupHeight}, 1.0f);
    for (auto _ : state) {
        dc.setOrigin(UI::Point{});
        dc.setClipRect(UI::Rect(0, kGroupWidth - 1, 0, kGroupHeight - 1));
        UI::drawWindow(dc, *bench.group);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kGroupWidth * kGroupHeight * 4);
}

void sliderGroupPixelsMemcpy(benchmark::State& state) {
    std::vector<std::uint32_t> from(std::size_t(kGroupWidth) * kGroupHeight, 0xFF1C1E1Fu);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kGroupWidth * kGroupHeight * 4);
}

BENCHMARK(drawFamilySliderGroup);
BENCHMARK(sliderGroupPixelsMemcpy);

} // namespace
