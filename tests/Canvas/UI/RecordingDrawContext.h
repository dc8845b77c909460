#pragma once

#include "Canvas/UI/DrawContext.h"

#include <optional>
#include <string>
#include <vector>

namespace UITest {

// A draw context that draws nothing and records what the toolkit asked of
// it: every fill with its clip and origin, the update regions, the sizes and
// the presented rectangles, in one event list for order checks.
class RecordingDrawContext : public UI::DrawContext {
public:
    struct Fill {
        UI::Rect rect;
        std::uint32_t color = 0;
        UI::Rect clip;
        UI::Point origin;
    };

    RecordingDrawContext()
        : UI::DrawContext("Test DrawContext") {}

    std::vector<std::string> events;
    std::vector<Fill> fills;
    std::vector<std::vector<UI::Rect>> presented;
    std::vector<std::optional<UI::Rect>> updateRegions;
    UI::Point presentOffsetValue;
    float scale = 1.0f;
    UI::Size surface{-1, -1};

    void resize(UI::Size size, float newScale) override {
        surface = size;
        scale = newScale;
        m_clip = UI::Rect(0, size.width - 1, 0, size.height - 1);
        events.push_back("resize");
    }
    void present(const std::vector<UI::Rect>& rects, UI::Native::WindowHandle, UI::Native::DeviceHandle) override {
        presented.push_back(rects);
        events.push_back("present");
    }
    void presentRect(const UI::Rect&, UI::Native::WindowHandle, UI::Native::DeviceHandle) override {}
    void clear() override {}
    UI::Point presentOffset() const override { return presentOffsetValue; }
    void setPresentOffset(UI::Point offset) override { presentOffsetValue = offset; }
    UI::Rect clipRect() const override { return m_clip; }
    void setClipRect(const UI::Rect& clip) override {
        m_clip = clip.intersected(UI::Rect(0, surface.width - 1, 0, surface.height - 1));
    }
    void setUpdateRegion(const std::optional<UI::Rect>& region) override { updateRegions.push_back(region); }
    UI::Rect targetRect() const override { return {}; }
    void setTargetRect(const UI::Rect&) override {}
    UI::Point origin() const override { return m_origin; }
    void setOrigin(UI::Point origin) override { m_origin = origin; }
    float scaleFactor() const override { return scale; }

    void drawRect(const UI::Rect& rect, DrawMode mode, std::uint32_t color, std::uint8_t) override {
        if (mode != DrawMode::Fill)
            return;
        fills.push_back(Fill{rect, color, m_clip, m_origin});
        events.push_back("fill");
    }
    void drawRoundRect(const UI::Rect&, unsigned, DrawMode, std::uint32_t, std::uint8_t) override {}
    void drawRoundRectOutline(const UI::Rect&, int, int, std::uint32_t, std::uint8_t) override {}
    void drawLine(UI::Point, UI::Point, std::uint32_t, bool, std::uint8_t) override {}
    void drawPixel(UI::Point, std::uint32_t, std::uint8_t) override {}
    void drawTextInRect(const UI::Font&, const UI::Rect&, UI::Point, const String&, std::uint32_t, std::uint8_t,
                        int, int) override {}
    void drawText(const UI::Font&, UI::Point, const String&, std::uint32_t, std::uint8_t) override {}
    void drawImageRect(const UI::Image&, const UI::Rect&, UI::Point, std::uint8_t) override {}
    void drawImage(const UI::Image&, UI::Point, std::uint8_t) override {}
    void drawContext(const UI::MemoryDrawContext&, const UI::Rect&, UI::Point, bool, std::uint8_t) override {}
    void drawSection(const UI::Native::DIBSection&, const UI::Rect&, UI::Point, bool, std::uint8_t) override {}
    void drawBitmap(const UI::DIBits&, const UI::Rect&, UI::Point, std::uint8_t) override {}
    void copyContext(const UI::MemoryDrawContext&, const UI::Rect&, UI::Point, bool, std::uint8_t) override {}
    void drawBitmapDithered(const UI::DIBits&, const UI::Rect&, UI::Point, std::uint8_t) override {}
    void drawBitmapInterpolated(const UI::DIBits&, const UI::Rect&, const UI::Rect&, std::uint8_t, int) override {}
    void drawBitmapScaled(const UI::DIBits&, const UI::Rect&, const UI::Rect&, std::uint8_t) override {}

    using UI::DrawContext::drawBitmapScaled;
    using UI::DrawContext::drawImage;
    using UI::DrawContext::drawImageRect;

private:
    UI::Rect m_clip;
    UI::Point m_origin;
};

} // namespace UITest
