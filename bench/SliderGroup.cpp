// One drag step of a slider group with the real font engine: the pointer
// moves one pixel, the group maps the position to a value, sets the
// parameter, formats and lays out the readout text, and the group and its
// readout are repainted into a memory draw context. Beside it, formatting
// the readout text alone, the part of the step that allocates.

#include "BenchFontCanvas.h"

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include "params/FloatParamMemory.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPanelWidth = 260;
constexpr int kPanelHeight = 60;
constexpr std::uint32_t kLeftButton = 1;

struct SliderBench {
    SliderBench() {
        panel = new UI::Window(*stage.frame, nullptr, "Panel");
        panel->setGeometry(0, 0, kPanelWidth, kPanelHeight);
        group = new UI::SimpleSliderGroup(*stage.frame, panel, "Gain", "Gain", 0, &param);
        group->setGeometry(40, 20, 160, 21);
    }
    ~SliderBench() { delete panel; }

    Controller::FloatParamMemory param{-20.0f, value_range<float>{-96.0f, 12.0f}, "dB"};
    BenchFontCanvas stage{kPanelWidth, kPanelHeight};
    UI::Window* panel = nullptr;
    UI::SimpleSliderGroup* group = nullptr;
};

void sliderGroupDragStep(benchmark::State& state) {
    SliderBench bench;
    UI::MemoryDrawContext dc("Bench");
    dc.resize(UI::Size{kPanelWidth, kPanelHeight}, 1.0f);
    // The frame has no native window to route events from: the slider takes
    // them as the frame would hand them on, in its own coordinates.
    UI::Slider& slider = *bench.group->slider();
    slider.leftButtonDown(UI::Point{40, 10}, kLeftButton);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over 100 pixels, so that every step changes the value.
        const int x = 20 + (step < 100 ? step : 199 - step);
        step = (step + 1) % 200;
        slider.mouseMove(UI::Point{x, 10}, kLeftButton);
        dc.setOrigin(UI::Point{});
        dc.setClipRect(UI::Rect(0, kPanelWidth - 1, 0, kPanelHeight - 1));
        UI::drawWindow(dc, *bench.panel);
    }
    state.SetLabel(bench.group->slider()->readoutText().toStdString());
}

void sliderReadoutFormat(benchmark::State& state) {
    SliderBench bench;
    float value = -20.0f;
    for (auto _ : state) {
        value = value < 11.0f ? value + 0.1f : -20.0f;
        benchmark::DoNotOptimize(bench.group->formatReadout(value));
    }
}

BENCHMARK(sliderGroupDragStep);
BENCHMARK(sliderReadoutFormat);

} // namespace
