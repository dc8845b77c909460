/*
 * Fills the window with one colour at a strength held apart from it. Both values come from styled
 * properties bound to the fields that draw reads.
 */
#include "Canvas/UI/Tamsel/backgrounds/SimpleOverlay.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

const char* const kOverlayColor = "Color Overlay";
const char* const kOverlayAlpha = "Color Alpha";

} // namespace

SimpleOverlay::SimpleOverlay(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {
    bindStyledProperty(*this, kOverlayColor, "Color", m_overlayColor, 0xFFFFFFFFu);
    bindStyledProperty(*this, kOverlayAlpha, "UInt", m_overlayAlpha, 68u);
    m_overlayColor = getProperty<unsigned int>(kOverlayColor).valueOr(0u);
    m_overlayAlpha = getProperty<unsigned int>(kOverlayAlpha).valueOr(0u);
}

SimpleOverlay::~SimpleOverlay() = default;

void SimpleOverlay::draw(DrawContext& dc) {
    // The colour is made opaque so that only the last argument sets the strength: 68 is about 27
    // percent, and 300 wraps to 44.
    dc.drawRect(Rect(0, width() - 1, 0, height() - 1), DrawContext::DrawMode::Fill,
                m_overlayColor | 0xFF000000u, std::uint8_t(m_overlayAlpha & 0xFFu));
}

} // namespace UI::Tamsel
