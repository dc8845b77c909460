/*
 * Times how long a property editor takes to follow a design aid whose selection flips between two
 * windows. The stage builds the canvas, aid, editor and windows once, outside the measured loop.
 * Each pass then selects the other window through the aid and reads the editor's row names. A
 * check after the loop rejects a run whose rows were not all filled.
 */
#include "BenchFontCanvas.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/PropertyEditor.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Window.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Before the canvas copies the widget creators.
struct WidgetCreatorsFirst {
    WidgetCreatorsFirst() { UI::initBasicWidgetCreatorSet(); }
};

// A design aid and a property editor in frames of their own (no native
// windows), and two windows that fill all 96 rows: every selection change
// refills and re-lays the rows.
struct EditorStage {
    EditorStage()
        : fonts(400, 600) {
        UI::Canvas& canvas = *fonts.canvas;
        canvas.setFont(1, std::make_shared<UI::Font>(canvas, canvas.font(0u)->spec()));
        aidFrame = std::make_unique<UI::Frame>(canvas, UI::Point{}, "Aid", UI::Rect(0, 299, 0, 399));
        aid = std::make_unique<UI::DesignAid>(*aidFrame, canvas.configFile());
        editorFrame = std::make_unique<UI::Frame>(canvas, UI::Point{}, "Editor", UI::Rect(0, 399, 0, 599));
        editor = new UI::PropertyEditor(*editorFrame, aid.get());
        designed = std::make_unique<UI::Frame>(canvas, UI::Point{}, "Designed", UI::Rect(0, 469, 0, 222));
        for (UI::Window*& window : windows) {
            window = new UI::Window(*designed, nullptr, "Control");
            window->setGeometry(10, 10, 90, 24);
            // These 100 properties alone exceed the 96 rows, so the rows fill whatever other
            // properties a window has.
            for (int i = 0; i < 100; ++i)
                window->addProperty<int>(String("Extra %1").arg(String::number(i, 10, 3u)), "Int", i);
        }
    }
    ~EditorStage() {
        // The editor goes first because it was given the aid's pointer and built in `editorFrame`.
        // The aid likewise goes before its own frame. `fonts`, which holds the canvas they all
        // use, is a member and is destroyed after this body.
        delete editor;
        editorFrame.reset();
        designed.reset();
        aid.reset();
        aidFrame.reset();
    }

    // Members are constructed in declaration order, so this must stay above `fonts`, whose
    // constructor makes the canvas.
    WidgetCreatorsFirst creators;
    BenchFontCanvas fonts;
    std::unique_ptr<UI::Frame> aidFrame;
    std::unique_ptr<UI::DesignAid> aid;
    std::unique_ptr<UI::Frame> editorFrame;
    UI::PropertyEditor* editor = nullptr;
    std::unique_ptr<UI::Frame> designed;
    UI::Window* windows[2] = {};
};

void propertyEditorSelectionChange(benchmark::State& state) {
    EditorStage stage;
    unsigned turn = 0;
    for (auto _ : state) {
        // The low bit of `turn` gives 0, 1, 0, 1, so no pass selects the window that is already
        // selected.
        stage.aid->setSelection({stage.windows[turn++ & 1u]});
        benchmark::DoNotOptimize(stage.editor->rowNames().size());
    }
    if (stage.editor->rowNames().size() != UI::PropertyEditor::kRowCount)
        state.SkipWithError("the rows were not all filled");
}
BENCHMARK(propertyEditorSelectionChange)->Unit(benchmark::kMicrosecond);

} // namespace
