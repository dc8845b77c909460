/*
 * Accepts drawing and presenting calls and drops them, while the state a painter sets and later
 * reads back lives in a few members. A resize defines the surface rectangle, and later clips are
 * cut down to it, so a size has to be set before a clip can cover anything. Origin and present
 * offset are stored as given and do not affect the clip.
 */
#pragma once

#include "Canvas/UI/DrawContext.h"

#include <optional>
#include <vector>

namespace UITest {

// A draw context that draws nothing. It keeps only what the toolkit reads
// back (clip within the surface, origin, scale, present offset), so that
// frames can paint through it in tests and benchmarks.
class NullDrawContext : public UI::DrawContext {
public:
    NullDrawContext()
        : UI::DrawContext("Null DrawContext") {}

    // Rect takes left, right, top, bottom with inclusive edges, so a size of 100 by 50 becomes
    // Rect(0, 99, 0, 49). The clip is reopened to the whole new surface, which means a clip set
    // before a resize is lost; origin and present offset survive it.
    void resize(UI::Size size, float scale) override {
        m_surface = UI::Rect(0, size.width - 1, 0, size.height - 1);
        m_clip = m_surface;
        m_scale = scale;
    }
    void present(const std::vector<UI::Rect>&, UI::Native::WindowHandle, UI::Native::DeviceHandle) override {}
    void presentRect(const UI::Rect&, UI::Native::WindowHandle, UI::Native::DeviceHandle) override {}
    void clear() override {}
    UI::Point presentOffset() const override { return m_presentOffset; }
    void setPresentOffset(UI::Point offset) override { m_presentOffset = offset; }
    UI::Rect clipRect() const override { return m_clip; }
    // What clipRect returns can be smaller than what was set: on a surface 100 wide, a clip from
    // 50 to 150 reads back as 50 to 99.
    void setClipRect(const UI::Rect& clip) override { m_clip = clip.intersected(m_surface); }
    void setUpdateRegion(const std::optional<UI::Rect>&) override {}
    // The target rectangle is not remembered: whatever setTargetRect receives, this answers a
    // default Rect.
    UI::Rect targetRect() const override { return {}; }
    void setTargetRect(const UI::Rect&) override {}
    UI::Point origin() const override { return m_origin; }
    void setOrigin(UI::Point origin) override { m_origin = origin; }
    float scaleFactor() const override { return m_scale; }

    void drawRect(const UI::Rect&, DrawMode, std::uint32_t, std::uint8_t) override {}
    void drawRoundRect(const UI::Rect&, unsigned, DrawMode, std::uint32_t, std::uint8_t) override {}
    void drawRoundRectOutline(const UI::Rect&, int, int, std::uint32_t, std::uint8_t) override {}
    void drawLine(UI::Point, UI::Point, std::uint32_t, bool, std::uint8_t) override {}
    void drawPixel(UI::Point, std::uint32_t, std::uint8_t) override {}
    void drawTextInRect(const UI::Font&, const UI::Rect&, UI::Point, const String&, std::uint32_t,
                        std::uint8_t, int, int) override {}
    void drawText(const UI::Font&, UI::Point, const String&, std::uint32_t, std::uint8_t) override {}
    void drawImageRect(const UI::Image&, const UI::Rect&, UI::Point, std::uint8_t) override {}
    void drawImage(const UI::Image&, UI::Point, std::uint8_t) override {}
    void drawContext(const UI::MemoryDrawContext&, const UI::Rect&, UI::Point, bool, std::uint8_t) override {}
    void drawSection(const UI::Native::DIBSection&, const UI::Rect&, UI::Point, bool, std::uint8_t) override {
    }
    void drawBitmap(const UI::DIBits&, const UI::Rect&, UI::Point, std::uint8_t) override {}
    void copyContext(const UI::MemoryDrawContext&, const UI::Rect&, UI::Point, bool, std::uint8_t) override {}
    void drawBitmapDithered(const UI::DIBits&, const UI::Rect&, UI::Point, std::uint8_t) override {}
    void drawBitmapInterpolated(const UI::DIBits&, const UI::Rect&, const UI::Rect&, std::uint8_t,
                                int) override {}
    void drawBitmapScaled(const UI::DIBits&, const UI::Rect&, const UI::Rect&, std::uint8_t) override {}

    using UI::DrawContext::drawBitmapScaled;
    using UI::DrawContext::drawImage;
    using UI::DrawContext::drawImageRect;

private:
    // Empty until the first resize.
    UI::Rect m_surface;
    // Lies within m_surface at all times, because resize and setClipRect are its only writers.
    UI::Rect m_clip;
    UI::Point m_origin;
    UI::Point m_presentOffset;
    float m_scale = 1.0f;
};

} // namespace UITest
