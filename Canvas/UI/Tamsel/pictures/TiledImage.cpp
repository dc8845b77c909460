/*
 * Keeps one gamma-corrected picture from the image cache and paints it over the window: the
 * constructor and the gamma signal both go through reloadImage, which replaces m_tile, and draw
 * then works from that tile alone.
 */
#include "Canvas/UI/Tamsel/pictures/TiledImage.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Tamsel/pictures/GammaHandler.h"

namespace UI::Tamsel {

TiledImage::TiledImage(Frame& frame, Window* parent, const String& name, const String& imagePath,
                       bool gammaOff)
    : Window(frame, parent, name)
    , m_imagePath(imagePath)
    , m_gammaHandler(std::make_shared<GammaHandler>(gammaOff, frame)) {
    setGeometry(0, 0, 100, 100);
    m_gammaHandler->gammaChanged.connectM([this] { reloadImage(); }, *this);
    reloadImage();
}

TiledImage::~TiledImage() = default;

void TiledImage::reloadImage() {
    m_tile = ImageCache::instance().getImageWithGamma(m_imagePath, true, m_gammaHandler->correctionValue());
    invalidate();
}

void TiledImage::draw(DrawContext& dc) {
    // Without a tile of some size the loops below could not advance.
    if (m_tile && m_tile->width() > 0 && m_tile->height() > 0) {
        const Rect source(0, m_tile->width() - 1, 0, m_tile->height() - 1);
        const std::uint8_t alpha = drawAlpha();
        // Steps by whole tiles until the far edge is passed: a window 100 wide with a tile 40 wide
        // draws at x 0, 40 and 80.
        for (int x = 0; x < width(); x += m_tile->width()) {
            for (int y = 0; y < height(); y += m_tile->height())
                dc.drawBitmap(*m_tile, source, Point{x, y}, alpha);
        }
    }
    Window::draw(dc);
}

} // namespace UI::Tamsel
