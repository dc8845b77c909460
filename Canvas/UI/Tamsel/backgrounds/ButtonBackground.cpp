/*
 * Draws a button face from a left cap, a right cap and a centre piece repeated between them. The
 * constructor loads the pieces of every style, so a style change just selects another row and
 * repaints. Corner style is settled at construction, because it decides which cap files are
 * loaded.
 */
#include "Canvas/UI/Tamsel/backgrounds/ButtonBackground.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/ImageCache.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

// One row of the face table: the stem of its image names under "png/" and
// whether it has square caps.
struct FaceRow {
    const char* stem;
    bool hasSquareCaps;
};

// A row's position is its style index, so inserting one shifts all later styles;
// PopoverSlider_Track is index 6.
constexpr FaceRow kFaceRows[ButtonBackground::kStyleCount] = {
    {"PushButton_Unpressed", true},          {"PushButton_Pressed", true},
    {"PushButton_Plum_Unpressed", true},     {"PushButton_Plum_Pressed", true},
    {"PushButton_Popover_Unpressed", false}, {"PushButton_Popover_Pressed", false},
    {"PopoverSlider_Track", false},          {"PushButton_Blue_Unpressed", false},
    {"PushButton_Blue_Pressed", false},      {"PushButton_Red_Unpressed", true},
    {"PushButton_Red_Pressed", true},
};

// Row 1 with "Left" and square gives "png/PushButton_Pressed_Left_Square.png"; a row without
// square caps ignores the request.
std::shared_ptr<DIBits> loadFacePiece(const FaceRow& row, const char* piece, bool square) {
    String path = String("png/") + row.stem + "_" + piece;
    if (square && row.hasSquareCaps)
        path += "_Square";
    return ImageCache::instance().getImageWithGamma(path + ".png", true, 0.0f);
}

// The width test also protects the loop in draw, which would never end with a zero step.
bool usable(const std::shared_ptr<DIBits>& bits) {
    return bits && bits->width() > 0 && bits->height() > 0;
}

} // namespace

ButtonBackground::ButtonBackground(Frame& frame, Window* parent, const String& name, std::int32_t styleIndex,
                                   std::uint32_t cornerStyle)
    : Window(frame, parent, name)
    , m_styleIndex(styleIndex) {
    // 1 squares the left end, 2 the right, 3 both; other values leave both caps plain.
    const bool squareLeft = cornerStyle == 1 || cornerStyle == 3;
    const bool squareRight = cornerStyle == 2 || cornerStyle == 3;
    for (int i = 0; i < kStyleCount; ++i) {
        m_leftCaps[i] = loadFacePiece(kFaceRows[i], "Left", squareLeft);
        m_rightCaps[i] = loadFacePiece(kFaceRows[i], "Right", squareRight);
        m_centreFills[i] = loadFacePiece(kFaceRows[i], "Center", false);
    }
    setLayoutOrigin(InternalPart);
}

ButtonBackground::~ButtonBackground() = default;

// Takes any index unchecked; draw skips the face when it is out of range.
void ButtonBackground::setStyleIndex(std::int32_t index) {
    m_styleIndex = index;
    invalidate();
}

void ButtonBackground::draw(DrawContext& dc) {
    if (m_styleIndex >= 0 && m_styleIndex < kStyleCount) {
        const std::shared_ptr<DIBits>& left = m_leftCaps[m_styleIndex];
        const std::shared_ptr<DIBits>& right = m_rightCaps[m_styleIndex];
        const std::shared_ptr<DIBits>& centre = m_centreFills[m_styleIndex];
        const std::uint8_t alpha = drawAlpha();
        const int leftWidth = usable(left) ? left->width() : 0;
        const int rightWidth = usable(right) ? right->width() : 0;
        const int rightX = width() - rightWidth;
        if (leftWidth > 0)
            dc.drawBitmap(*left, Rect(0, leftWidth - 1, 0, left->height() - 1), Point{0, 0}, alpha);
        // A missing centre has no width to step by: the run is skipped.
        if (usable(centre)) {
            for (int x = leftWidth; x < rightX; x += centre->width()) {
                // Cuts the last piece at the right cap. With width 100, caps of 10 and a centre of
                // 32, pieces start at 10, 42 and 74; the last ends at column min(31, 15) = 15,
                // filling up to 89.
                const int lastColumn = std::min(centre->width() - 1, rightX - 1 - x);
                dc.drawBitmap(*centre, Rect(0, lastColumn, 0, centre->height() - 1), Point{x, 0}, alpha);
            }
        }
        if (rightWidth > 0)
            dc.drawBitmap(*right, Rect(0, rightWidth - 1, 0, right->height() - 1), Point{rightX, 0}, alpha);
    }
    Window::draw(dc);
}

} // namespace UI::Tamsel
