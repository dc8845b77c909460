#pragma once

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"
#include "Canvas/UI/Tamsel/buttons/OnOffPushButton.h"
#include "Canvas/UI/Tamsel/buttons/PushButton.h"
#include "Canvas/UI/Tamsel/panels/ModuleWrapper.h"

// The editor's wrapper bar as far as drawing and its tests need it: the
// "Plugin Wrapper" module wrapper with the header image and title, the four
// image buttons in the left group (Help, Options, History, Presets), Bypass
// in the right group and a hidden Reset in the footer's right group. The
// bar's owner adds the wiring and the maker's logo.
#include <utility>

struct WrapperBarStandIn {
    WrapperBarStandIn(UI::Frame& frame, int width, int height) {
        using UI::Tamsel::MouseOverButton;
        wrapper = new UI::Tamsel::ModuleWrapper(frame, nullptr, "Plugin Wrapper");
        help = new MouseOverButton(frame, wrapper, "Help Button", MouseOverButton::HelpHover);
        options = new MouseOverButton(frame, wrapper, "Options Button", MouseOverButton::WrenchHover);
        presets = new MouseOverButton(frame, wrapper, "Presets Button", MouseOverButton::Presets);
        history = new MouseOverButton(frame, wrapper, "History Button", MouseOverButton::History);
        bypass = new UI::Tamsel::OnOffPushButton(frame, wrapper, "Bypass Button", "Bypass");
        reset = new UI::Tamsel::PushButton(frame, wrapper, "Reset Button", "Reset");
        wrapper->setLayoutOrigin(UI::Window::InternalPart);
        const std::pair<UI::Window*, const char*> tips[] = {
            {help, "Help"},
            {options, "Settings"},
            {history, "Show undo history"},
            {presets, "Launch the preset manager"},
            {bypass, "Bypass plug-in processing"},
            {reset, "Reset all settings to default values"},
        };
        for (const auto& [window, tip] : tips)
            window->setStringByName("ToolTip", tip);
        for (UI::Window* button : {static_cast<UI::Window*>(help), static_cast<UI::Window*>(options),
                                   static_cast<UI::Window*>(history), static_cast<UI::Window*>(presets)})
            wrapper->addHeaderLeftWindow(button);
        wrapper->setHeaderImage(String("png/QxLogo.png"));
        wrapper->addHeaderRightWindow(bypass);
        reset->hide();
        wrapper->addFooterRightWindow(reset);
        wrapper->setHeaderTitle("Monitor");
        wrapper->setGeometry(0, 0, width, height);
    }
    ~WrapperBarStandIn() { delete wrapper; }
    WrapperBarStandIn(const WrapperBarStandIn&) = delete;
    WrapperBarStandIn& operator=(const WrapperBarStandIn&) = delete;

    UI::Tamsel::ModuleWrapper* wrapper = nullptr;
    UI::Tamsel::MouseOverButton* help = nullptr;
    UI::Tamsel::MouseOverButton* options = nullptr;
    UI::Tamsel::MouseOverButton* presets = nullptr;
    UI::Tamsel::MouseOverButton* history = nullptr;
    UI::Tamsel::OnOffPushButton* bypass = nullptr;
    UI::Tamsel::PushButton* reset = nullptr;
};
