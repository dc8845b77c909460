#pragma once

#include "params/UI/Rect.h"

#include "kvbase/util/String.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace UI::Native {

// Where a message box puts its text and its buttons, in the box's frame
// pixels. The text is measured with the box's own font and wrapped at the
// spaces (a word longer than a line is broken where it must be) to the
// widest line the box may have; the box is as large as the wrapped text and
// the buttons need, and the buttons sit in its bottom right corner, so that
// they are inside it whatever the text.
//
// Threads: any; it only computes.
struct MessageBoxLayout {
    // The width of a text in frame pixels, as the box's font draws it.
    using Measure = std::function<int(const String&)>;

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
    static MessageBoxLayout make(const String& text, const Measure& measure, int maxTextWidth, bool icon,
                                 std::size_t buttonCount, const Metrics& metrics);
    // The widest text of a box on a work area that many screen pixels wide
    // at the scale: about two thirds of it (or the share given), as desktop
    // toolkits keep their boxes, less the box's margins and icon.
    static int maxTextWidthFor(int workAreaWidth, float scale, bool icon, const Metrics& metrics,
                               double share = 2.0 / 3.0);
};

} // namespace UI::Native
