#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace UI::Native {

// Where the characters of a text entry sit in its field. Each code point
// advances by its own width, without kerning, so that the caret between
// two characters and a click on their border meet where the drawing puts
// them. A text that fits is aligned in the field (0 left, 1 centred, any
// other value right) inside an inset of kInset pixels on either side; a
// longer one starts at the left inset and scrolls, just enough to keep the
// caret in view.
//
// Threads: the user-interface thread of the entry it belongs to.
class TextEntryLayout {
public:
    static constexpr int kInset = 3;
    // The width of one code point in pixels.
    using Measure = std::function<int(char32_t)>;

    // Measures the text again; the scroll stays until the next update.
    void setText(const std::u32string& text, const Measure& measure);
    // Follows one edit of the text: `removed` code points at `start` gave
    // way to `inserted`. Only what came in is measured, so that a paste
    // costs what it adds and not the whole text again.
    void replace(std::size_t start, std::size_t removed, std::u32string_view inserted,
                 const Measure& measure);
    // Places the text in a field of the width, scrolled to show the caret.
    void update(int fieldWidth, std::int32_t alignment, std::size_t caret);

    // The x in the field of the border before the code point at a position
    // (the text's end for a position past it).
    int xOf(std::size_t position) const;
    // The position whose border is nearest to an x of the field.
    std::size_t positionAt(int x) const;
    int textWidth() const { return m_offsets.back(); }
    int scroll() const { return m_scroll; }

private:
    // offsets[i]: the width of the first i code points.
    std::vector<int> m_offsets{0};
    int m_left = kInset;
    int m_scroll = 0;
};

} // namespace UI::Native
