/*
 * Draws a rectangle's border straight into the caller's draw context. The constructor settles the
 * colour, letting a palette name override the given one, and draw then turns the style into a
 * single outline call, a run of lines from a table, or both. The tables hold offsets from the
 * edges, so one set of entries fits rectangles of different sizes. Each alpha is worked out at
 * draw time from the owner's current alpha, so a fading owner takes its border along.
 */
#include "Canvas/UI/Widgets/common/Borders.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Window.h"

#include <cmath>

namespace UI {

namespace {

// One line of a shadowed style: from (x1, y1) to (x2, y2), each coordinate
// an offset from the left or top edge, or from the right or bottom edge
// where its flag says so; drawn at the colour's alpha scaled by the factor,
// or at the colour's own alpha with useFullAlpha.
struct BorderLine {
    int x1, y1, x2, y2;
    bool x1Right, y1Bottom, x2Right, y2Bottom;
    // A share of 255, left unread when useFullAlpha is set.
    unsigned int factor;
    bool useFullAlpha;
};

// Four rows down from the top, two up from the bottom and two columns in from each side. The
// second row, at the colour's own alpha, is the strongest.
constexpr BorderLine kShadowFromTop[] = {
    {0, 0, 0, 0, false, false, true, false, 220, false}, {0, 1, 0, 1, false, false, true, false, 0, true},
    {0, 2, 0, 2, false, false, true, false, 117, false}, {0, 3, 0, 3, false, false, true, false, 29, false},
    {0, 0, 0, 0, false, true, true, true, 91, false},    {0, -1, 0, -1, false, true, true, true, 26, false},
    {0, 0, 0, 0, false, false, false, true, 170, false}, {1, 0, 1, 0, false, false, false, true, 56, false},
    {0, 0, 0, 0, true, false, true, true, 170, false},   {-1, 0, -1, 0, true, false, true, true, 56, false},
};

// Three rows and three columns fade inwards from the top left at 128, 64 and 21. Each row starts
// one pixel right of the column of the same depth, so the two do not both begin on the diagonal
// pixel and blend there twice.
constexpr BorderLine kShadowFromTopLeft[] = {
    {1, 0, 0, 0, false, false, true, false, 128, false}, {2, 1, 0, 1, false, false, true, false, 64, false},
    {3, 2, 0, 2, false, false, true, false, 21, false},  {0, 0, -1, 0, false, true, true, true, 21, false},
    {0, 0, 0, 0, false, false, false, true, 128, false}, {1, 1, 1, 0, false, false, false, true, 64, false},
    {2, 2, 2, 0, false, false, false, true, 21, false},  {0, 0, 0, 0, true, false, true, true, 21, false},
};

// The black shadow lines of the rounded style, placed as BorderLine, at fixed
// alphas.
struct ShadowLine {
    int x1, y1, x2, y2;
    bool x1Right, y1Bottom, x2Right, y2Bottom;
    unsigned int alpha;
};

// Fills the two rows and two columns that draw leaves free by shrinking the outline: 12 on the
// outer line, 39 on the inner one. The last entry is a single point at the outline's bottom right
// corner.
constexpr ShadowLine kBottomRightShadow[] = {
    {4, 0, -4, 0, false, true, true, true, 12},   {3, -1, -3, -1, false, true, true, true, 39},
    {0, 4, 0, -3, true, false, true, true, 12},   {-1, 3, -1, -3, true, false, true, true, 39},
    {-2, -2, -2, -2, true, true, true, true, 39},
};

// Inward offsets are negative from the right and bottom: with right at 99, a dx of -1 gives x 98.
Point place(const Rect& r, int dx, int dy, bool fromRight, bool fromBottom) {
    return Point{(fromRight ? r.right : r.left) + dx, (fromBottom ? r.bottom : r.top) + dy};
}

void registerBorderStyle(Canvas& canvas) {
    registerWidgetEnum<Borders::BorderStyle>(canvas, "Border Style",
                                             {"None", "Outline", "Shadow From Top", "Shadow From Top Left",
                                              "Rounded Rect", "Rounded Rect Shadow Bottom Right"});
}

} // namespace

Borders::Borders(Window& owner, std::int32_t style, checked_value<std::uint32_t> color,
                 checked_value<Rect> rect, checked_value<String> paletteColorName)
    : m_owner(&owner)
    , m_color(color)
    , m_style(style)
    , m_paletteColorName(paletteColorName) {
    // During construction this runs the version in Borders, even when a derived class overrides
    // it.
    refreshColor();
    if (rect.valid)
        m_rect = rect.value;
    registerBorderStyle(owner.canvas());
}

Borders::~Borders() = default;

void Borders::refreshColor() {
    if (!m_paletteColorName.valid)
        return;
    const checked_value<std::uint32_t> resolved = m_owner->paletteColor(m_paletteColorName.value);
    // A name that does not resolve leaves the present colour standing, so the colour given to the
    // constructor serves as the fallback.
    if (resolved.valid)
        m_color = resolved.value;
}

std::uint8_t Borders::scaledAlpha(std::uint8_t ownerAlpha, unsigned int alpha) {
    // Single precision, the owner's share first; ties go to even.
    const float share = float(ownerAlpha) * (1.0f / 255.0f);
    // For an owner alpha of 128 and an alpha of 100 the product is about 50.2, which gives 50.
    return std::uint8_t(std::nearbyint(share * float(alpha)));
}

std::uint8_t Borders::factoredAlpha(std::uint8_t ownerAlpha, unsigned int alpha, unsigned int factor) {
    // Rounds to a whole alpha here, and again in scaledAlpha. Alpha 128 with factor 117 is 58.7,
    // so 59; an owner at 128 then brings it to 30.
    const unsigned int scaled = unsigned(std::floor(float(alpha * factor) * (1.0f / 255.0f) + 0.5f));
    return scaledAlpha(ownerAlpha, scaled);
}

void Borders::draw(DrawContext& dc) const {
    if (!m_color.valid || m_style < Outline || m_style > RoundedRectShadowBottomRight)
        return;
    const std::uint32_t color = m_color.value;
    const unsigned int alpha = color >> 24;
    const std::uint8_t owner = m_owner->drawAlpha();
    const Rect& r = m_rect;

    const auto drawLines = [&](const auto& lines) {
        for (const BorderLine& line : lines) {
            const std::uint8_t a =
                line.useFullAlpha ? scaledAlpha(owner, alpha) : factoredAlpha(owner, alpha, line.factor);
            dc.drawLine(place(r, line.x1, line.y1, line.x1Right, line.y1Bottom),
                        place(r, line.x2, line.y2, line.x2Right, line.y2Bottom), color, false, a);
        }
    };

    switch (m_style) {
    case Outline:
        dc.drawRect(r, DrawContext::DrawMode::Outline, color, scaledAlpha(owner, alpha));
        break;
    case ShadowFromTop:
        drawLines(kShadowFromTop);
        break;
    case ShadowFromTopLeft:
        drawLines(kShadowFromTopLeft);
        break;
    case RoundedRect:
        dc.drawRoundRectOutline(r, 2, 1, color, scaledAlpha(owner, alpha));
        break;
    case RoundedRectShadowBottomRight:
        // Rect takes left, right, top, bottom. The outline stops two pixels short on the right and
        // bottom to leave room for the shadow.
        dc.drawRoundRectOutline(Rect(r.left, r.right - 2, r.top, r.bottom - 2), 2, 1, color,
                                scaledAlpha(owner, alpha));
        // The shadow is black and follows only the owner's alpha, so a faint border colour does
        // not weaken it.
        for (const ShadowLine& line : kBottomRightShadow)
            dc.drawLine(place(r, line.x1, line.y1, line.x1Right, line.y1Bottom),
                        place(r, line.x2, line.y2, line.x2Right, line.y2Bottom), 0xFF000000u, false,
                        scaledAlpha(owner, line.alpha));
        break;
    default:
        break;
    }
}

} // namespace UI
