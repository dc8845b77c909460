#pragma once

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Window.h"

#include "params/PropertySerialization.h"
#include "params/StyleSheet.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace UI {

// The style sheet's value of a property for the window's style classes, the
// most derived (last added) class first; a stored value of another type
// counts as absent.
template <typename T>
checked_value<T> styleValueOf(const Window& window, const String& property) {
    const std::shared_ptr<Util::StyleSheet>& sheet = window.styleSheet();
    if (!sheet)
        return {};
    const std::vector<String>& classes = window.styleClasses();
    for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
        const checked_value<T> found = sheet->get<T>(*it, property);
        if (found.valid)
            return found;
    }
    return {};
}

// Declares a widget property whose default is the style sheet's value for
// the window's classes, else `fallback`; null when the name was taken.
template <typename T>
Util::PropertyHolder::Property* addStyledProperty(Window& window, const String& name, const String& typeName,
                                                  const std::type_identity_t<T>& fallback) {
    return window.addProperty<T>(name, typeName, styleValueOf<T>(window, name).valueOr(fallback));
}

// Sets a property's value as code does: the value no longer follows style
// defaults and the change handlers run. False, changing nothing, when the
// property is missing or holds another type.
template <typename T>
bool setOwnProperty(Window& window, const String& name, const T& value) {
    Util::PropertyHolder::Entry* entry = window.findProperty(name);
    if (!entry || entry->second.value.type() != typeid(T))
        return false;
    entry->second.applyOnSet = false;
    entry->second.value = value;
    entry->second.changedSignal().emit();
    return true;
}

// Sets "Color" and "Alpha" (the colour's top byte) from the palette colour
// of that name; false, changing nothing, when the palette lacks it.
inline bool takePaletteColor(Window& window, const String& name) {
    const checked_value<std::uint32_t> entry = window.paletteColor(name);
    if (!entry.valid)
        return false;
    window.setColor(entry.value);
    window.setAlphaProperty(std::uint8_t(entry.value >> 24));
    return true;
}

// Announces a user edit for the host's undo history: "UndoPrefix: value",
// followed by "UndoUnits" when asked; nothing while "UndoPrefix" is empty.
inline void announceUndo(Window& window, const String& value, bool withUnits) {
    const checked_value<String> prefix = window.getProperty<String>("UndoPrefix");
    if (!prefix.valid || prefix.value.isEmpty())
        return;
    // Joined rather than substituted: a "%2" inside the prefix stays text.
    String text = prefix.value + ": " + value;
    if (withUnits)
        text = text + window.getProperty<String>("UndoUnits").valueOr(String(""));
    window.undoPointSignal.emit(text);
}

// Registers an enumeration's names with the canvas's property types the
// first time any widget asks; later calls leave the registration alone.
template <typename E>
void registerWidgetEnum(Canvas& canvas, const String& typeName, std::vector<String> names) {
    Util::PropertySerialization& types = canvas.propertySerialization();
    if (!types.isRegistered(typeName))
        types.registerEnum<E>(typeName, std::move(names));
}

// Declares an enumeration-typed property E under its type name: the canvas
// learns the enumeration's names the first time a window declares it, the
// value and the default start at the style sheet's value for the window's
// classes (else `fallback`), and `handler` runs on every change while the
// window lives and once at once, so that the window shows the start value.
template <typename E, typename W>
Util::PropertyHolder::Property* addEnumStyleProperty(W& window, const String& typeName,
                                                     std::vector<String> names, const String& propertyName,
                                                     E fallback, void (W::*handler)()) {
    registerWidgetEnum<E>(window.canvas(), typeName, std::move(names));
    Util::PropertyHolder::Property* property = addStyledProperty<E>(window, propertyName, typeName, fallback);
    window.propertyChangedSignal(propertyName).connectM(handler, window);
    (window.*handler)();
    return property;
}

} // namespace UI
