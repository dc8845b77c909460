// The style family's combo box popup with the real font engine: opening a
// list of 20 items (sizing the list and its scroll view, placing the host
// window, scrolling the chosen row into view) and drawing it into a memory
// draw context, beside a memcpy of the pixels drawn, the floor no repaint
// of them can beat. The popup's host window is an in-memory one: what the
// system's window manager does is not measured.

#include "BenchFontCanvas.h"

#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A host window that owns its frame and has no native window.
class MemoryHostWindow : public UI::Native::HostWindow {
public:
    MemoryHostWindow(UI::Canvas& canvas, const String& name)
        : m_frame(
              std::make_unique<UI::Frame>(canvas, UI::Point{}, name + " Frame", UI::Rect(0, 199, 0, 199))) {
        m_frame->setHostWindow(this);
    }
    ~MemoryHostWindow() override { m_frame.reset(); }

    UI::Frame* frame() override { return m_frame.get(); }
    UI::Native::WindowHandle nativeWindow() const override { return m_native; }
    void create(UI::Native::WindowHandle, UI::Native::WindowHandle, const String&, const UI::Rect& rect, bool,
                bool, const UI::Native::WindowStyleFlags&, bool) override {
        m_native = 1;
        setWindowRect(rect);
    }
    void createWithSavedGeometry(UI::Native::WindowHandle owner, UI::Native::WindowHandle parent,
                                 const String& title, const UI::Rect& rect, bool, bool show,
                                 const UI::Native::WindowStyleFlags& style, bool, bool) override {
        create(owner, parent, title, rect, false, show, style, false);
    }
    bool isVisible() const override { return m_visible; }
    void show(bool) override { m_visible = true; }
    void hide() override { m_visible = false; }
    void setWindowRect(const UI::Rect& rect) override {
        m_frame->setFrameRect(UI::Rect(0, rect.width() - 1, 0, rect.height() - 1));
    }
    void setMinimumClientSize(checked_value<int>, checked_value<int>) override {}
    void setAuxFlag(bool) override {}
    bool isEmbedded() const override { return false; }
    float scaleFactor() const override { return 1.0f; }
    bool isUnderCursor() const override { return false; }
    void requestCanvasUpdate() override {}
    void forgetCanvasUpdateRequest() override {}
    void setAcceptedDropFormats(const std::set<String>&) override {}

private:
    std::unique_ptr<UI::Frame> m_frame;
    UI::Native::WindowHandle m_native = 0;
    bool m_visible = false;
};

class MemoryHostPlatform : public UI::Native::PlatformSupport {
public:
    std::unique_ptr<UI::Native::HostWindow> createHostWindow(UI::Canvas& canvas, const String& name,
                                                             UI::Native::WindowHandle,
                                                             std::shared_ptr<Util::ConfigFile>) override {
        return std::make_unique<MemoryHostWindow>(canvas, name);
    }
};

struct PopupBench {
    PopupBench() {
        UI::Native::PlatformSupport::install(std::make_shared<MemoryHostPlatform>());
        stage.canvas->widgetCreators().comboBoxPopup = UI::Tamsel::widgetCreatorSet().comboBoxPopup;
        combo = new UI::Tamsel::ComboBox(*stage.frame, nullptr, "Bench");
        combo->setGeometry(10, 10, 150, 21);
        for (int i = 0; i < 20; ++i)
            combo->addItem(String("Preset %1").arg(i));
        combo->chooseItem(12);
    }
    ~PopupBench() {
        delete combo;
        UI::Native::PlatformSupport::install(nullptr);
    }

    BenchFontCanvas stage{400, 300};
    UI::Tamsel::ComboBox* combo = nullptr;
};

void BM_TamselPopupOpenAndDraw(benchmark::State& state) {
    PopupBench bench;
    UI::MemoryDrawContext dc("Bench Popup");
    UI::ScrollView* view = bench.combo->popupScrollView();
    for (auto _ : state) {
        bench.combo->openPopup(UI::Point{5, 5}, false);
        dc.resize(UI::Size{view->width(), view->height()}, 1.0f);
        dc.setOrigin(UI::Point{});
        dc.setClipRect(UI::Rect(0, view->width() - 1, 0, view->height() - 1));
        view->draw(dc);
        benchmark::DoNotOptimize(dc.bitmap()->pixels());
        bench.combo->closePopup();
    }
    state.counters["pixels"] = double(view->width()) * view->height();
}
BENCHMARK(BM_TamselPopupOpenAndDraw);

// The floor: copying the pixels of the open 20-item popup (150 x 150).
void BM_TamselPopupPixelsMemcpy(benchmark::State& state) {
    const std::size_t pixels = 150 * 150;
    std::vector<std::uint32_t> from(pixels, 0xFF202020u);
    std::vector<std::uint32_t> to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TamselPopupPixelsMemcpy);

} // namespace
