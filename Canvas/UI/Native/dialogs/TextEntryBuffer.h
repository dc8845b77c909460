#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace UI::Native {

// The text of a text entry with its caret and selection, edited as a
// one-line edit control edits it. Positions lie between code points (0
// before the first, size() after the last), so the caret never splits a
// character; the selection runs between the anchor and the caret, in
// either order, and is empty where they meet.
//
// Moving with `extend` (Shift held) moves only the caret and so grows or
// shrinks the selection; moving without it collapses the selection: Left
// to its start, Right to its end, Home and End to the ends of the text.
// Typing and pasting replace the selection.
//
// Threads: the user-interface thread of the entry it belongs to.
class TextEntryBuffer {
public:
    // All of the text selected, the caret at its end: what an entry shows
    // first.
    explicit TextEntryBuffer(std::u32string text = {});

    const std::u32string& text() const { return m_text; }
    std::size_t caret() const { return m_caret; }
    std::size_t anchor() const { return m_anchor; }
    bool hasSelection() const { return m_caret != m_anchor; }
    std::size_t selectionStart() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    std::size_t selectionEnd() const { return m_caret < m_anchor ? m_anchor : m_caret; }

    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveHome(bool extend);
    void moveEnd(bool extend);
    // A click: the caret to a position (past the end means the end).
    void placeCaret(std::size_t position, bool extend);

    // Replaces the selection, or inserts at the caret, and leaves the caret
    // after what came in.
    void insert(std::u32string_view typed);
    // Back: the selection, else the code point before the caret.
    void deleteBackward();
    // Delete: the selection, else the code point after the caret.
    void deleteForward();
    // What the clipboard gave, up to its first line break: a one-line field
    // takes one line. Nothing changes when that line is empty.
    void paste(std::u32string_view clipboardText);

private:
    void moveTo(std::size_t position, bool extend);
    void eraseSelection();

    std::u32string m_text;
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
};

} // namespace UI::Native
