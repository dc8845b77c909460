#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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
// A text the platform lays out (right to left, joined: setPlaces) has each
// code point where the layout put it instead. Positions stay logical: the
// caret at a position stands where the code point there starts as it reads
// (its right edge when it runs right to left), at the text's end where the
// last one ends; a click on a code point goes to its start or its end, by
// the half it falls in.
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
    // Where each code point of a laid-out text shows: its stretch of the
    // line from the line's start (right exclusive) and its direction. Holds
    // until the next setText or replace.
    struct Place {
        int left = 0;
        int right = 0;
        bool rightToLeft = false;
    };
    void setPlaces(std::vector<Place> places);
    bool hasPlaces() const { return !m_places.empty(); }
    // The stretches of the field (field x, right exclusive, in visual
    // order, touching ones merged) that show the code points [start, end).
    std::vector<std::pair<int, int>> spansOf(std::size_t start, std::size_t end) const;

    // Places the text in a field of the width, scrolled to show the caret.
    void update(int fieldWidth, std::int32_t alignment, std::size_t caret);

    // The x in the field of the border before the code point at a position
    // (the text's end for a position past it).
    int xOf(std::size_t position) const;
    // The position whose border is nearest to an x of the field.
    std::size_t positionAt(int x) const;
    int textWidth() const { return m_offsets.back(); }
    int scroll() const { return m_scroll; }
    // The x in the field where the text's line starts.
    int lineStart() const { return m_left - m_scroll; }

private:
    // The x on the line of the caret at a position.
    int lineXOf(std::size_t position) const;

    // offsets[i]: the width of the first i code points; with places, only
    // the whole width at the end.
    std::vector<int> m_offsets{0};
    std::vector<Place> m_places;
    int m_left = kInset;
    int m_scroll = 0;
};

} // namespace UI::Native
