#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <vector>

namespace UI {

class Font;

// The small window that shows the "ToolTip" text of the window under the
// mouse. Keeps the text and its lines (split at newlines and, with line
// breaking on, broken to fit a maximum pixel width); a derived look draws
// them and sizes the window in layout. The canvas drives the one it has
// installed through the "Text" property, which sets the text.
//
// Widths are measured in font 0 of the canvas at the frame's scale factor.
//
// User-interface thread only.
class ToolTip : public Window {
public:
    ToolTip(Frame& frame, Window* parent);
    ~ToolTip() override;

    // Nothing when equal to the text last given. Otherwise stores it (with
    // the breaks that line breaking inserts), splits it into lines, lays
    // out and repaints.
    void setText(const String& text);
    // The stored text, inserted line breaks included.
    String text() const { return m_text; }
    // "" past the end.
    String line(unsigned int index) const;
    unsigned int lineCount() const { return static_cast<unsigned int>(m_lines.size()); }
    // The width of the widest line.
    int maxLineWidth() const;

    int maximumLineWidth() const { return m_maximumLineWidth; }
    void setMaximumLineWidth(int width) { m_maximumLineWidth = width; }
    bool lineBreaking() const { return m_lineBreaking; }
    void setLineBreaking(bool on) { m_lineBreaking = on; }

    // Sizes the window to the lines.
    virtual void layout() = 0;

protected:
    const std::vector<String>& lines() const { return m_lines; }
    // Font 0 of the canvas; null when the canvas has none.
    Font* font() const;
    float scale() const;

    // The box the plain and the family's looks share: the window is the
    // widest line plus 8 wide and (font height + 2) per line plus 2 high; a
    // one-pixel frame, the fill inside it, and the lines 4 pixels in from the
    // left and 2 from the top, all at the window's effective alpha.
    void fitToLines();
    void drawBoxedLines(DrawContext& dc, std::uint32_t frameColor, std::uint32_t fillColor,
                        std::uint32_t textColor);

private:
    String insertLineBreaks(const String& text) const;

    String m_text;
    checked_value<String> m_given;
    std::vector<String> m_lines;
    int m_maximumLineWidth = 0;
    bool m_lineBreaking = false;
};

} // namespace UI
