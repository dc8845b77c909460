/*
 * Paints a tab header either from cached cap and centre pictures or as a filled polygon, depending
 * on its style property. A style or gamma change goes through onStyleChanged, which reloads both
 * picture sets, sets the height and repaints; draw then picks the set from the active flag. The
 * caption is a separate text window that is placed and coloured here whenever the geometry,
 * caption or enabled state changes.
 */
#include "Canvas/UI/Tamsel/panels/Tab.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/drawing/AGGRenderer.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Tamsel/pictures/GammaHandler.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

const char* const kTabStyle = "Style";
const char* const kTabStyleType = "TabStyle";
const char* const kTabPrefixes[] = {"", "Popover_", "File_"};
// Image paths by slot (left, centre, right), active first.
const char* const kTabActivePaths[] = {"png/Tab_%1Active_Left.png", "png/Tab_%1Active_Center.png",
                                       "png/Tab_%1Active_Right.png"};
const char* const kTabInactivePaths[] = {"png/Tab_%1Inactive_Left.png", "png/Tab_%1Inactive_Center.png",
                                         "png/Tab_%1Inactive_Right.png"};

constexpr std::uint8_t kTabEnabledAlpha = 255;
constexpr std::uint8_t kTabDisabledAlpha = 153;

// A missing image is 0 x 0.
int tabImageWidth(const std::shared_ptr<DIBits>& bits) {
    return bits ? std::max(bits->width(), 0) : 0;
}
int tabImageHeight(const std::shared_ptr<DIBits>& bits) {
    return bits ? std::max(bits->height(), 0) : 0;
}

} // namespace

Tab::Tab(Frame& frame, Window* parent, const String& name, const String& caption, Style style)
    : UI::Tab(frame, parent, name, caption)
    , m_gammaHandler(std::make_shared<GammaHandler>(false, frame)) {
    // The handler may already have emitted gammaChanged in its own constructor, before this
    // connection. That value is not lost, because onStyleChanged reads correctionValue itself. The
    // handler must exist before the style is watched, since onStyleChanged dereferences it.
    m_gammaHandler->gammaChanged.connectM(&Tab::onStyleChanged, *this);
    watchStyledProperty<Style>(*this, kTabStyle, {kTabStyleType, {"Normal", "Popover", "File"}}, style,
                               &Tab::onStyleChanged, HandlerAtStart::Yes);
    setGeometry(rect().left, rect().top, 105, height());
    // A virtual call from the base constructor cannot reach this class's override, so the first
    // caption colours are set here.
    updateCaptionColor();
}

Tab::~Tab() = default;

Tab::Style Tab::style() const {
    const Style value = getProperty<Style>(kTabStyle).valueOr(Normal);
    // The result indexes kTabPrefixes, so a property value outside the enum must not get through;
    // it becomes Normal.
    return value >= Normal && value <= File ? value : Normal;
}

void Tab::onStyleChanged() {
    const Style current = style();
    const String prefix(kTabPrefixes[current]);
    const float correction = m_gammaHandler->correctionValue();
    // Both sets are loaded together, so switching between active and inactive needs no reload. For
    // Popover the first path becomes "png/Tab_Popover_Active_Left.png".
    for (std::size_t slot = 0; slot < 3; ++slot) {
        m_activeImages[slot] = ImageCache::instance().getImageWithGamma(
            String(kTabActivePaths[slot]).arg(prefix), true, correction);
        m_inactiveImages[slot] = ImageCache::instance().getImageWithGamma(
            String(kTabInactivePaths[slot]).arg(prefix), true, correction);
    }
    if (current == File) {
        setHeight(kFileHeight);
    } else {
        // Must follow the loading loop: the height comes from the freshly loaded active left cap,
        // and it also holds for the inactive set.
        const int imageHeight = tabImageHeight(m_activeImages[0]);
        setHeight(imageHeight > 0 ? imageHeight : height());
    }
    invalidate();
}

void Tab::draw(DrawContext& dc) {
    if (style() == File)
        drawTrapezoid(dc);
    else
        drawImages(dc);
    // Goes straight to Window::draw and not to the direct base's draw, after the background so
    // that what it paints lies on top.
    Window::draw(dc);
}

void Tab::drawImages(DrawContext& dc) {
    const ImageSet& set = m_active ? m_activeImages : m_inactiveImages;
    const std::shared_ptr<DIBits>& left = set[0];
    const std::shared_ptr<DIBits>& centre = set[1];
    const std::shared_ptr<DIBits>& right = set[2];
    const int W = width();
    const std::uint8_t alpha = drawAlpha();
    // Draws a picture unscaled at the top edge. Rect takes left, right, top, bottom with inclusive
    // ends, hence the - 1.
    const auto whole = [&](const std::shared_ptr<DIBits>& bits, int x) {
        if (tabImageWidth(bits) > 0 && tabImageHeight(bits) > 0)
            dc.drawBitmap(*bits, Rect(0, bits->width() - 1, 0, bits->height() - 1), Point{x, 0}, alpha);
    };
    whole(left, 0);
    const int step = tabImageWidth(centre);
    // First column of the right cap, where the tiling must stop. Without a right cap this is W and
    // the tiles run to the window's edge.
    const int end = W - tabImageWidth(right);
    if (step > 0 && tabImageHeight(centre) > 0) {
        for (int x = tabImageWidth(left); x < end; x += step) {
            // The last tile is cut to fit. With W = 105, caps 10 wide and a centre 20 wide, tiles
            // start at 10, 30, 50, 70 and 90, and the last shows 5 columns.
            const int shown = std::min(step, end - x);
            dc.drawBitmap(*centre, Rect(0, shown - 1, 0, centre->height() - 1), Point{x, 0}, alpha);
        }
    }
    whole(right, end);
}

void Tab::drawTrapezoid(DrawContext& dc) {
    const float W = float(width());
    const float H = float(height());
    // Bottom left, top left, top right, bottom right. At 105 x 36 the points are (0, 35), (12, 0),
    // (92, 0) and (104, 35).
    const float xs[] = {0.0f, kSlant, W - 1.0f - kSlant, W - 1.0f};
    const float ys[] = {H - 1.0f, 0.0f, 0.0f, H - 1.0f};
    const std::uint32_t activeColor =
        m_gammaHandler->correctColor(paletteColor("TabBGActiveColor").valueOr(0u));
    const std::uint32_t fillColor =
        m_active ? activeColor : m_gammaHandler->correctColor(paletteColor("TabBGInactiveColor").valueOr(0u));
    AGGRenderer painter("Main Window Tab Render", dc);
    painter.fillPolygon(xs, ys, 4, fillColor);
    // The outline takes the active colour in both states, so an inactive tab differs in its fill
    // alone.
    painter.strokePolyline(xs, ys, 4, 2.0f, activeColor, 1.0f);
}

void Tab::enabledChanged(bool enabled) {
    const std::uint8_t alpha = enabled ? kTabEnabledAlpha : kTabDisabledAlpha;
    setAlphaProperty(alpha);
    if (m_captionText)
        m_captionText->setAlphaProperty(alpha);
    // The tab's alpha may not have changed (a repeated call): the caption
    // follows the enabled flag all the same.
    updateCaptionColor();
}

void Tab::geometryChanged() {
    UI::Tab::geometryChanged();
    // The centred caption position depends on the tab's width, so it is worked out again after a
    // resize.
    captionChanged();
}

void Tab::captionChanged() {
    if (!m_captionText)
        return;
    const int w = m_captionText->width();
    const int h = m_captionText->height();
    if (style() == File)
        m_captionText->setGeometry(16, 8, w, h);
    else
        m_captionText->setGeometry((width() - w) / 2, 6, w, h);
}

void Tab::updateCaptionColor() {
    if (!m_captionText)
        return;
    // A disabled tab gets the inactive text colour even while it is the active one.
    const char* key = m_active && isEnabled() ? "TabTextActiveColor" : "TabTextInactiveColor";
    m_captionText->setColor(paletteColor(key).valueOr(0u));
    const checked_value<std::uint32_t> shadow = paletteColor("ClockTextShadowColor");
    m_captionText->setDropShadow(shadow, Point{0, 1});
}

} // namespace UI::Tamsel
