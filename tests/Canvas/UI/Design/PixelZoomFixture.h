#pragma once

#include "Canvas/UI/Widgets/DrawRecorder.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"

#include "params/BoolParam.h"
#include "params/FloatParam.h"

#include "kvbase/util/ConfigFile.h"

#include "platform/RunLoop.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PixelZoomTesting {

// The drawing operations of one paint, in order.
struct Drawn {
    std::vector<WidgetTest::DrawRecorder::Op> ops;
    std::vector<WidgetTest::DrawRecorder::Op> of(WidgetTest::DrawRecorder::Kind kind) const {
        std::vector<WidgetTest::DrawRecorder::Op> found;
        for (const auto& op : ops)
            if (op.kind == kind)
                found.push_back(op);
        return found;
    }
};

// A pixel zoom in the main frame of the widget fixture, sampling a source
// frame of its own whose memory draw context holds a 40 x 30 picture in
// which every pixel has a colour of its own (sourceColor). The pointer is
// put over a source pixel with pointAt; the repaint timer runs on a loop on
// the fixture's clock. The main frame is made large enough for every
// window size the tests use, so events reach the pixel zoom through it.
class PixelZoomFixture : public WidgetTest::WidgetFixture {
protected:
    static constexpr int kSourceWidth = 40;
    static constexpr int kSourceHeight = 30;
    static constexpr UI::Native::WindowHandle kSourceHandle = 7000;

    PixelZoomFixture() {
        frame().setFrameRect(UI::Rect(0, 799, 0, 799));
        sourceContext.resize(UI::Size{kSourceWidth, kSourceHeight}, 1.0f);
        for (int y = 0; y < kSourceHeight; ++y)
            for (int x = 0; x < kSourceWidth; ++x)
                sourceContext.drawPixel(UI::Point{x, y}, sourceColor(x, y), 255);
        source->attachHostWindow(kSourceHandle, &sourceContext);
        platform->clientOrigins[kSourceHandle] = UI::Point{1000, 500};
    }
    ~PixelZoomFixture() override {
        delete zoom;
        source.reset();
    }

    static std::uint32_t sourceColor(int x, int y) {
        return 0xFF000040u | std::uint32_t(40 + 5 * x) << 16 | std::uint32_t(40 + 5 * y) << 8;
    }

    // The magnified area keeps this far from the band of readouts and
    // controls.
    static constexpr int kViewGap = 4;

    // Makes the pixel zoom (once the test has put its settings in the
    // store), `width` wide with `aboveBand` pixels above its band of
    // readouts and controls: room for (width - 8) / zoom columns and
    // (aboveBand - kViewGap) / zoom rows of source pixels.
    UI::PixelZoom& build(int width = 8 + 8 * 5, int aboveBand = kViewGap + 8 * 3) {
        zoom = new UI::PixelZoom(frame(), store, UI::SimpleTimerServices{loop, nullptr});
        resize(width, aboveBand);
        zoom->setSourceFrame(source.get());
        return *zoom;
    }
    // The band's height follows the width alone.
    void resize(int width, int aboveBand) {
        zoom->setGeometry(0, 0, width, aboveBand);
        zoom->setGeometry(0, 0, width, zoom->bandHeight() + aboveBand);
    }

    // The source frame goes, telling the pixel zoom as the design aid does.
    void destroySource() {
        zoom->forgetFrame(source.get());
        source.reset();
    }

    void hideDesignGrids() {
        for (unsigned int grid = 0; grid < UI::PixelZoom::designGridCount(); ++grid)
            zoom->designGridShownParam(grid)->setValue(false);
    }

    void pointAt(int x, int y) { platform->pointer = UI::Point{1000 + x, 500 + y}; }

    // The pixel zoom's picture, drawn alone into a memory context.
    std::shared_ptr<UI::DIBits> render() {
        UI::MemoryDrawContext dc("Pixel Zoom Test");
        dc.resize(UI::Size{zoom->width(), zoom->height()}, 1.0f);
        dc.setOrigin(UI::Point{});
        dc.setClipRect(UI::Rect(0, zoom->width() - 1, 0, zoom->height() - 1));
        zoom->draw(dc);
        return dc.snapshot();
    }

    // The drawing operations of one paint, in order.
    Drawn record() {
        WidgetTest::DrawRecorder recorder(UI::Size{zoom->width(), zoom->height()});
        drawAlone(*zoom, recorder);
        return Drawn{recorder.ops};
    }

    bool mouseAt(std::int32_t kind, UI::Point point, std::uint32_t flags = 0, std::int32_t wheel = 0) {
        return frame().handleMouseEvent(kind, point, flags, wheel);
    }

    // The view point at the centre of a source pixel's block.
    UI::Point viewPointOf(int x, int y) const {
        const int z = int(zoom->zoomParam().getValue() + 0.5f);
        return UI::Point{zoom->viewRect().left + (x - zoom->sourceRect().left) * z + z / 2,
                         zoom->viewRect().top + (y - zoom->sourceRect().top) * z + z / 2};
    }

    std::shared_ptr<Util::ConfigFile> store = std::make_shared<Util::ConfigFile>("SOFTWARE/Quorlan");
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::create(clock);
    UI::MemoryDrawContext sourceContext{"Source"};
    std::unique_ptr<UI::Frame> source =
        std::make_unique<UI::Frame>(*canvas, UI::Point{}, "Source Frame", UI::Rect(0, 39, 0, 29));
    UI::PixelZoom* zoom = nullptr;
};

} // namespace PixelZoomTesting
