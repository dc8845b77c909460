/*
 * Edits one line of text in code points while keeping a running count of its UTF-16 units. Caret
 * moves go through moveTo, which clamps them, and text is removed through eraseSelection, which
 * also collapses the selection. Positions and Change count code points but the limit counts units,
 * so the two must not be mixed. m_units must follow each change of m_text, because room() relies
 * on it.
 */
#include "Canvas/UI/Native/dialogs/TextEntryBuffer.h"

#include <algorithm>
#include <utility>

namespace UI::Native {

namespace {

std::size_t unitsOf(char32_t code) {
    return code >= 0x10000 ? 2 : 1;
}

std::size_t unitsOf(std::u32string_view text) {
    std::size_t units = 0;
    for (char32_t code : text)
        units += unitsOf(code);
    return units;
}

} // namespace

// The count reads the member, as the parameter has been moved from; m_text must therefore stay
// declared before m_units.
TextEntryBuffer::TextEntryBuffer(std::u32string text, std::size_t maxUnits)
    : m_text(std::move(text))
    , m_maxUnits(maxUnits)
    , m_units(unitsOf(m_text))
    , m_anchor(0)
    , m_caret(m_text.size()) {}

void TextEntryBuffer::moveTo(std::size_t position, bool extend) {
    m_caret = std::min(position, m_text.size());
    if (!extend)
        m_anchor = m_caret;
}

// The test for 0 is needed because 0 - 1 would wrap and moveTo would clamp it to the end.
void TextEntryBuffer::moveLeft(bool extend) {
    if (!extend && hasSelection())
        moveTo(selectionStart(), false);
    else
        moveTo(m_caret > 0 ? m_caret - 1 : 0, extend);
}

void TextEntryBuffer::moveRight(bool extend) {
    if (!extend && hasSelection())
        moveTo(selectionEnd(), false);
    else
        moveTo(m_caret + 1, extend);
}

void TextEntryBuffer::moveHome(bool extend) {
    moveTo(0, extend);
}

void TextEntryBuffer::moveEnd(bool extend) {
    moveTo(m_text.size(), extend);
}

void TextEntryBuffer::placeCaret(std::size_t position, bool extend) {
    moveTo(position, extend);
}

// The units are counted before the erase, while the characters are still there. An empty selection
// changes nothing and gives a Change of zero counts at the caret.
TextEntryBuffer::Change TextEntryBuffer::eraseSelection() {
    const std::size_t start = selectionStart();
    const std::size_t count = selectionEnd() - start;
    m_units -= unitsOf(std::u32string_view(m_text).substr(start, count));
    m_text.erase(start, count);
    m_caret = m_anchor = start;
    return Change{start, count, 0};
}

std::size_t TextEntryBuffer::room() const {
    const std::size_t start = selectionStart();
    const std::size_t kept =
        m_units - unitsOf(std::u32string_view(m_text).substr(start, selectionEnd() - start));
    // A starting text over the limit would make the subtraction wrap: with 12 units, a limit of 10
    // and 1 selected, 11 are kept and the room is 0.
    return kept < m_maxUnits ? m_maxUnits - kept : 0;
}

TextEntryBuffer::Change TextEntryBuffer::insert(std::u32string_view typed) {
    // The code points that fit; a pair of units that would not fit whole
    // stays out.
    const std::size_t space = room();
    std::size_t taken = 0;
    std::size_t units = 0;
    // Stops at the first code point that does not fit, even if a later one would: with room for 3,
    // "ab", U+1F600, "c" gives only "ab".
    while (taken < typed.size() && units + unitsOf(typed[taken]) <= space)
        units += unitsOf(typed[taken++]);
    Change change = eraseSelection();
    m_text.insert(m_caret, typed.substr(0, taken));
    m_units += units;
    m_caret += taken;
    m_anchor = m_caret;
    change.inserted = taken;
    return change;
}

// Without a selection it selects one code point and erases that: a caret at 3 gives start 2,
// removed 1.
TextEntryBuffer::Change TextEntryBuffer::deleteBackward() {
    if (!hasSelection() && m_caret > 0)
        m_anchor = m_caret - 1;
    return eraseSelection();
}

TextEntryBuffer::Change TextEntryBuffer::deleteForward() {
    if (!hasSelection() && m_caret < m_text.size())
        m_anchor = m_caret + 1;
    return eraseSelection();
}

TextEntryBuffer::Change TextEntryBuffer::paste(std::u32string_view clipboardText) {
    // No more of the clipboard's text is looked at than could go in, so that
    // a paste costs what it adds however long that text is.
    const std::u32string_view head = clipboardText.substr(0, room());
    const std::u32string_view line = head.substr(0, head.find_first_of(U"\r\n"));
    // Returns before insert, which would erase the selection even with nothing to put in.
    if (line.empty())
        return Change{m_caret, 0, 0};
    return insert(line);
}

} // namespace UI::Native
