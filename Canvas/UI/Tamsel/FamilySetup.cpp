#include "Canvas/UI/Tamsel/FamilySetup.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Tamsel/FocusIndicator.h"
#include "Canvas/UI/Tamsel/Label.h"
#include "Canvas/UI/Tamsel/ToolTip.h"
#include "Canvas/UI/Widgets/Splitter.h"
#include "Canvas/UI/Widgets/WindowStack.h"
#include "Canvas/UI/Window.h"

#include <vector>

namespace UI::Tamsel {

namespace {

struct WindowType {
    const char* typeName;
    WindowFactory::Creator creator;
    std::type_index windowClass;
};

// A row whose class is built with its defaults, or by its own creator.
template <typename T>
WindowType windowType(const char* typeName, WindowFactory::Creator creator = &createWindowOfType<T>) {
    return {typeName, std::move(creator), std::type_index(typeid(T))};
}

// The family's layout types in registration order: where two rows name one
// class, the first wins.
const std::vector<WindowType>& windowTypes() {
    static const std::vector<WindowType> types = {
        windowType<Label>("Tamsel Label"),
        windowType<Window>("Window"),
        windowType<WindowStack>("Window Stack"),
    };
    return types;
}

WidgetCreatorSet makeWidgetCreatorSet() {
    WidgetCreatorSet set;
    set.focusIndicator = [](Frame& frame, Window* parent) -> UI::FocusIndicator* {
        return new FocusIndicator(frame, parent);
    };
    set.toolTip = [](Frame& frame) -> Window* { return new ToolTip(frame); };
    set.splitter = [](Frame& frame, Window* parent, const String& name, unsigned int orientation,
                      bool live) -> Window* {
        return new SimpleSplitter(frame, parent, name, static_cast<int>(orientation), live);
    };
    return set;
}

} // namespace

const WidgetCreatorSet& widgetCreatorSet() {
    static const WidgetCreatorSet set = makeWidgetCreatorSet();
    return set;
}

bool registerWindowType(WindowFactory& factory, const String& typeName, WindowFactory::Creator creator,
                        std::type_index windowClass) {
    if (factory.isRegistered(typeName))
        return true;
    return factory.registerCreator(typeName, std::move(creator), windowClass);
}

void registerWindowTypes(WindowFactory& factory) {
    for (const WindowType& type : windowTypes())
        registerWindowType(factory, String(type.typeName), type.creator, type.windowClass);
}

void installOnCanvas(Canvas& canvas) {
    const WidgetCreatorSet& family = widgetCreatorSet();
    WidgetCreatorSet& own = canvas.widgetCreators();
    if (family.focusIndicator)
        own.focusIndicator = family.focusIndicator;
    if (family.scrollBar)
        own.scrollBar = family.scrollBar;
    if (family.comboBoxPopup)
        own.comboBoxPopup = family.comboBoxPopup;
    registerWindowTypes(canvas.windowFactory());
}

} // namespace UI::Tamsel
