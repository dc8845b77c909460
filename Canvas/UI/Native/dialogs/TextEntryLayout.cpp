/*
 * Keeps the horizontal geometry of one line of text and converts between logical positions and
 * field pixels. Measured text is held as running offsets and platform-laid text as per-character
 * places; a non-empty place list selects the second form in the queries. Changing the text leaves
 * the scroll and left edge alone, so update has to follow before xOf, spansOf or positionAt give
 * current field coordinates.
 */
#include "Canvas/UI/Native/dialogs/TextEntryLayout.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace UI::Native {

void TextEntryLayout::setText(const std::u32string& text, const Measure& measure) {
    m_places.clear();
    m_offsets.assign(1, 0);
    m_offsets.reserve(text.size() + 1);
    // Negative widths count as zero, so the offsets never decrease, which the binary search in
    // positionAt relies on.
    for (char32_t code : text)
        m_offsets.push_back(m_offsets.back() + std::max(0, measure(code)));
}

void TextEntryLayout::replace(std::size_t start, std::size_t removed, std::u32string_view inserted,
                              const Measure& measure) {
    // A laid-out text keeps no widths to follow: its caller places it again
    // whole.
    if (!m_places.empty())
        return;
    const std::size_t length = m_offsets.size() - 1;
    start = std::min(start, length);
    removed = std::min(removed, length - start);
    const auto first = m_offsets.begin() + static_cast<std::ptrdiff_t>(start) + 1;
    // Read before the erase, as the old end of the replaced stretch gives the shift for what
    // follows. With offsets 0, 5, 12, 20, replacing the second character by one 4 wide gives 0, 5,
    // 9, 17: the tail moves by 9 - 12 = -3.
    const int oldEnd = m_offsets[start + removed];
    m_offsets.erase(first, first + static_cast<std::ptrdiff_t>(removed));
    std::vector<int> added;
    added.reserve(inserted.size());
    int x = m_offsets[start];
    for (char32_t code : inserted) {
        x += std::max(0, measure(code));
        added.push_back(x);
    }
    // The insert may reallocate, so the tail is found from the iterator it returns.
    const auto tail = m_offsets.insert(m_offsets.begin() + static_cast<std::ptrdiff_t>(start) + 1,
                                       added.begin(), added.end()) +
                      static_cast<std::ptrdiff_t>(added.size());
    const int shift = x - oldEnd;
    for (auto it = tail; it != m_offsets.end(); ++it)
        *it += shift;
}

void TextEntryLayout::setPlaces(std::vector<Place> places) {
    m_places = std::move(places);
    int width = 0;
    for (const Place& place : m_places)
        width = std::max(width, place.right);
    // Keeps textWidth, which reads the last offset, valid for both forms.
    m_offsets.assign({0, width});
}

std::vector<std::pair<int, int>> TextEntryLayout::spansOf(std::size_t start, std::size_t end) const {
    if (start >= end)
        return {};
    if (m_places.empty())
        return {{xOf(start), xOf(end)}};
    std::vector<std::pair<int, int>> spans;
    for (std::size_t i = start; i < std::min(end, m_places.size()); ++i)
        spans.emplace_back(m_places[i].left, m_places[i].right);
    // Logical neighbours may lie apart on the line, so merging needs them by left edge: (0,5),
    // (5,9), (12,15) become (0,9), (12,15).
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    for (auto& span : merged) {
        span.first += lineStart();
        span.second += lineStart();
    }
    return merged;
}

int TextEntryLayout::lineXOf(std::size_t position) const {
    if (m_places.empty())
        return m_offsets[std::min(position, m_offsets.size() - 1)];
    if (position < m_places.size()) {
        const Place& at = m_places[position];
        return at.rightToLeft ? at.right : at.left;
    }
    const Place& last = m_places.back();
    return last.rightToLeft ? last.left : last.right;
}

void TextEntryLayout::update(int fieldWidth, std::int32_t alignment, std::size_t caret) {
    const int room = std::max(0, fieldWidth - 2 * kInset);
    const int width = textWidth();
    if (width <= room) {
        m_scroll = 0;
        // In a field of 100 pixels, a text 40 wide starts at 3, 30 or 57.
        m_left = alignment == 0 ? kInset
                                : (alignment == 1 ? (fieldWidth - width) / 2 : fieldWidth - kInset - width);
        return;
    }
    m_left = kInset;
    // The caret is a column of its own: at the text's end it stands right of
    // the last character, and must still be inside the room.
    const int span = std::max(0, room - 1);
    const int caretX = lineXOf(caret);
    if (caretX < m_scroll)
        m_scroll = caretX;
    else if (caretX > m_scroll + span)
        m_scroll = caretX - span;
    // A text that got shorter shows as much of itself as the room holds.
    m_scroll = std::clamp(m_scroll, 0, width - span);
}

int TextEntryLayout::xOf(std::size_t position) const {
    return lineStart() + lineXOf(position);
}

std::size_t TextEntryLayout::positionAt(int x) const {
    const int offset = x - lineStart();
    if (!m_places.empty()) {
        // The character under the point, or the nearest one: the half it
        // falls in as the character reads, its start or its end.
        const auto distance = [offset](const Place& place) {
            return offset < place.left     ? place.left - offset
                   : offset >= place.right ? offset - place.right + 1
                                           : 0;
        };
        std::size_t nearest = 0;
        // The strict comparison keeps the logically first character when distances tie.
        for (std::size_t i = 1; i < m_places.size(); ++i)
            if (distance(m_places[i]) < distance(m_places[nearest]))
                nearest = i;
        const Place& place = m_places[nearest];
        // Doubling avoids rounding the midpoint. For a place from 10 to 20, offset 14 is in the
        // left half: the start reading left to right, the end reading right to left.
        const bool leftHalf = 2 * offset < place.left + place.right;
        return leftHalf != place.rightToLeft ? nearest : nearest + 1;
    }
    const auto after = std::lower_bound(m_offsets.begin(), m_offsets.end(), offset);
    if (after == m_offsets.begin())
        return 0;
    if (after == m_offsets.end())
        return m_offsets.size() - 1;
    const auto before = std::prev(after);
    // The nearer border; a click exactly between two goes to the later.
    const std::size_t index = static_cast<std::size_t>(std::distance(m_offsets.begin(), after));
    // Between borders 5 and 9, offset 6 picks 5 and offset 7 picks 9.
    return offset - *before < *after - offset ? index - 1 : index;
}

} // namespace UI::Native
