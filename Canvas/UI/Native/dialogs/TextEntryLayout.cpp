#include "Canvas/UI/Native/dialogs/TextEntryLayout.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace UI::Native {

void TextEntryLayout::setText(const std::u32string& text, const Measure& measure) {
    m_offsets.assign(1, 0);
    m_offsets.reserve(text.size() + 1);
    for (char32_t code : text)
        m_offsets.push_back(m_offsets.back() + std::max(0, measure(code)));
}

void TextEntryLayout::replace(std::size_t start, std::size_t removed, std::u32string_view inserted,
                              const Measure& measure) {
    const std::size_t length = m_offsets.size() - 1;
    start = std::min(start, length);
    removed = std::min(removed, length - start);
    const auto first = m_offsets.begin() + static_cast<std::ptrdiff_t>(start) + 1;
    const int oldEnd = m_offsets[start + removed];
    m_offsets.erase(first, first + static_cast<std::ptrdiff_t>(removed));
    std::vector<int> added;
    added.reserve(inserted.size());
    int x = m_offsets[start];
    for (char32_t code : inserted) {
        x += std::max(0, measure(code));
        added.push_back(x);
    }
    const auto tail = m_offsets.insert(m_offsets.begin() + static_cast<std::ptrdiff_t>(start) + 1,
                                       added.begin(), added.end()) +
                      static_cast<std::ptrdiff_t>(added.size());
    const int shift = x - oldEnd;
    for (auto it = tail; it != m_offsets.end(); ++it)
        *it += shift;
}

void TextEntryLayout::update(int fieldWidth, std::int32_t alignment, std::size_t caret) {
    const int room = std::max(0, fieldWidth - 2 * kInset);
    const int width = textWidth();
    if (width <= room) {
        m_scroll = 0;
        m_left = alignment == 0 ? kInset
                                : (alignment == 1 ? (fieldWidth - width) / 2 : fieldWidth - kInset - width);
        return;
    }
    m_left = kInset;
    // The caret is a column of its own: at the text's end it stands right of
    // the last character, and must still be inside the room.
    const int span = std::max(0, room - 1);
    const int caretX = m_offsets[std::min(caret, m_offsets.size() - 1)];
    if (caretX < m_scroll)
        m_scroll = caretX;
    else if (caretX > m_scroll + span)
        m_scroll = caretX - span;
    // A text that got shorter shows as much of itself as the room holds.
    m_scroll = std::clamp(m_scroll, 0, width - span);
}

int TextEntryLayout::xOf(std::size_t position) const {
    return m_left - m_scroll + m_offsets[std::min(position, m_offsets.size() - 1)];
}

std::size_t TextEntryLayout::positionAt(int x) const {
    const int offset = x - (m_left - m_scroll);
    const auto after = std::lower_bound(m_offsets.begin(), m_offsets.end(), offset);
    if (after == m_offsets.begin())
        return 0;
    if (after == m_offsets.end())
        return m_offsets.size() - 1;
    const auto before = std::prev(after);
    // The nearer border; a click exactly between two goes to the later.
    const std::size_t index = static_cast<std::size_t>(std::distance(m_offsets.begin(), after));
    return offset - *before < *after - offset ? index - 1 : index;
}

} // namespace UI::Native
