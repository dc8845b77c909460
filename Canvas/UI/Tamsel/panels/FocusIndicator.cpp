/*
 * Marks the focused widget with six straight strokes, as corner brackets or as a pair of arrows
 * depending on style(). adjustFocusRect() enlarges the rect it is given, and draw() works from the
 * indicator's own size.
 */
#include "Canvas/UI/Tamsel/panels/FocusIndicator.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"

namespace UI::Tamsel {

namespace {

constexpr int kFocusMargin = 2;
constexpr int kFocusBracketLength = 5;

struct FocusStroke {
    Point from;
    Point to;
};

} // namespace

FocusIndicator::FocusIndicator(Frame& frame, Window* parent)
    : UI::FocusIndicator(frame, parent, "FocusIndicator") {}

FocusIndicator::~FocusIndicator() = default;

Rect FocusIndicator::adjustFocusRect(const Rect& rect) {
    // Edges 10 and 50 become 8 and 52.
    return Rect(rect.left - kFocusMargin, rect.right + kFocusMargin, rect.top - kFocusMargin,
                rect.bottom + kFocusMargin);
}

void FocusIndicator::draw(DrawContext& dc) {
    const int right = width() - 1;
    const int bottom = height() - 1;
    const int middle = (bottom + 1) / 2;
    const FocusStroke brackets[] = {
        {{0, 0}, {0, bottom}},
        {{right, 0}, {right, bottom}},
        {{0, 0}, {kFocusBracketLength, 0}},
        {{0, bottom}, {kFocusBracketLength, bottom}},
        {{right - kFocusBracketLength, 0}, {right, 0}},
        {{right - kFocusBracketLength, bottom}, {right, bottom}},
    };
    // Each arrow is a shaft and two head strokes. Both lie outside the window's own columns, with
    // their tips 3 pixels from its edge columns.
    const FocusStroke arrows[] = {
        {{-13, middle}, {-3, middle}},
        {{-8, middle - 5}, {-3, middle}},
        {{-8, middle + 5}, {-3, middle}},
        {{right + 3, middle}, {right + 13, middle}},
        {{right + 8, middle - 5}, {right + 3, middle}},
        {{right + 8, middle + 5}, {right + 3, middle}},
    };
    const FocusStroke* strokes = nullptr;
    if (style() == 0)
        strokes = brackets;
    else if (style() == 1)
        strokes = arrows;
    else
        return;
    const std::uint32_t color = canvas().getPaletteColor("FocusIndicatorColor").valueOr(kFallbackColor);
    // Both stroke tables must hold six entries to match this loop. The alpha is the colour's top
    // byte.
    for (int i = 0; i < 6; ++i)
        dc.drawLine(strokes[i].from, strokes[i].to, color, false, std::uint8_t(color >> 24));
}

} // namespace UI::Tamsel
