#pragma once

#include "params/UI/Rect.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI {

class DrawContext;
class Window;

// A border along a rectangle of an owner window, in one of six fixed styles
// (property type "Border Style"). Not a window: the owner keeps it up to date
// and calls draw from its own draw; the owner's effective alpha scales every
// alpha it draws with.
//
// User-interface thread only.
class Borders {
public:
    enum BorderStyle : std::int32_t {
        None = 0,
        Outline = 1,
        ShadowFromTop = 2,
        ShadowFromTopLeft = 3,
        RoundedRect = 4,
        RoundedRectShadowBottomRight = 5,
    };

    // A palette colour name that resolves replaces `color`.
    Borders(Window& owner, std::int32_t style, checked_value<std::uint32_t> color = {},
            checked_value<Rect> rect = {}, checked_value<String> paletteColorName = {});
    virtual ~Borders();
    Borders(const Borders&) = delete;
    Borders& operator=(const Borders&) = delete;

    const Rect& rect() const { return m_rect; }
    void setRect(const Rect& rect) { m_rect = rect; }
    std::int32_t style() const { return m_style; }
    void setStyle(std::int32_t style) { m_style = style; }
    const checked_value<std::uint32_t>& color() const { return m_color; }
    void setColor(checked_value<std::uint32_t> color) { m_color = color; }

    // Nothing without a colour or for a style outside 1 to 5.
    virtual void draw(DrawContext& dc) const;
    // Takes the palette colour again when its name resolves.
    virtual void refreshColor();

    // The colour's alpha byte scaled by the owner's alpha (ties to even),
    // and the same for the colour's alpha scaled by factor / 255 first.
    static std::uint8_t scaledAlpha(std::uint8_t ownerAlpha, unsigned int alpha);
    static std::uint8_t factoredAlpha(std::uint8_t ownerAlpha, unsigned int alpha, unsigned int factor);

private:
    Window* m_owner;
    Rect m_rect{0, 99, 0, 99};
    checked_value<std::uint32_t> m_color;
    std::int32_t m_style;
    checked_value<String> m_paletteColorName;
};

} // namespace UI
