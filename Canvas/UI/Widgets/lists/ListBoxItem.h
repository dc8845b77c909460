#pragma once

#include "Canvas/UI/Widgets/values/SliderGroup.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace Controller {
class BoolParam;
class FloatParam;
}

namespace UI {

class CheckBox;
class ScrubText;
class Image;

// The six optional colours of list rows, in the order rows keep them.
struct ListBoxItemColors {
    checked_value<std::uint32_t> text;
    checked_value<std::uint32_t> selectedText;
    checked_value<std::uint32_t> highlightedFill;
    checked_value<std::uint32_t> highlightedText;
    checked_value<std::uint32_t> selectedFill;
    checked_value<std::uint32_t> fill;
};

// One row of a UI::ListBox: a line of text on an optional background, with
// an optional icon at the left or right end, an optional colour swatch
// before the text (whose value may be appended to it in hexadecimal) and an
// optional embedded check box bound to a parameter the row keeps alive. For
// a client of the accessibility tree the row is one leaf; the list answers
// for it.
//
// User-interface thread only.
class ListBoxItem : public Window {
public:
    // The height is at least 1 pixel; the width starts at 100.
    ListBoxItem(Frame& frame, Window* parent, const String& name, const String& text, DefaultFont font,
                std::shared_ptr<Image> icon, int height, bool selected, const ListBoxItemColors& colors,
                int cellMargin, checked_value<int> elideMode);
    ~ListBoxItem() override;

    const String& text() const { return m_text; }
    // The text as drawn: with the swatch value when it is shown as text.
    String displayText() const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    const std::shared_ptr<Image>& icon() const { return m_icon; }
    // Icon width + 2 x cell left margin; 0 without an icon.
    int iconAreaWidth() const;

    const ListBoxItemColors& colors() const { return m_colors; }
    void setColors(const ListBoxItemColors& colors) { m_colors = colors; }
    void setDividerColor(checked_value<std::uint32_t> color) { m_dividerColor = color; }
    void setIconOnLeft(bool on) { m_iconOnLeft = on; }
    void setHighlightIcon(bool on) { m_highlightIcon = on; }
    void setFont(DefaultFont font) { m_font = font; }
    void setCellLeftMargin(int margin) { m_cellLeftMargin = margin; }
    void setCornerRadius(unsigned int radius) { m_cornerRadius = radius; }
    void setCellMargin(int margin) { m_cellMargin = margin; }
    unsigned int disabledAlpha() const { return m_disabledAlpha; }
    void setDisabledAlpha(unsigned int alpha) { m_disabledAlpha = alpha; }
    const checked_value<std::uint32_t>& swatchColor() const { return m_swatch; }
    void setSwatch(checked_value<std::uint32_t> color, bool asText) {
        m_swatch = color;
        m_swatchAsText = asText;
    }

    // Once per row: a check box named "Checkbox" bound to the parameter,
    // 14 x 14 at the cell left margin, centred vertically.
    void attachCheckBox(std::shared_ptr<Controller::BoolParam> param);
    CheckBox* checkBox() const { return m_checkBox; }
    // Once per row: a scrub text named "Scrub Text" bound to the parameter,
    // 25 x 14 at the cell left margin, centred vertically, whole numbers with
    // a dotted underline.
    void attachScrubText(std::shared_ptr<Controller::FloatParam> param);
    ScrubText* scrubText() const { return m_scrubText; }

    void draw(DrawContext& dc) override;
    bool accessibilityIgnored() override { return false; }
    String accessibleTypeName() override { return String("ListBox"); }
    void colorsRefreshed() override { invalidate(); }

private:
    void setItemText(const String& text);

    ListBoxItemColors m_colors;
    checked_value<std::uint32_t> m_dividerColor;
    String m_text;
    std::shared_ptr<Image> m_icon;
    bool m_iconOnLeft = false;
    bool m_highlightIcon = true;
    DefaultFont m_font;
    bool m_selected;
    unsigned int m_disabledAlpha = 125;
    int m_cellLeftMargin = 4;
    unsigned int m_cornerRadius = 0;
    int m_cellMargin;
    checked_value<std::uint32_t> m_swatch;
    bool m_swatchAsText = true;
    std::shared_ptr<Controller::BoolParam> m_boolParam;
    CheckBox* m_checkBox = nullptr;
    std::shared_ptr<Controller::FloatParam> m_floatParam;
    ScrubText* m_scrubText = nullptr;
    checked_value<int> m_elideMode;
};

} // namespace UI
