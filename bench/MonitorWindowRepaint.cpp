// A full software repaint of the monitor's editor (470 x 223) into a memory
// surface: the wrapper bar trimmed to Help, the header image and logo, the
// status picture and both labels from the editor's layout, with the real
// font engine and the editor's own images, style sheet and layout (packed
// into this program's archive); beside a memcpy of the surface's 418 KB,
// the floor no repaint can beat.

#include "BenchFontCanvas.h"
#include "SurfaceMemcpy.h"

#include "plugincore/ui/PluginWrapperMixin.h"

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/panels/ModuleWrapper.h"
#include "Canvas/UI/Widgets/display/Bitmap.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/ResourceArchive.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 470;
constexpr int kHeight = 223;

void anchorOfTheMonitorWindowBench() {}

bool loadMonitorResources() {
    return Util::ResourceArchive::instance().load(
        reinterpret_cast<const void*>(&anchorOfTheMonitorWindowBench), String("KvResEmbed"));
}

// The editor's content as the monitor window builds it, in a frame of the
// editor's size.
struct MonitorWindowStage {
    bool resources = loadMonitorResources();
    BenchFontCanvas stage{kWidth, kHeight};
    UI::PluginWrapperMixin bar;
    bool laidOut = false;

    MonitorWindowStage() {
        UI::Tamsel::installOnCanvas(*stage.canvas);
        UI::Frame& frame = *stage.frame;
        bar.setUpWrapper(stage.canvas.get(), frame, nullptr);
        bar.setTitle(String("Monitor"));
        bar.wrapper()->setGeometry(0, 0, kWidth, kHeight);
        bar.keepOnlyHelpButton();
        new UI::Bitmap(frame, nullptr, String("Status"), String("png/MONITOR unavailable.png"), UI::Point{});
        frame.setLayoutKey(String("Layout_MainWindow"));
        laidOut = frame.loadLayout();
        for (const char* name : {"HostAppText", "StatusText"}) {
            if (UI::Window* label = frame.findTopLevelWindow(String(name)))
                label->setText(String(name[0] == 'H'
                                          ? "Note: The monitoring plugin is already open in Unknown."
                                          : "Monitor Status: Waiting: Qx is busy"));
        }
    }
};

void repaintMonitorWindow(benchmark::State& state) {
    MonitorWindowStage monitor;
    if (!monitor.resources || !monitor.laidOut) {
        state.SkipWithError("the editor's resources or layout are not in this program");
        return;
    }
    UI::MemoryDrawContext dc("Bench");
    dc.resize(UI::Size{kWidth, kHeight}, 1.0f);
    UI::Frame& frame = *monitor.stage.frame;
    for (auto _ : state) {
        for (UI::Window* window : frame.topLevelWindows()) {
            dc.setOrigin(UI::Point{});
            dc.setClipRect(UI::Rect(0, kWidth - 1, 0, kHeight - 1));
            UI::drawWindow(dc, *window);
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void monitorSurfaceMemcpy(benchmark::State& state) {
    benchSurfaceMemcpy(state, kWidth, kHeight, 0xFF141212u);
}

} // namespace

BENCHMARK(repaintMonitorWindow);
BENCHMARK(monitorSurfaceMemcpy);
