#include "Canvas/UI/Native/dialogs/TextEntryBuffer.h"

#include <algorithm>
#include <utility>

namespace UI::Native {

TextEntryBuffer::TextEntryBuffer(std::u32string text)
    : m_text(std::move(text))
    , m_anchor(0)
    , m_caret(m_text.size()) {}

void TextEntryBuffer::moveTo(std::size_t position, bool extend) {
    m_caret = std::min(position, m_text.size());
    if (!extend)
        m_anchor = m_caret;
}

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

void TextEntryBuffer::eraseSelection() {
    const std::size_t start = selectionStart();
    m_text.erase(start, selectionEnd() - start);
    m_caret = m_anchor = start;
}

void TextEntryBuffer::insert(std::u32string_view typed) {
    eraseSelection();
    m_text.insert(m_caret, typed);
    m_caret += typed.size();
    m_anchor = m_caret;
}

void TextEntryBuffer::deleteBackward() {
    if (!hasSelection() && m_caret > 0)
        m_anchor = m_caret - 1;
    eraseSelection();
}

void TextEntryBuffer::deleteForward() {
    if (!hasSelection() && m_caret < m_text.size())
        m_anchor = m_caret + 1;
    eraseSelection();
}

void TextEntryBuffer::paste(std::u32string_view clipboardText) {
    const std::u32string_view line = clipboardText.substr(0, clipboardText.find_first_of(U"\r\n"));
    if (!line.empty())
        insert(line);
}

} // namespace UI::Native
