#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

class Text;

// Placement of each line of a multi-line text. Property type
// "MultiTextJustification" ("Left", "Center", "Right").
enum Justification : std::int32_t { JustifyLeft = 0, JustifyCenter = 1, JustifyRight = 2 };

// A text of several lines: the text is wrapped to the window's width (only
// at line feeds with auto-size on) and each line is shown by an auto-sized
// UI::Text child named "Text 0", "Text 1" and so on, placed by the
// justification, a hanging indent (the width before a tab, plus 2) and the
// line spacing. Every layout deletes the line windows and makes them anew.
//
// Created disabled, so that clicks pass through; enabled, it reports them.
//
// User-interface thread only.
class MultiText : public Window {
public:
    MultiText(Frame& frame, Window* parent, const String& name, const String& text,
              checked_value<unsigned int> font = {}, bool autoSize = false,
              std::int32_t justification = JustifyLeft, std::int32_t layoutOrigin = CodeCreated,
              checked_value<std::uint32_t> color = {}, bool lazy = false);
    ~MultiText() override;

    Signal<> clicked;
    Signal<> doubleClicked;

    struct Line {
        String text;
        int offset = 0;
    };
    // The lines of a text wrapped for a width (see the .cpp), measured in
    // the window's font at the frame's scale.
    std::vector<Line> wrapText(const String& text, int width) const;

    const String& text() const { return m_text; }
    std::int32_t justification() const { return m_justification; }
    void setJustification(std::int32_t justification);
    std::int32_t lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(std::int32_t spacing);
    // The window's width becomes the line's width, or the widest line's.
    void fitWidthToLines(checked_value<std::uint32_t> line = {});
    // The height of `count` lines (default: the lines there are).
    void fitHeightToLines(checked_value<std::uint32_t> count = {});
    std::size_t lineCount() const { return m_lines.size(); }
    Text* line(std::size_t index) const { return index < m_lines.size() ? m_lines[index].get() : nullptr; }
    void layoutLines();

    void draw(DrawContext& dc) override;
    void geometryChanged() override;
    void colorChanged() override;
    void alphaChanged() override;
    void scaleChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftDoubleClick(Point point, std::uint32_t flags) override;

private:
    void textPropertyChanged();
    void fontPropertyChanged();
    void justificationPropertyChanged();
    Text* addLineWindow();
    int lineHeight() const;
    int measure(const std::string& text) const;

    String m_text;
    checked_value<unsigned int> m_font;
    std::int32_t m_lineSpacing = 0;
    bool m_autoSize;
    bool m_lazy;
    // The line windows; children that this window deletes itself.
    std::vector<OwnedPart<Text>> m_lines;
    int m_laidOutWidth = -1;
    int m_laidOutHeight = -1;
    bool m_laidOut = false;
    std::int32_t m_justification;
};

} // namespace UI
