/*
 * Keeps a multi-line text in the palette colour of its "Style" property. onStyleChanged stores the
 * palette key, and onColorsRefreshed looks the colour up from that stored key, so a later palette
 * refresh does not read the property again.
 */
#include "Canvas/UI/Tamsel/text/MultiText.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

MultiText::MultiText(Frame& frame, Window* parent, const String& name, const String& text, std::int32_t style)
    : UI::MultiText(frame, parent, name, text, {}, false, JustifyLeft, LayoutCreated) {
    setGeometry(0, 0, 100, 28);
    watchStyledProperty<LabelStyle>(*this, "Style", {kLabelStyleType, labelStyleNames()},
                                    static_cast<LabelStyle>(style), &MultiText::onStyleChanged,
                                    HandlerAtStart::Yes);
    setEnabled(true);
}

MultiText::~MultiText() = default;

void MultiText::onStyleChanged() {
    const LabelStyle style = getProperty<LabelStyle>("Style").valueOr(LabelStyleNormal);
    m_paletteColorKey = checked_value<String>(labelStyleColorKey(style));
    onColorsRefreshed();
}

void MultiText::onColorsRefreshed() {
    // Without a valid key the text keeps its current colour; a key the palette lacks gives 0.
    if (m_paletteColorKey.valid)
        setColor(paletteColor(m_paletteColorKey.value).valueOr(0));
}

void MultiText::colorsRefreshed() {
    onColorsRefreshed();
}

void MultiText::enabledChanged(bool enabled) {
    UI::MultiText::enabledChanged(enabled);
    setAlphaProperty(enabled ? 255 : kDisabledAlpha);
}

} // namespace UI::Tamsel
