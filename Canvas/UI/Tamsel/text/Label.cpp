/*
 * Turns the two colour properties of a static text into a palette colour name. The handlers of
 * both properties end in applyColorStyle, which is gated by the cached m_useColorStyles. Enabled
 * state acts on the alpha alone and leaves that colour as it is.
 */
#include "Canvas/UI/Tamsel/text/Label.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

const char* const kUseColorStyles = "Use Color Styles";
const char* const kLabelStyleProperty = "Style";

} // namespace

Label::Label(Frame& frame, Window* parent, const String& name, const String& text, std::int32_t style,
             bool fitToText)
    : Text(frame, parent, name, text, {}, LayoutCreated, {}, {}, {}, fitToText) {
    addStyleClass("TamselLabel");
    setGeometry(0, 0, 100, 14);
    watchStyledProperty<bool>(*this, kUseColorStyles, "Bool", true, &Label::onUseColorStylesChanged);
    // Read before "Style" is registered, because that registration asks for applyColorStyle at the
    // start and the method tests this flag.
    m_useColorStyles = getProperty<bool>(kUseColorStyles).valueOr(false);
    watchStyledProperty<LabelStyle>(*this, kLabelStyleProperty, {kLabelStyleType, labelStyleNames()},
                                    static_cast<LabelStyle>(style), &Label::applyColorStyle,
                                    HandlerAtStart::Yes);
    applyColorStyle();
    setEnabled(true);
}

Label::~Label() = default;

void Label::applyColorStyle() {
    // Switching the styles off leaves the last colour name in place; nothing is reset.
    if (!m_useColorStyles)
        return;
    const LabelStyle style = getProperty<LabelStyle>(kLabelStyleProperty).valueOr(LabelStyleNormal);
    // The name goes in first, so that the refresh runs with the new key.
    setPaletteColorName(labelStyleColorKey(style));
    colorsRefreshed();
}

void Label::onUseColorStylesChanged() {
    m_useColorStyles = getProperty<bool>(kUseColorStyles).valueOr(false);
    applyColorStyle();
}

void Label::enabledChanged(bool enabled) {
    Text::enabledChanged(enabled);
    setAlphaProperty(enabled ? 255 : kDisabledAlpha);
}

bool Label::keyDown(std::uint32_t key, std::uint32_t, bool) {
    if (key != kKeypadEnter)
        return false;
    pressed.emit();
    return true;
}

} // namespace UI::Tamsel
