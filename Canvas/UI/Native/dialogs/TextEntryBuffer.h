#pragma once

#include <cstddef>
#include <limits>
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
// The text is held within a bound of UTF-16 units (a code point above
// U+FFFF counts two), as an edit control limits its text: typing or
// pasting takes, after the selection went, only as many code points as
// still fit. A text given at the start may be longer; it only stops
// growing. An edit costs what it adds or removes (and the move of the
// text after it), never a pass over the whole text, and answers what it
// changed, so that a layout can follow it as cheaply.
//
// Threads: the user-interface thread of the entry it belongs to.
class TextEntryBuffer {
public:
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    // What an edit did: `removed` code points at `start` gave way to
    // `inserted` ones (both 0 when nothing changed).
    struct Change {
        std::size_t start = 0;
        std::size_t removed = 0;
        std::size_t inserted = 0;
    };

    // All of the text selected, the caret at its end: what an entry shows
    // first.
    explicit TextEntryBuffer(std::u32string text = {}, std::size_t maxUnits = kUnbounded);

    const std::u32string& text() const { return m_text; }
    // The text's length in UTF-16 units.
    std::size_t units() const { return m_units; }
    std::size_t maxUnits() const { return m_maxUnits; }
    // The UTF-16 units typing or pasting can still add, the selection's
    // counted as free (it gives way).
    std::size_t room() const;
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
    // after what came in (what fits of it).
    Change insert(std::u32string_view typed);
    // Back: the selection, else the code point before the caret.
    Change deleteBackward();
    // Delete: the selection, else the code point after the caret.
    Change deleteForward();
    // What the clipboard gave, up to its first line break: a one-line field
    // takes one line. Nothing changes when that line is empty or no room
    // is left.
    Change paste(std::u32string_view clipboardText);

private:
    void moveTo(std::size_t position, bool extend);
    Change eraseSelection();

    std::u32string m_text;
    std::size_t m_maxUnits = kUnbounded;
    std::size_t m_units = 0;
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
};

} // namespace UI::Native
