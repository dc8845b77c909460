#pragma once

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/text/PlatformTextLayout.h"

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace UI {

class Canvas;
class FreeTypeFont;
class SystemFontRenderer;
namespace Native {
class DIBSection;
}

// The toolkit's font: every text a widget measures, shortens or draws goes
// through one. A canvas makes its fonts from FontSpecs and lends them
// out.
//
// The renderer is chosen once, at construction: the toolkit's own outline
// engine (FreeTypeFont, or FreeTypeFontAGG for anti-alias mode 2) unless the
// FontSpec asks for the system renderer, the user setting
// "ForceSystemFontRenderer" (under "SOFTWARE/Quorlan") is on, or no face
// could be loaded; then the system renderer (SystemFontRenderer). Metrics
// are whole pixels at scale 1.
//
// Widths go through the canvas's string-measurement cache when the canvas
// keeps one and has no text transform.
//
// User-interface thread only.
class Font : public Trackable {
public:
    enum ElideMode : int { ElideEnd = 0, ElideMiddle = 1 };

    Font(Canvas& canvas, const FontSpec& spec);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    Canvas& canvas() const { return *m_canvas; }
    const FontSpec& spec() const { return m_spec; }
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int lineHeight() const { return m_lineHeight; }
    // The outline engine; null for a system-rendered font.
    FreeTypeFont* renderer() const { return m_renderer.get(); }
    SystemFontRenderer* systemRenderer() const { return m_system.get(); }

    // Width in pixels at scale 1 of the glyphs laid out at the scale.
    int textWidth(const String& text) const;
    int textWidthScaled(const String& text, float scale) const;
    // The renderer's width, without the cache.
    int measureUncached(const String& text, float scale) const;

    // The text shortened to fit strictly within maxWidth, with the ellipsis
    // (default "...", written back into an absent argument) at its end, or
    // in its middle for ElideMiddle. Never cuts a UTF-8 sequence; answers
    // the empty text when the ellipsis alone does not fit.
    String elideText(const String& text, int maxWidth, int mode, checked_value<String>& ellipsis) const;
    String elideText(const String& text, int maxWidth, int mode = ElideEnd) const;

    // The width and the drawing of the text of the toolkit's message boxes
    // and text entry, which stand in for the system's: a text with right-
    // to-left or joining characters, or with characters the font's face
    // lacks (needsPlatformLayout), laid out as the platform lays out the
    // text of its dialogs and edit controls (PlatformTextLayout over
    // layoutFaces, placed as drawText places it), whatever engine draws the
    // font's other texts; any other text as textWidthScaled and drawText
    // have it.
    int platformTextWidth(const String& text, float scale) const;
    Rect drawPlatformText(Point point, const String& text, std::uint32_t color, std::uint8_t alpha,
                          const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                          int verticalAlignment, const Rect& box) const;

    // Whether the platform lays the text out when this font draws it as the
    // platform would (PlatformTextLayout's needsPlatformLayout for the
    // font's face).
    bool needsPlatformLayout(std::u32string_view text) const;

    // The faces the platform lays this font's text out with at a scale
    // (PlatformTextLayout): the outline engine's face, then the canvas's
    // fallback fonts' faces; the system renderer's face alone. None when the
    // font has no face.
    std::vector<PlatformTextLayout::Face> layoutFaces(float scale) const;

    // A line laid out as the platform lays it out, with what it was laid
    // out from.
    struct PlatformLine {
        std::u32string text;
        float scale = 1.0f;
        std::vector<PlatformTextLayout::Face> faces;
        PlatformTextLayout layout;
    };
    // The text laid out over layoutFaces at the scale, whether it needs the
    // layout or not. While a caller holds the line, this font's measuring
    // and drawing of the same text at the same scale (platformTextWidth,
    // drawPlatformText) take it rather than shaping the text again: the
    // text entry holds its line's, so that a key shapes a long line once and
    // not again for each drawing of it.
    std::shared_ptr<const PlatformLine> platformLine(std::u32string_view text, float scale) const;

    // How far each character (code point) of a paragraph moves the pen in
    // one layout of the whole paragraph (pixels at scale 1 of a layout at
    // the scale, logical order, rounded so that they add up): the laid-out
    // characters' stretches for a text the platform lays out, else the
    // outline engine's advances with kerning. A line breaker reads a
    // paragraph's breaks from them; a line measured alone (platformTextWidth)
    // can differ at its ends. Empty when the font has no face.
    std::vector<int> platformAdvances(std::u32string_view text, float scale) const;

    // Draws into the target (logical point, clip and box; scaled by the
    // target's scale factor) and answers the logical rectangle the text
    // covers; empty when nothing was drawn directly.
    Rect drawText(Point point, const String& text, std::uint32_t color, std::uint8_t alpha, const Rect& clip,
                  Native::DIBSection& target, int horizontalAlignment, int verticalAlignment,
                  const Rect& box) const;

private:
    // The text (filtered already) laid out as the platform lays it out (a
    // held line when there is one); nothing when it needs no layout or the
    // system renderer draws it, which lays its texts out itself.
    std::shared_ptr<const PlatformLine> platformLayout(const String& shown, float scale) const;
    Rect draw(Point point, const String& text, std::uint32_t color, std::uint8_t alpha, const Rect& clip,
              Native::DIBSection& target, int horizontalAlignment, int verticalAlignment, const Rect& box,
              bool platformLayoutWanted) const;

    Canvas* m_canvas;
    FontSpec m_spec;
    int m_ascent = 1;
    int m_descent = 1;
    int m_lineHeight = 1;
    std::unique_ptr<FreeTypeFont> m_renderer;
    std::unique_ptr<SystemFontRenderer> m_system;
    // The last line platformLine made, while someone holds it.
    mutable std::weak_ptr<const PlatformLine> m_heldLine;
};

} // namespace UI
