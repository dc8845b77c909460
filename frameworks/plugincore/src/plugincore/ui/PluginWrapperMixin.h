#pragma once

#include "kvbase/util/String.h"

namespace Util {
class ConfigFile;
}

namespace UI {

class Bitmap;
class Canvas;
class Frame;
class Window;

namespace Tamsel {
class ModuleWrapper;
class MouseOverButton;
class OnOffPushButton;
class PushButton;
} // namespace Tamsel

// The wrapper bar the maker's plug-in editors share: a "Plugin Wrapper"
// module wrapper at the top level of the frame, with the image buttons Help,
// Options, History and Presets in its left group, Bypass in its right group,
// the maker's logo ("Logo", "png/QuorlanLogo.png") at the right end of the
// footer with a hidden Reset in that second right group, and
// "png/QxLogo.png" as its header image. The logo takes the wrapper's tint.
// The bar wires no action to its buttons: the product connects what it
// offers. Every window is the frame's.
//
// User-interface thread only.
class PluginWrapperMixin {
public:
    static constexpr const char* kWrapperName = "Plugin Wrapper";
    static constexpr const char* kHeaderImage = "png/QxLogo.png";
    static constexpr const char* kLogoName = "Logo";
    static constexpr const char* kLogoImage = "png/QuorlanLogo.png";

    // The wrapper style on the canvas (PluginWrapperStyleSetupHelper), then
    // the bar in the frame.
    void setUpWrapper(Canvas* canvas, Frame& frame, Util::ConfigFile* store);
    // The header's title text.
    void setTitle(const String& title);

    Tamsel::ModuleWrapper* wrapper() const { return m_wrapper; }
    Tamsel::MouseOverButton* helpButton() const { return m_helpButton; }
    Tamsel::MouseOverButton* optionsButton() const { return m_optionsButton; }
    Tamsel::MouseOverButton* presetsButton() const { return m_presetsButton; }
    Tamsel::MouseOverButton* historyButton() const { return m_historyButton; }
    Tamsel::OnOffPushButton* bypassButton() const { return m_bypassButton; }
    Tamsel::PushButton* resetButton() const { return m_resetButton; }
    Bitmap* logo() const { return m_logo; }
    // Takes the last window of the left group out (the group is laid out
    // again); null when the group is empty.
    Window* takeLastLeftButton();
    // A product that offers only help: Presets, History and Options leave
    // the left group and hide, Help stays where it is (and the title after
    // it), Bypass hides.
    void keepOnlyHelpButton();

private:
    void tintLogo();

    Tamsel::ModuleWrapper* m_wrapper = nullptr;
    Tamsel::MouseOverButton* m_helpButton = nullptr;
    Tamsel::MouseOverButton* m_optionsButton = nullptr;
    Tamsel::MouseOverButton* m_presetsButton = nullptr;
    Tamsel::MouseOverButton* m_historyButton = nullptr;
    Tamsel::OnOffPushButton* m_bypassButton = nullptr;
    Tamsel::PushButton* m_resetButton = nullptr;
    Bitmap* m_logo = nullptr;
};

} // namespace UI
