// The standard widgets with the real font engine: laying out a multi-line
// text of 200 characters into wrapped line windows; drawing a 470 x 223
// panel of texts, buttons, check boxes, radio buttons and a multi-line
// caption, and one of bordered and rounded boxes, lines, a legend of six
// items and a three-line tool tip, into a memory draw context; beside a
// memcpy of that surface, the floor no repaint of it can beat. A list box of
// 1000 rows paged down and repainted, and one hit test in it, beside a plain
// walk over the rectangles of the rows in view, the floor of any hit test.

#include "BenchFontCanvas.h"

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/OnOffButton.h"
#include "Canvas/UI/Widgets/buttons/RadioButton.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/Bitmap.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/Legend.h"
#include "Canvas/UI/Widgets/display/Line.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "Canvas/UI/Widgets/popups/SimpleToolTip.h"

#include "params/EnumParamMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the widgets' layout, painting and hit testing on a stage that each case builds anew. A
// WidgetBench owns the canvas and frame, one of its build functions fills them, and the benchmark
// functions then repeat a single operation in their timed loops, with the setup left outside. The
// two panel cases share drawPanel, and the paging case repeats its steps for a list. The cases
// that paint or copy the surface count the same bytes per pass, so their rates can be compared
// directly.
constexpr int kWidth = 470;
constexpr int kHeight = 223;

const String
    kParagraph("The monitor plays what the editor sends, block by block, through the host's output. "
               "Connect the editor, choose the channels\tand the monitor follows every change of the "
               "transport without delay.");

// The destructor's body runs before any member is destroyed, so the panel goes while the frame it
// was created on and the parameter its radio buttons point to still exist. Call one build function
// at most for each bench: a second would overwrite the only pointer through which the first panel
// is deleted.
struct WidgetBench {
    ~WidgetBench() { delete panel; }

    // The monitor window's kind of content.
    void buildPanel() {
        panel = new UI::Window(*stage.frame, nullptr, "Panel");
        panel->setGeometry(0, 0, kWidth, kHeight);
        auto* status = new UI::Text(*stage.frame, panel, "Status", "Monitor Status: Connected", {},
                                    UI::Window::CodeCreated, UI::Point{10, 8}, 0xFFE0E8F0u);
        status->setBackground(0xFF203040u, 3);
        new UI::Bitmap(*stage.frame, panel, "Logo", UI::Window::CodeCreated);
        // Buttons 100 wide at a step of 110 start at x = 10, 120 and 230. The last ends at 330,
        // clear of the Bypass switch at 360.
        for (int i = 0; i < 3; ++i) {
            auto* button =
                new UI::SimplePushButton(*stage.frame, panel, "Button " + std::to_string(i), "Apply", "");
            button->setGeometry(10 + 110 * i, 40, 100, 22);
        }
        for (int i = 0; i < 3; ++i) {
            auto* box = new UI::CheckBox(*stage.frame, panel, "Channel " + std::to_string(i), "Channel");
            box->setGeometry(10, 75 + 18 * i, 100, 12);
            // The three buttons share one parameter and stand for its values 0, 1 and 2, which is
            // the whole range given to rate below. A fourth button would need that range widened.
            new UI::RadioButton(*stage.frame, panel, "Rate " + std::to_string(i), &rate, unsigned(i));
        }
        auto* bypass = new UI::OnOffButton(*stage.frame, panel, "Bypass");
        bypass->setCaption("Bypass");
        bypass->setGeometry(360, 40, 90, 22);
        caption = new UI::MultiText(*stage.frame, panel, "Help", kParagraph);
        caption->setGeometry(150, 80, 300, 130);
    }

    // Panels of boxes with dividing lines, a legend and a tool tip.
    void buildBoxPanel() {
        panel = new UI::Window(*stage.frame, nullptr, "Box Panel");
        panel->setGeometry(0, 0, kWidth, kHeight);
        auto* background =
            new UI::Box(*stage.frame, panel, "Background", UI::Box::Appearance{0xFF202830u, {}, 0, 0});
        background->setGeometry(0, 0, kWidth, kHeight);
        // The boxes differ on purpose, so that one repaint covers several cases: the last
        // appearance value runs 0, 4, 8, 12 and the brightness 0, 25, 50, 75. At a step of 115
        // they start at x = 10, 125, 240 and 355, the last ending at 460 within the 470 of the
        // surface.
        for (int i = 0; i < 4; ++i) {
            auto* box = new UI::Box(*stage.frame, panel, "Module " + std::to_string(i),
                                    UI::Box::Appearance{0xFF304050u, 0xFF8090A0u, 2, unsigned(4 * i)});
            box->setGeometry(10 + 115 * i, 10, 105, 120);
            box->setBrightness(float(25 * i));
            // Rect takes left, right, top, bottom: the line runs from x = 5 to 99 at y = 60, which
            // leaves 5 units free on either side of a box 105 wide.
            new UI::Line(*stage.frame, box, "Divider", UI::Window::CodeCreated, UI::Rect(5, 99, 60, 60),
                         0xFFA0A0A0u);
        }
        auto* legend = new UI::Legend(*stage.frame, panel, "Legend");
        for (int i = 0; i < 6; ++i)
            legend->addItem(0xFF0080FFu + 0x2000u * unsigned(i), "Channel " + std::to_string(i + 1));
        legend->move(10, 140);
        auto* tip = new UI::SimpleToolTip(*stage.frame);
        tip->setText("Input level\nOutput level\nLatency in samples");
        // The tip is created without a parent; putting it under the panel makes it part of what
        // drawPanel paints. The position that follows is set after the change of parent.
        tip->reparent(panel);
        tip->move(300, 150);
    }

    // A list of 1000 rows filling the surface, its scroll bars from the
    // basic creator set.
    UI::ListBox* buildListBox() {
        // The creator set is initialised and handed to the canvas before the list is constructed,
        // so that it is in place when the list needs its scroll bars.
        UI::initBasicWidgetCreatorSet();
        stage.canvas->widgetCreators() = UI::basicWidgetCreatorSet();
        auto* list = new UI::ListBox(*stage.frame, nullptr, "Channels");
        // Stored as the panel so that the destructor deletes the list; the pointer returned is
        // only borrowed.
        panel = list;
        list->setGeometry(0, 0, kWidth, kHeight);
        for (int i = 0; i < 1000; ++i)
            list->addItem("Channel " + std::to_string(i + 1));
        return list;
    }

    BenchFontCanvas stage{kWidth, kHeight};
    // Owned, and null until a build function runs. layOutMultiText calls none, and the delete of a
    // null pointer then does nothing.
    UI::Window* panel = nullptr;
    UI::MultiText* caption = nullptr;
    Controller::EnumParamMemory rate{0u, value_range<unsigned int>{0u, 2u}};
};

void layOutMultiText(benchmark::State& state) {
    WidgetBench bench;
    auto* text = new UI::MultiText(*bench.stage.frame, nullptr, "Help", kParagraph);
    text->setGeometry(0, 0, 200, 200);
    for (auto _ : state) {
        // Called directly, so that each pass does the whole layout again although neither the text
        // nor the width of 200 has changed.
        text->layoutLines();
        benchmark::DoNotOptimize(text->lineCount());
    }
    state.SetLabel(std::to_string(text->lineCount()) + " lines");
    // This text was never stored in bench.panel, so it is deleted here, before the bench and its
    // frame go at the end of the function.
    delete text;
}

void drawPanel(benchmark::State& state, UI::Window& panel) {
    UI::MemoryDrawContext dc("Bench");
    dc.resize(UI::Size{kWidth, kHeight}, 1.0f);
    for (auto _ : state) {
        // Origin and clip are set again on each pass, so that every repaint starts from the same
        // state whatever the one before left in the context. The clip's edges are inclusive: 0 to
        // 469 and 0 to 222.
        dc.setOrigin(UI::Point{});
        dc.setClipRect(UI::Rect(0, kWidth - 1, 0, kHeight - 1));
        dc.drawRect(UI::Rect(0, kWidth - 1, 0, kHeight - 1), UI::DrawContext::DrawMode::Fill, 0xFF101820u,
                    255);
        UI::drawWindow(dc, panel);
    }
    // Four bytes for each pixel of the surface, 470 * 223 * 4 = 419,240 a pass, however much of it
    // the widgets cover.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void drawWidgetPanel(benchmark::State& state) {
    WidgetBench bench;
    bench.buildPanel();
    drawPanel(state, *bench.panel);
}

void drawBoxPanel(benchmark::State& state) {
    WidgetBench bench;
    bench.buildBoxPanel();
    drawPanel(state, *bench.panel);
}

void surfaceMemcpy(benchmark::State& state) {
    std::vector<std::uint32_t> from(std::size_t(kWidth) * kHeight, 0xFF101820u);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied words as read, so that it can't drop the repeated,
        // identical copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void pageListBoxAndRepaint(benchmark::State& state) {
    WidgetBench bench;
    UI::ListBox* list = bench.buildListBox();
    UI::MemoryDrawContext dc("Bench");
    dc.resize(UI::Size{kWidth, kHeight}, 1.0f);
    list->selectItem(0, true);
    for (auto _ : state) {
        // Starts over from the top once the last row is selected (999 + 1 >= 1000), so that page
        // down has rows left to move through however many passes are run. No selection counts as
        // row 0.
        if (list->currentItem().valueOr(0) + 1 >= list->itemCount())
            list->selectItem(0, true);
        list->keyDown(UI::ListBox::kPageDown, 0, false);
        dc.setOrigin(UI::Point{});
        dc.setClipRect(UI::Rect(0, kWidth - 1, 0, kHeight - 1));
        UI::drawWindow(dc, *list);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// The middle of the list in view, the point on the last row shown.
constexpr UI::Point kListProbe{kWidth / 2, kHeight - 10};

void hitTestListBox(benchmark::State& state) {
    WidgetBench bench;
    UI::ListBox* list = bench.buildListBox();
    // Row 500 puts the view deep in the list, so the hit test isn't timed at the easy position of
    // an unscrolled list.
    list->scrollToItem(500u);
    for (auto _ : state)
        benchmark::DoNotOptimize(list->itemIndexAt(kListProbe));
}

void walkVisibleRows(benchmark::State& state) {
    WidgetBench bench;
    UI::ListBox* list = bench.buildListBox();
    list->scrollToItem(500u);
    // Gathered before the timed loop, so that the floor contains no widget calls, only rectangle
    // tests. The rectangles stay valid because nothing scrolls the list afterwards.
    std::vector<UI::Rect> shown;
    for (unsigned int i = 0; i < list->itemCount(); ++i) {
        if (list->getItem(i)->isVisible())
            shown.push_back(list->getItem(i)->frameRect());
    }
    for (auto _ : state) {
        int found = -1;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // The walk stops at the first rectangle that holds the point. With the probe near the
            // bottom edge, it has to pass the rows above first, which is close to its longest run.
            if (shown[i].contains(kListProbe)) {
                found = int(i);
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::to_string(shown.size()) + " rows in view");
}

BENCHMARK(layOutMultiText);
BENCHMARK(drawWidgetPanel);
BENCHMARK(drawBoxPanel);
BENCHMARK(surfaceMemcpy);
BENCHMARK(pageListBoxAndRepaint);
BENCHMARK(hitTestListBox);
BENCHMARK(walkVisibleRows);

} // namespace
