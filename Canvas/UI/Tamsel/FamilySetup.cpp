/*
 * Connects the Tamsel widget classes to a canvas by two routes. One is a table of layout type
 * names, each with a creator and its class, which the canvas's window factory learns so that
 * windows can be built by name. The other is a set of creator functions for widgets the toolkit
 * builds inside itself; it is made once and shared, and installOnCanvas copies three of its slots
 * into the canvas. A layout creator receives just frame, parent and name, so classes that need
 * more get fixed arguments in the table, while several slots forward what their callers pass.
 */
#include "Canvas/UI/Tamsel/FamilySetup.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Tamsel/backgrounds/BackgroundTexture.h"
#include "Canvas/UI/Tamsel/backgrounds/Box.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/GradientBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/PopoverBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/SimpleOverlay.h"
#include "Canvas/UI/Tamsel/backgrounds/XYMeterBackground.h"
#include "Canvas/UI/Tamsel/buttons/CheckBox.h"
#include "Canvas/UI/Tamsel/buttons/ExportFormatOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/GradientOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/GroupCheckBox.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/OnOffPushButton.h"
#include "Canvas/UI/Tamsel/buttons/PushButton.h"
#include "Canvas/UI/Tamsel/buttons/RadioButton.h"
#include "Canvas/UI/Tamsel/buttons/SmallOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/SmallPushButton.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"
#include "Canvas/UI/Tamsel/lists/ComboBoxPopup.h"
#include "Canvas/UI/Tamsel/lists/ListBox.h"
#include "Canvas/UI/Tamsel/lists/ScrollBar.h"
#include "Canvas/UI/Tamsel/panels/DialogButtonGroup.h"
#include "Canvas/UI/Tamsel/panels/FocusIndicator.h"
#include "Canvas/UI/Tamsel/panels/ProgressBar.h"
#include "Canvas/UI/Tamsel/panels/Tab.h"
#include "Canvas/UI/Tamsel/panels/TabView.h"
#include "Canvas/UI/Tamsel/panels/ToolTip.h"
#include "Canvas/UI/Tamsel/sliders/Slider.h"
#include "Canvas/UI/Tamsel/sliders/SliderGroup.h"
#include "Canvas/UI/Tamsel/sliders/SnapSlider.h"
#include "Canvas/UI/Tamsel/text/EditBox.h"
#include "Canvas/UI/Tamsel/text/Label.h"
#include "Canvas/UI/Tamsel/text/MultiText.h"
#include "Canvas/UI/Tamsel/text/OrlinScrubText.h"
#include "Canvas/UI/Tamsel/text/SearchEditBox.h"
#include "Canvas/UI/Widgets/display/WindowStack.h"
#include "Canvas/UI/Widgets/scrolling/Splitter.h"
#include "Canvas/UI/Window.h"

#include <vector>

namespace UI::Tamsel {

namespace {

// One row of the layout table. The name is a string literal, turned into a String at registration;
// the class goes along because the factory refuses a class that already carries another name.
struct WindowType {
    const char* typeName;
    WindowFactory::Creator creator;
    std::type_index windowClass;
};

// A row whose class is built with its defaults, or by its own creator.
template <typename T>
WindowType windowType(const char* typeName, WindowFactory::Creator creator = &createWindowOfType<T>) {
    // The class recorded is T, whatever the creator builds: a custom creator must return a T, or
    // the factory files the window under the wrong class.
    return {typeName, std::move(creator), std::type_index(typeid(T))};
}

// The family's layout types in registration order: where two rows name one
// class, the first wins.
const std::vector<WindowType>& windowTypes() {
    // Built on the first call and shared by every factory filled afterwards, so rows are copied
    // out of it, never moved. The names are the keys layouts use: changing one breaks the layouts
    // that mention it. "Window", "Window Stack" and "Orlin Scrub Text" go without the family
    // prefix.
    static const std::vector<WindowType> types = {
        windowType<BackgroundTexture>("Tamsel BackgroundTexture"),
        windowType<Box>("Tamsel Box",
                        [](Frame& frame, Window* parent, const String& name) -> Window* {
                            // The constructor has no default for the appearance, so
                            // createWindowOfType cannot build this class; the row supplies a look
                            // that differs from the default in its border width.
                            Box::Appearance look;
                            look.borderWidth = 1;
                            return new Box(frame, parent, name, look);
                        }),
        windowType<CheckBox>("Tamsel CheckBox"),
        windowType<GroupCheckBox>("Tamsel Group CheckBox"),
        windowType<ComboBox>("Tamsel ComboBox"),
        windowType<ControlBackground>("Tamsel ControlBackground",
                                      [](Frame& frame, Window* parent, const String& name) -> Window* {
                                          return new ControlBackground(frame, parent, name, 0);
                                      }),
        windowType<DialogButtonGroup>("Tamsel DialogButtonGroup"),
        windowType<EditBox>("Tamsel EditBox",
                            [](Frame& frame, Window* parent, const String& name) -> Window* {
                                // The text is fixed here because a layout creator has no argument
                                // for it; the editBox slot below forwards its caller's text
                                // instead.
                                return new EditBox(frame, parent, name, String(""));
                            }),
        windowType<ExportFormatOnOffButton>("Tamsel ExportFormatOnOffButton"),
        windowType<GradientBackground>("Tamsel GradientBackground"),
        windowType<GradientOnOffButton>("Tamsel GradientOnOffButton"),
        windowType<Label>("Tamsel Label"),
        windowType<LinkButton>("Tamsel LinkButton"),
        windowType<ListBox>("Tamsel ListBox"),
        windowType<MouseOverButton>("Tamsel MouseOverButton"),
        windowType<MultiText>("Tamsel MultiText"),
        windowType<MouseOverOnOffButton>("Tamsel MouseOverOnOffButton"),
        windowType<OnOffPushButton>("Tamsel OnOffPushButton"),
        windowType<PopoverBackground>("Tamsel PopoverBackground"),
        windowType<ProgressBar>("Tamsel ProgressBar"),
        windowType<PushButton>("Tamsel PushButton"),
        windowType<RadioButton>("Tamsel RadioButton"),
        windowType<SearchEditBox>("Tamsel SearchEditBox",
                                  [](Frame& frame, Window* parent, const String& name) -> Window* {
                                      return new SearchEditBox(frame, parent, name, String(""));
                                  }),
        windowType<SimpleOverlay>("Tamsel SimpleOverlay"),
        windowType<Slider>("Tamsel Slider",
                           [](Frame& frame, Window* parent, const String& name) -> Window* {
                               return new Slider(frame, parent, name, 0, Slider::Standard, false);
                           }),
        windowType<SnapSlider>(
            "Tamsel SnapSlider",
            [](Frame& frame, Window* parent, const String& name) -> Window* {
                return new SnapSlider(frame, parent, name, 0, {String(""), String("")}, nullptr);
            }),
        windowType<SliderGroup>("Tamsel SliderGroup",
                                [](Frame& frame, Window* parent, const String& name) -> Window* {
                                    // Made without a float parameter, since a layout creator
                                    // receives none; the sliderGroup slot below passes on the
                                    // caller's.
                                    return new SliderGroup(frame, parent, name, String(""), 0, nullptr);
                                }),
        windowType<SmallOnOffButton>("Tamsel SmallOnOffButton"),
        windowType<SmallPushButton>("Tamsel SmallPushButton"),
        windowType<Tab>("Tamsel Tab"),
        windowType<TabView>("Tamsel TabView",
                            [](Frame& frame, Window* parent, const String& name) -> Window* {
                                return new TabView(frame, parent, name, 0);
                            }),
        windowType<XYMeterBackground>("Tamsel XYMeterBackground"),
        windowType<Window>("Window"),
        windowType<WindowStack>("Window Stack"),
        windowType<OrlinScrubText>("Orlin Scrub Text"),
        windowType<MoreOnOffButton>("Tamsel MoreOnOffButton"),

    };
    return types;
}

// Fills the slots with lambdas that capture nothing, so copies of them in a canvas depend on no
// object here. Unqualified class names resolve to the family's own classes first; the toolkit's
// are written with UI:: where both exist.
WidgetCreatorSet makeWidgetCreatorSet() {
    WidgetCreatorSet set;
    set.focusIndicator = [](Frame& frame, Window* parent) -> UI::FocusIndicator* {
        return new FocusIndicator(frame, parent);
    };
    set.toolTip = [](Frame& frame) -> Window* {
        return new ToolTip(frame);
    };
    // The label has no place on the family's push button.
    set.pushButton = [](Frame& frame, Window* parent, const String& name, const String& caption,
                        const String&) -> Window* {
        return new PushButton(frame, parent, name, caption, PushButton::Light, 0);
    };
    set.checkBox = [](Frame& frame, Window* parent, const String& name, const String& label) -> Window* {
        return new CheckBox(frame, parent, name, label);
    };
    set.scrollBar = [](Frame& frame, Window* parent, const String& name,
                       unsigned int orientation) -> Window* {
        // Folds every non-zero orientation to 1, so a caller's 2 also arrives as 1. The splitter
        // slot below does no such folding and passes the number through.
        return new ScrollBar(frame, parent, name, orientation != 0 ? 1 : 0);
    };
    set.comboBox = [](Frame& frame, Window* parent, const String& name, const String& label,
                      Controller::EnumParam* param) -> Window* {
        return new ComboBox(frame, parent, name, label, param);
    };
    // Every combo box of the canvas gets the family's list, the standard
    // ones too: the list checks what its owner is.
    set.comboBoxPopup = [](Native::HostWindow& popupHost, Window& owner) -> Window* {
        // The cast goes to the toolkit's combo box rather than the family's, which is what lets
        // standard combo boxes through as well.
        auto* combo = dynamic_cast<UI::ComboBox*>(&owner);
        // An owner that is no combo box, or a host without a frame, yields null instead of a
        // popup, so callers must be ready for that result.
        if (!combo || !popupHost.frame())
            return nullptr;
        return new ComboBoxPopup(popupHost, *combo);
    };
    set.editBox = [](Frame& frame, Window* parent, const String& name, const String& text) -> Window* {
        return new EditBox(frame, parent, name, text);
    };
    set.sliderGroup = [](Frame& frame, Window* parent, const String& name, const String& label,
                         int orientation, Controller::FloatParam* param) -> Window* {
        return new SliderGroup(frame, parent, name, label, orientation, param);
    };
    // The family has no splitter of its own: the plain white bar, not the
    // basic set's grey one.
    set.splitter = [](Frame& frame, Window* parent, const String& name, unsigned int orientation,
                      bool live) -> Window* {
        return new Splitter(frame, parent, name, static_cast<int>(orientation), live);
    };
    return set;
}

} // namespace

const WidgetCreatorSet& widgetCreatorSet() {
    // Made at the first call rather than at program start, so it does not depend on the order in
    // which other static objects are initialised.
    static const WidgetCreatorSet set = makeWidgetCreatorSet();
    return set;
}

// The name is checked before anything else, so for a known name the class is not compared: if
// "Window" is already registered, the answer is true even when windowClass differs from the class
// registered under it.
bool registerWindowType(WindowFactory& factory, const String& typeName, WindowFactory::Creator creator,
                        std::type_index windowClass) {
    if (factory.isRegistered(typeName))
        return true;
    return factory.registerCreator(typeName, std::move(creator), windowClass);
}

void registerWindowTypes(WindowFactory& factory) {
    // Results are ignored on purpose of the loop alone: a row the factory refuses does not stop
    // the rows after it. The creator is copied into each call because the table must stay intact
    // for the next canvas.
    for (const WindowType& type : windowTypes())
        registerWindowType(factory, String(type.typeName), type.creator, type.windowClass);
}

// Calling this again assigns the same three creators and registers no name twice. The remaining
// family slots, such as the push button or the splitter, are not installed here; code that wants
// them takes them from widgetCreatorSet.
void installOnCanvas(Canvas& canvas) {
    const WidgetCreatorSet& family = widgetCreatorSet();
    // Must stay a reference: the assignments below have to land in the canvas's set, and a copy
    // would lose them.
    WidgetCreatorSet& own = canvas.widgetCreators();
    // Each slot is tested first because assigning an empty one would wipe out the creator the
    // canvas already has.
    if (family.focusIndicator)
        own.focusIndicator = family.focusIndicator;
    if (family.scrollBar)
        own.scrollBar = family.scrollBar;
    if (family.comboBoxPopup)
        own.comboBoxPopup = family.comboBoxPopup;
    // Runs whichever slots were filled, as layouts find their classes through the factory and not
    // through the creator set.
    registerWindowTypes(canvas.windowFactory());
}

} // namespace UI::Tamsel
