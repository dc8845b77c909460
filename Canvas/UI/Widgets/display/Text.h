#pragma once

#include "Canvas/UI/Window.h"

#include "params/UI/Size.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

class DIBits;
class Font;

// Horizontal placement of a text inside its window; any other value places
// as Left. Property type "TextHAlignment" ("Left", "Center", "Right").
enum HAlignment : std::int32_t { HAlignLeft = 0, HAlignCenter = 1, HAlignRight = 2 };

// One line of text drawn in a font of the canvas, in the window's "Color"
// (its RGB; the window's effective alpha is the opacity), placed by the
// alignment and the text top, with an optional background (feathered at its
// edges), an optional drop shadow and an optional pre-rendered image that
// rasterises the text once per change and scale. With auto-size on, the
// window's size follows the text.
//
// Created disabled, so that clicks pass through to what lies below; an owner
// that enables it gets its mouse signals.
//
// User-interface thread only.
class Text : public Window {
public:
    Text(Frame& frame, Window* parent, const String& name, const String& text,
         checked_value<unsigned int> font = {}, std::int32_t layoutOrigin = CodeCreated,
         checked_value<Point> position = {}, checked_value<std::uint32_t> color = {},
         checked_value<String> paletteColorName = {}, bool autoSize = true);
    ~Text() override;

    Signal<> pressed;
    Signal<> released;
    Signal<> doubleClicked;
    // Frame coordinates and the button and modifier bits.
    Signal<const Point&, unsigned int> rightPressed;
    Signal<> fontChanged;

    const String& text() const { return m_text; }
    const checked_value<unsigned int>& fontIndex() const { return m_font; }
    // The canvas's font of the index (font 0 for an absent or unknown one);
    // null when the canvas has no fonts.
    Font* resolvedFont() const;
    void setFont(checked_value<unsigned int> font);
    HAlignment alignment() const { return m_alignment; }
    // The palette colour the text follows whenever colours are refreshed;
    // stored only, applied by the next refresh.
    const checked_value<String>& paletteColorName() const { return m_paletteColorName; }
    void setPaletteColorName(const String& name) { m_paletteColorName = name; }

    void setDropShadow(checked_value<std::uint32_t> color, Point offset);
    void setBackground(checked_value<std::uint32_t> color, unsigned int feather);
    bool isPreRendered() const { return m_preRendered; }
    void setPreRendered(bool preRendered);
    bool autoSizing() const { return m_autoSize; }
    void setAutoSize(bool autoSize);
    int textTop() const { return m_textTop; }
    void setTextTop(int top);
    // Fits the window to the text (only the height when heightOnly); nothing
    // unless auto-size is on.
    void autoSize(bool heightOnly = false);

    // The width of any text in this window's font at the frame's scale.
    int textWidth(const String& text) const;
    // The text shortened with "…" to fit within `width`: mode 0 keeps the
    // head, 1 head and tail, 2 the tail.
    String elidedText(const String& text, int width, int mode) const;
    // The byte offset of the character boundary nearest to x; absent for an
    // empty text.
    checked_value<int> characterIndexAt(Point point) const;

    // The cached image, empty unless pre-rendered and drawn since the last
    // change.
    const std::shared_ptr<DIBits>& preRenderedImage() const { return m_image; }

    void draw(DrawContext& dc) override;
    bool accessibilityIgnored() override { return false; }
    String accessibleTypeName() override { return String("Text"); }
    String accessibleValue() override { return m_text; }
    String accessibleName() override { return Accessible::withoutEnding(getName(), " Label"); }
    std::optional<String> accessibleCurrentValue() override { return m_text; }
    std::int32_t accessibleRole() override { return Accessible::RoleStaticText; }
    void colorChanged() override;
    void alphaChanged() override;
    void colorsRefreshed() override;
    void scaleChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool leftDoubleClick(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;

protected:
    // The background and the text, without the children.
    void drawContent(DrawContext& dc);

private:
    void textPropertyChanged();
    void backgroundPropertyChanged();
    void shadowEnabledChanged();
    void shadowColorPropertyChanged();
    void fontPropertyChanged();
    void alignmentPropertyChanged();
    void applyPaletteColor();
    void dropImage() { m_image.reset(); }
    bool shadowCounts() const { return m_shadowEnabled && m_shadowColor.valid; }
    // How far the text moves so that a shadow up or left stays inside.
    Point shadowCompensation() const;
    void drawBackground(DrawContext& dc);
    void rebuildPreRenderedImage(float scale);
    float frameScale() const;

    String m_text;
    checked_value<unsigned int> m_font;
    bool m_autoSize;
    bool m_preRendered = false;
    HAlignment m_alignment = HAlignLeft;
    checked_value<String> m_paletteColorName;
    bool m_shadowEnabled = true;
    checked_value<std::uint32_t> m_shadowColor;
    Point m_shadowOffset;
    checked_value<std::uint32_t> m_background;
    unsigned int m_feather = 0;
    int m_textTop = 0;
    std::shared_ptr<DIBits> m_image;
};

// The text drawn at the scale into a new bitmap of the size (logical
// pixels), in the colour's RGB with the glyphs' coverage as alpha; the
// pixels the text does not touch are transparent.
std::shared_ptr<DIBits> renderTextToBitmap(const String& text, const Font& font, Size size,
                                           std::uint32_t color, float scale);

} // namespace UI
