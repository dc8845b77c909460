#pragma once

#include "params/UI/Rect.h"

#include "kvbase/util/String.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace UI::Native {

// Where a message box puts its text and its buttons, in the box's frame
// pixels. The text is measured with the box's own font and wrapped at the
// spaces (a word longer than a line is broken where it must be) to the
// widest line the box may have; the box is as large as the wrapped text and
// the buttons need, and the buttons sit in its bottom right corner, so that
// they are inside it whatever the text.
//
// A line is as long as it can be while it fits as drawn (measured alone).
// Where a paragraph's lines end is read from one layout of the whole
// paragraph (its characters' advances); each line found so is measured as
// drawn, with the next break beside it, since a line shaped alone can be a
// little wider or narrower at its ends than its stretch of the paragraph;
// where they disagree the break moves, by as few measures as a search
// takes. Wrapping a text costs time in proportion to its length.
//
// Threads: any; it only computes.
struct MessageBoxLayout {
    // The width of a text in frame pixels, as the box's font draws it.
    using Measure = std::function<int(const String&)>;
    // How far each character of a paragraph moves the pen in one layout of
    // the whole paragraph (frame pixels, logical order, one for each code
    // point). Empty (or of another length) when the font cannot tell: the
    // breaks are then found by measuring alone.
    using Advances = std::function<std::vector<int>(std::u32string_view paragraph)>;

    struct Metrics {
        int margin = 12;
        int buttonWidth = 75;
        int buttonHeight = 23;
        int buttonGap = 8;
        int iconSize = 32;
        int lineHeight = 15;
    };

    std::vector<String> lines;
    int width = 0;
    int height = 0;
    int textLeft = 0;
    int lineHeight = 0;
    std::vector<Rect> buttons;

    // The text (its own line breaks kept) laid out for a box whose text
    // may be at most maxTextWidth wide (at least one character a line).
    static MessageBoxLayout make(const String& text, const Measure& measure, const Advances& advances,
                                 int maxTextWidth, bool icon, std::size_t buttonCount,
                                 const Metrics& metrics);
    // The widest text of a box on a work area that many screen pixels wide
    // at the scale: about two thirds of it (or the share given), as desktop
    // toolkits keep their boxes, less the box's margins and icon.
    static int maxTextWidthFor(int workAreaWidth, float scale, bool icon, const Metrics& metrics,
                               double share = 2.0 / 3.0);
};

} // namespace UI::Native
