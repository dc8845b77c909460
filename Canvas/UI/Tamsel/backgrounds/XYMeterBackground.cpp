/*
 * Composes the panel's picture off screen and reuses it for each draw. The constructor and
 * geometryChanged call render, which fills a field, scales the overlay to the same size and blends
 * it in. Draw then copies the result, fills whatever the picture does not reach and adds the edge
 * lines. A null m_rendered means there is nothing to draw.
 */
#include "Canvas/UI/Tamsel/backgrounds/XYMeterBackground.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/pixels/BitmapScaling.h"
#include "Canvas/UI/Native/pixels/PixelOps.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

const char* const kMeterOverlayImage = "Background Overlay Image";

} // namespace

XYMeterBackground::XYMeterBackground(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {
    addStyleClass("XYMeterBackground");
    // Added before the first setGeometry, since render reads the overlay's path from this
    // property.
    addStyledProperty<String>(*this, kMeterOverlayImage, "Image", String("png/Background_OVERLAY.png"));
    setGeometry(0, 0, 100, 100);
    // A window made at 100 x 100 already has that size: no change arrives.
    if (!m_rendered)
        render();
}

XYMeterBackground::~XYMeterBackground() = default;

void XYMeterBackground::geometryChanged() {
    // Compares the bounded size, so a panel that grows while already past the limit keeps its
    // picture.
    const Size wanted = boundedSurfaceSize(Size{width(), height()});
    if (m_rendered && m_rendered->size() == wanted)
        return;
    render();
}

void XYMeterBackground::render() {
    // A layout may make the panel far bigger than any screen: the picture
    // covers at most the screen's size, the rest is the plain field.
    const Size size = boundedSurfaceSize(Size{width(), height()});
    const int w = size.width;
    const int h = size.height;
    // An empty panel drops its picture. As m_rendered is then null, the next usable size renders
    // again.
    if (w <= 0 || h <= 0) {
        m_rendered.reset();
        return;
    }
    std::shared_ptr<DIBits> field = DIBits::create(Size{w, h});
    field->setHasAlpha(true);
    const Rect whole(0, w - 1, 0, h - 1);
    PixelOps::fillRect(field->pixels(), field->stride(), whole, whole, kFieldColor, 255);

    const String path = getProperty<String>(kMeterOverlayImage).valueOr(String(""));
    const std::shared_ptr<DIBits> overlay = ImageCache::instance().getImageWithGamma(path, true, 0.0f);
    if (overlay && overlay->width() > 0 && overlay->height() > 0) {
        // The cached picture is shared: scale a copy, and mark only that.
        std::shared_ptr<DIBits> scaled = DIBits::create(Size{w, h});
        PixelOps::copyRect(overlay.get(), overlay->bounds(), scaled.get(), whole, 0);
        scaled->setHasAlpha(true);
        // An alpha of 192 lets about 75 percent of an opaque overlay pixel through, and the field
        // supplies the rest.
        PixelOps::blitBitmapToBitmap(*scaled, whole, *field, Point{0, 0}, kOverlayAlpha, std::nullopt);
    }
    // Replaced only once complete. Anyone still holding the earlier picture keeps it unchanged.
    m_rendered = std::move(field);
}

void XYMeterBackground::draw(DrawContext& dc) {
    if (!m_rendered)
        return;
    const std::uint8_t alpha = drawAlpha();
    dc.drawBitmap(*m_rendered, m_rendered->bounds(), Point{0, 0}, alpha);
    // The right strip takes the full height and the lower strip only the picture's width, so they
    // never overlap and a translucent panel blends no pixel twice. For a 3000 x 2000 panel with a
    // 1920 x 1080 picture, the right strip covers x 1920 to 2999 on all rows, and the lower one x
    // 0 to 1919 on rows 1080 to 1999.
    if (m_rendered->width() < width())
        dc.drawRect(Rect(m_rendered->width(), width() - 1, 0, height() - 1), DrawContext::DrawMode::Fill,
                    kFieldColor, alpha);
    if (m_rendered->height() < height())
        dc.drawRect(Rect(0, m_rendered->width() - 1, m_rendered->height(), height() - 1),
                    DrawContext::DrawMode::Fill, kFieldColor, alpha);
    // The edge lines come last, or the picture would cover them.
    dc.drawLine(Point{0, 0}, Point{width(), 0}, kEdgeColor, false, alpha);
    dc.drawLine(Point{0, 0}, Point{0, height()}, kEdgeColor, false, alpha);
}

} // namespace UI::Tamsel
