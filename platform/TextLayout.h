#pragma once

#include <cstddef>
#include <string_view>

namespace Platform {

// The platform's text layout, as its own dialogs, edit controls and system
// text drawing lay out a line: the characters in the visual order of the
// bidirectional algorithm (FontEngine::visualRuns) and each run shaped by the
// face that draws it (FontFace::shape), so that right-to-left words read
// right to left and joining scripts join. Carets, selections and deletion
// stay in the logical order of the text.
//
// Most text needs none of it: one glyph a character, left to right, is what
// the layout would give. needsTextLayout tells the texts that do, so that
// callers keep their faster route for the rest.
//
// Stateless; any thread may call.

// A right-to-left character, one of a script whose letters join or combine
// with their neighbours, or a control of direction or joining.
bool needsTextLayout(char32_t code);
bool needsTextLayout(std::u32string_view text);
// The same for UTF-8 text; a text whose bytes are all below the first such
// character's lead byte is answered without decoding.
bool needsTextLayout(std::string_view utf8);

// A control or a character that text shows nothing for (a joiner, a
// direction mark, a variation selector, a soft hyphen): a face that lacks it
// draws no missing glyph in its place.
bool drawsNothing(char32_t code);

// Characters [start, start + length) of a line that run in one direction.
struct DirectionalRun {
    std::size_t start = 0;
    std::size_t length = 0;
    bool rightToLeft = false;

    bool operator==(const DirectionalRun&) const = default;
};

} // namespace Platform
