#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Window.h"

#include "tests/Canvas/UI/NullDrawContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// A frame's two hot paths, a mouse move and a paint pass, on a tree of 500
// windows, against their floor: a plain recursive walk over the same tree.
// The draw context draws nothing, so the pass measures the frame's own work
// (dirty-list merging, clipping, the window walk).

namespace {

class NullHostWindow : public UI::Native::HostWindow {
public:
    explicit NullHostWindow(UI::Canvas& canvas)
        : m_frame(std::make_unique<UI::Frame>(canvas, UI::Point{}, "Bench Frame", UI::Rect(0, 999, 0, 999))) {
        m_frame->setHostWindow(this);
        m_frame->attachHostWindow(1, &m_drawContext);
        m_frame->setPaintingEnabled(true);
    }
    ~NullHostWindow() override { m_frame.reset(); }
    UI::Frame* frame() override { return m_frame.get(); }
    UI::Native::WindowHandle nativeWindow() const override { return 1; }
    void create(UI::Native::WindowHandle, UI::Native::WindowHandle, const String&, const UI::Rect&, bool,
                bool, const UI::Native::WindowStyleFlags&, bool) override {}
    void createWithSavedGeometry(UI::Native::WindowHandle, UI::Native::WindowHandle, const String&,
                                 const UI::Rect&, bool, bool, const UI::Native::WindowStyleFlags&, bool,
                                 bool) override {}
    bool isVisible() const override { return true; }
    void show(bool) override {}
    void hide() override {}
    void setWindowRect(const UI::Rect&) override {}
    void setMinimumClientSize(checked_value<int>, checked_value<int>) override {}
    void setAuxFlag(bool) override {}
    bool isEmbedded() const override { return false; }
    float scaleFactor() const override { return 1.0f; }
    bool isUnderCursor() const override { return true; }
    void requestCanvasUpdate() override {}
    void forgetCanvasUpdateRequest() override {}
    void setAcceptedDropFormats(const std::set<String>&) override {}

private:
    UITest::NullDrawContext m_drawContext;
    std::unique_ptr<UI::Frame> m_frame;
};

// 20 panels of 24 controls each, plus the root and its panels: 501 windows
// over a 1000 x 1000 frame. Every control wants mouse moves, like sliders.
class BenchTree {
public:
    BenchTree()
        : canvas("Bench", 0, 0, String(), "UI/Layout", UI::StringCacheSettings{})
        , host(canvas) {
        UI::Frame& frame = *host.frame();
        root = new UI::Window(frame, nullptr, "Root");
        root->setGeometry(0, 0, 1000, 1000);
        for (int panel = 0; panel < 20; ++panel) {
            auto* p = new UI::Window(frame, root, "Panel");
            p->setGeometry(0, panel * 50, 1000, 50);
            for (int control = 0; control < 24; ++control) {
                auto* c = new UI::Window(frame, p, "Control");
                c->setGeometry(control * 40 + 2, 2, 36, 46);
                c->setWantsMouseMoves(true);
            }
        }
        frame.onMouseEnteredHost();
        frame.paint(true);
    }
    ~BenchTree() { delete root; }

    UI::Canvas canvas;
    NullHostWindow host;
    UI::Window* root = nullptr;
};

std::size_t countWindows(const UI::Window& window) {
    std::size_t count = 1;
    for (const UI::Window* child : window.childList())
        count += countWindows(*child);
    return count;
}

void BM_TreeWalkFloor(benchmark::State& state) {
    BenchTree tree;
    for (auto _ : state)
        benchmark::DoNotOptimize(countWindows(*tree.root));
    state.counters["windows"] = static_cast<double>(countWindows(*tree.root));
}
BENCHMARK(BM_TreeWalkFloor);

void BM_MouseMove(benchmark::State& state) {
    BenchTree tree;
    UI::Frame& frame = *tree.host.frame();
    // Alternating between two controls, so that the hover set changes.
    int x = 0;
    for (auto _ : state) {
        x = x == 20 ? 60 : 20;
        benchmark::DoNotOptimize(frame.handleMouseEvent(6, UI::Point{x, 525}, 0, 0));
    }
}
BENCHMARK(BM_MouseMove);

void BM_PaintPass100DirtyRects(benchmark::State& state) {
    BenchTree tree;
    UI::Frame& frame = *tree.host.frame();
    for (auto _ : state) {
        // A 10 x 10 grid of separate 8 x 8 regions: nothing merges.
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 10; ++column) {
                const int left = column * 100 + 10;
                const int top = row * 100 + 10;
                frame.invalidate(UI::Rect(left, left + 7, top, top + 7), true);
            }
        }
        frame.paint(true);
    }
}
BENCHMARK(BM_PaintPass100DirtyRects);

} // namespace
