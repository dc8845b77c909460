/*
 * Builds the editors' shared bar: the canvas style first, then the wrapper and its child windows,
 * then their places in the header and footer groups. setUpWrapper fills the window pointers that
 * the other methods work on. setTitle and takeLastLeftButton do nothing before it has run, while
 * keepOnlyHelpButton and tintLogo need it to have run.
 */
#include "plugincore/ui/PluginWrapperMixin.h"

#include "plugincore/ui/PluginWrapperStyleSetupHelper.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"
#include "Canvas/UI/Tamsel/buttons/OnOffPushButton.h"
#include "Canvas/UI/Tamsel/buttons/PushButton.h"
#include "Canvas/UI/Tamsel/panels/ModuleWrapper.h"
#include "Canvas/UI/Widgets/display/Bitmap.h"

namespace UI {

namespace {

constexpr const char* kTintProperty = "Module Wrapper Tint Color";

void setToolTipText(Window& window, const char* text) {
    window.setStringByName("ToolTip", text);
}

} // namespace

void PluginWrapperMixin::setUpWrapper(Canvas* canvas, Frame& frame, Util::ConfigFile* store) {
    // With a null canvas or store the style is skipped, but the bar is still built.
    PluginWrapperStyleSetupHelper::setUpStyle(canvas, store);

    using Tamsel::MouseOverButton;
    m_wrapper = new Tamsel::ModuleWrapper(frame, nullptr, String(kWrapperName));
    m_helpButton = new MouseOverButton(frame, m_wrapper, String("Help Button"), MouseOverButton::HelpHover);
    m_optionsButton =
        new MouseOverButton(frame, m_wrapper, String("Options Button"), MouseOverButton::WrenchHover);
    m_presetsButton =
        new MouseOverButton(frame, m_wrapper, String("Presets Button"), MouseOverButton::Presets);
    m_historyButton =
        new MouseOverButton(frame, m_wrapper, String("History Button"), MouseOverButton::History);
    m_bypassButton = new Tamsel::OnOffPushButton(frame, m_wrapper, String("Bypass Button"), String("Bypass"));
    m_resetButton = new Tamsel::PushButton(frame, m_wrapper, String("Reset Button"), String("Reset"));
    m_logo = new Bitmap(frame, m_wrapper, String(kLogoName), String(kLogoImage), Point{});
    m_wrapper->setLayoutOrigin(Window::InternalPart);

    setToolTipText(*m_helpButton, "Help");
    // Help goes in first: keepOnlyHelpButton takes windows from the end of this group and stops at
    // Help, so one added before it would stay.
    m_wrapper->addHeaderLeftWindow(m_helpButton);
    setToolTipText(*m_optionsButton, "Settings");
    m_wrapper->addHeaderLeftWindow(m_optionsButton);
    setToolTipText(*m_historyButton, "Show undo history");
    m_wrapper->addHeaderLeftWindow(m_historyButton);
    setToolTipText(*m_presetsButton, "Launch the preset manager");
    m_wrapper->addHeaderLeftWindow(m_presetsButton);
    m_wrapper->setHeaderImage(String(kHeaderImage));
    setToolTipText(*m_bypassButton, "Bypass plug-in processing");
    m_wrapper->addHeaderRightWindow(m_bypassButton);
    m_wrapper->addFooterRightWindow(m_logo);
    setToolTipText(*m_resetButton, "Reset all settings to default values");
    m_resetButton->hide();
    m_wrapper->addFooterRightWindow(m_resetButton);

    // The signal covers later changes only; the direct call below applies the colour already set.
    // The lambda holds this, so the mixin must live as long as the connection can fire.
    m_wrapper->propertyChangedSignal(String(kTintProperty)).connectM([this] { tintLogo(); }, *m_wrapper);
    tintLogo();
}

// A title given before setUpWrapper is dropped, not kept for later.
void PluginWrapperMixin::setTitle(const String& title) {
    if (m_wrapper)
        m_wrapper->setHeaderTitle(title);
}

Window* PluginWrapperMixin::takeLastLeftButton() {
    return m_wrapper ? m_wrapper->takeLastHeaderLeftWindow() : nullptr;
}

void PluginWrapperMixin::keepOnlyHelpButton() {
    // From Help, Options, History, Presets, the loop takes and hides Presets, History and Options,
    // then meets Help. If Help is no longer in the group, it ends on null with the group empty.
    while (Window* button = takeLastLeftButton()) {
        if (button == m_helpButton) {
            // Back in at the same place, so that the header's title keeps
            // clear of it.
            m_wrapper->addHeaderLeftWindow(m_helpButton);
            // Without this the loop would take Help out again and never end.
            break;
        }
        button->hide();
    }
    m_bypassButton->hide();
}

void PluginWrapperMixin::tintLogo() {
    // An absent or unchecked colour shows the logo untinted.
    m_logo->setTintColor(
        m_wrapper->getProperty<checked_value<unsigned int>>(String(kTintProperty)).valueOr({}));
}

} // namespace UI
