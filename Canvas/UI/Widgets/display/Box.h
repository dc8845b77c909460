#pragma once

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>

namespace UI {

// A rectangle window, filled, framed or both, optionally with rounded
// corners and optionally blocking the mouse from what lies behind it; it
// draws its children over itself, so it serves as a panel. Two forms, fixed
// by the constructor:
//   - styled: a fill and a border colour (each optional), a border width and
//     a corner radius, all properties, and a brightness that lightens or
//     darkens both colours when drawn;
//   - simple: the window's "Color", filled or outlined, following a palette
//     colour when one is named.
// Colours draw opaque at the window's effective alpha; their own alpha bytes
// do not apply.
//
// User-interface thread only.
class Box : public Window {
public:
    // The styled form's look, in the order the style family gives it.
    struct Appearance {
        checked_value<std::uint32_t> fillColor;
        checked_value<std::uint32_t> borderColor;
        unsigned int borderWidth = 0;
        // 0: square corners.
        unsigned int cornerRadius = 0;
    };

    // Styled form, 100 x 100 at the current position.
    Box(Frame& frame, Window* parent, const String& name, const Appearance& appearance);
    // Simple form. A palette colour name replaces the colour (also when the
    // palette lacks it); without a rectangle the box is 100 x 100 at the
    // current position. layoutOrigin: a Window::LayoutSaveMode.
    Box(Frame& frame, Window* parent, const String& name, bool outlineOnly, std::int32_t layoutOrigin,
        checked_value<std::uint32_t> color = {}, checked_value<Rect> rect = {},
        checked_value<String> paletteColorName = {});
    ~Box() override;

    bool isStyled() const { return m_styled; }
    const checked_value<std::uint32_t>& fillColor() const { return m_fill; }
    const checked_value<std::uint32_t>& borderColor() const { return m_border; }
    unsigned int borderWidth() const { return m_borderWidth; }
    unsigned int cornerRadius() const { return m_radius; }

    // -100 darkest to 100 lightest, 0 unchanged; absent: no adjustment.
    void setBrightness(checked_value<float> brightness);
    const checked_value<float>& brightness() const { return m_brightness; }
    // Each of red, green and blue becomes 255 x (c / 255)^g with
    // g = 1.4 - ((b + 100) / 200) x 0.8, rounded half away from zero; alpha
    // is kept and an absent colour stays absent.
    static checked_value<std::uint32_t> applyBrightness(checked_value<std::uint32_t> color, float brightness);

    void draw(DrawContext& dc) override;
    String accessibleTypeName() override { return String("Box"); }
    void colorPropertyChanged() override;
    void colorsRefreshed() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;
    bool rightButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;

private:
    using RectOperation = std::function<void(DrawContext& dc, const Rect& rect, DrawContext::DrawMode mode,
                                             std::uint32_t color)>;

    void chooseRectOperation();
    void drawStyled(DrawContext& dc);
    void drawSimple(DrawContext& dc);
    bool blocksMouse() const;
    void applyPaletteColor();
    void takeColorProperty(const char* property, checked_value<std::uint32_t>& stored);
    void fillPropertyChanged();
    void borderPropertyChanged();
    void borderWidthPropertyChanged();
    void radiusPropertyChanged();
    checked_value<std::uint32_t> adjusted(checked_value<std::uint32_t> color) const;

    bool m_styled;
    checked_value<std::uint32_t> m_fill;
    checked_value<std::uint32_t> m_border;
    unsigned int m_borderWidth = 0;
    unsigned int m_radius = 0;
    RectOperation m_rectOperation;
    checked_value<float> m_brightness;
    bool m_outlineOnly = false;
    checked_value<String> m_paletteColorName;
};

} // namespace UI
