/*
 * Loads nine pictures by name and paints them as a frame that fits the window's current size.
 * Changing the base or the names, or a gamma change, ends in reloadImages, which fetches the parts
 * at the current correction and invalidates. The draw code works out its rectangles from the
 * loaded pictures' sizes on each paint, so neither a reload nor a resize leaves stored layout to
 * update.
 */
#include "Canvas/UI/Tamsel/pictures/NinePartImage.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Tamsel/pictures/GammaHandler.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

// Row by row from the top left. The indices in draw and the arithmetic in part depend on this
// order.
constexpr const char* kPartSuffixes[9] = {"_TopLeft.png",    "_TopFill.png",    "_TopRight.png",
                                          "_LeftFill.png",   "_CenterFill.png", "_RightFill.png",
                                          "_BottomLeft.png", "_BottomFill.png", "_BottomRight.png"};

// A missing picture has no size.
int widthOf(const std::shared_ptr<DIBits>& bits) {
    return bits ? std::max(bits->width(), 0) : 0;
}
int heightOf(const std::shared_ptr<DIBits>& bits) {
    return bits ? std::max(bits->height(), 0) : 0;
}
bool drawable(const std::shared_ptr<DIBits>& bits) {
    return widthOf(bits) > 0 && heightOf(bits) > 0;
}
Rect wholeOf(const DIBits& bits) {
    return Rect(0, bits.width() - 1, 0, bits.height() - 1);
}
// The rectangle between two corner points, whichever way round they lie.
Rect spanning(int x1, int x2, int y1, int y2) {
    return Rect(std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2));
}

} // namespace

NinePartImage::NinePartImage(Frame& frame, Window* parent, const String& name, const String& imageBase,
                             std::int32_t gammaMode)
    : Window(frame, parent, name)
    , m_gammaHandler(std::make_shared<GammaHandler>(gammaMode != 1, frame)) {
    m_gammaHandler->gammaChanged.connectM([this] { reloadImages(); }, *this);
    setImageBase(imageBase);
    setLayoutOrigin(InternalPart);
}

NinePartImage::~NinePartImage() = default;

void NinePartImage::setImageBase(const String& base) {
    ImageNames names;
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = base + kPartSuffixes[i];
    setImageNames(names);
}

void NinePartImage::setImageNames(const ImageNames& names) {
    m_imageNames = names;
    reloadImages();
}

void NinePartImage::reloadImages() {
    const float correction = m_gammaHandler->correctionValue();
    for (std::size_t i = 0; i < m_parts.size(); ++i)
        m_parts[i] = ImageCache::instance().getImageWithGamma(m_imageNames[i], true, correction);
    invalidate();
}

std::shared_ptr<DIBits> NinePartImage::part(int column, int row) const {
    if (column < 0 || column > 2 || row < 0 || row > 2)
        return nullptr;
    // Column 2 of row 1 is index 5, the right fill.
    return m_parts[std::size_t(row * 3 + column)];
}

void NinePartImage::draw(DrawContext& dc) {
    const auto& topLeft = m_parts[0];
    const auto& topFill = m_parts[1];
    const auto& topRight = m_parts[2];
    const auto& leftFill = m_parts[3];
    const auto& centre = m_parts[4];
    const auto& rightFill = m_parts[5];
    const auto& bottomLeft = m_parts[6];
    const auto& bottomFill = m_parts[7];
    const auto& bottomRight = m_parts[8];
    const int W = width();
    const int H = height();
    const std::uint8_t alpha = drawAlpha();

    const auto corner = [&](const std::shared_ptr<DIBits>& bits, int x, int y) {
        if (drawable(bits))
            dc.drawBitmap(*bits, wholeOf(*bits), Point{x, y}, alpha);
    };
    // Stretches the whole picture over the target. The check also covers a missing edge picture,
    // whose size of 0 would give a meaningless target such as rows 0 and -1.
    const auto fill = [&](const std::shared_ptr<DIBits>& bits, const Rect& target) {
        if (drawable(bits))
            dc.drawBitmapScaled(*bits, wholeOf(*bits), target, alpha);
    };

    corner(topLeft, 0, 0);
    corner(topRight, W - widthOf(topRight), 0);
    corner(bottomLeft, 0, H - heightOf(bottomLeft));
    corner(bottomRight, W - widthOf(bottomRight), H - heightOf(bottomRight));
    // Each edge runs between its own two corners. With W = 100 and corners 10 wide the top fill
    // covers columns 10..89; a missing top-left corner has width 0 and the fill starts at column
    // 0. With W = 15 the ends are 10 and 4, which spanning reorders to 4..10.
    fill(topFill, spanning(widthOf(topLeft), W - 1 - widthOf(topRight), 0, heightOf(topFill) - 1));
    fill(bottomFill,
         spanning(widthOf(bottomLeft), W - 1 - widthOf(bottomRight), H - heightOf(bottomFill), H - 1));
    fill(leftFill, spanning(0, widthOf(leftFill) - 1, heightOf(topLeft), H - 1 - heightOf(bottomLeft)));
    fill(rightFill,
         spanning(W - widthOf(rightFill), W - 1, heightOf(topRight), H - 1 - heightOf(bottomRight)));
    // Bounded by the top-left and bottom-right corners alone, so pictures whose other corners
    // differ in size shift the edges but not the centre. It is painted after the edges and covers
    // them where they overlap.
    fill(centre, spanning(widthOf(topLeft), W - 1 - widthOf(bottomRight), heightOf(topLeft),
                          H - 1 - heightOf(bottomRight)));
    // Last, so that the children appear above the panel.
    Window::draw(dc);
}

} // namespace UI::Tamsel
