#pragma once

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Window.h"

#include "params/PropertySerialization.h"
#include "params/StyleSheet.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>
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

// Registers an enumeration's names with the canvas's property types the
// first time any widget asks; later calls leave the registration alone.
template <typename E>
void registerWidgetEnum(Canvas& canvas, const String& typeName, std::vector<String> names) {
    Util::PropertySerialization& types = canvas.propertySerialization();
    if (!types.isRegistered(typeName))
        types.registerEnum<E>(typeName, std::move(names));
}

// The registry type a styled property is declared under. An enumeration's
// type may bring its names, which the canvas learns the first time any
// window declares a property of that type; later names leave it alone.
struct StyledType {
    StyledType(const char* name)
        : name(name) {}
    StyledType(String name)
        : name(std::move(name)) {}
    StyledType(String name, std::vector<String> enumNames)
        : name(std::move(name))
        , enumNames(std::move(enumNames)) {}

    String name;
    std::vector<String> enumNames;
};

// Declares a widget property whose default is the style sheet's value for
// the window's classes, else `fallback`; null when the name was taken.
template <typename T>
Util::PropertyHolder::Property* addStyledProperty(Window& window, const String& name, const StyledType& type,
                                                  const std::type_identity_t<T>& fallback) {
    if constexpr (std::is_enum_v<T>) {
        if (!type.enumNames.empty())
            registerWidgetEnum<T>(window.canvas(), type.name, type.enumNames);
    }
    return window.addProperty<T>(name, type.name, styleValueOf<T>(window, name).valueOr(fallback));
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

// Whether a binding also runs its handler once as it is made, so that the
// window shows the start value, or only on changes.
enum class HandlerAtStart : bool { No, Yes };

namespace styled_binding_detail {

struct NoHandler {};

// A handler is a member function of the window or a callable; either may
// take the property's new value or nothing.
template <typename W, typename T, typename H>
void runHandler(W& window, H& handler, const T& value) {
    if constexpr (std::is_same_v<H, NoHandler>) {
        return;
    } else if constexpr (std::is_member_function_pointer_v<H>) {
        if constexpr (std::is_invocable_v<H, W&, const T&>)
            std::invoke(handler, window, value);
        else
            std::invoke(handler, window);
    } else if constexpr (std::is_invocable_v<H&, const T&>) {
        handler(value);
    } else {
        handler();
    }
}

} // namespace styled_binding_detail

// Declares a styled property (see addStyledProperty) and runs `handler` with
// its value on every change for as long as the window lives; with
// HandlerAtStart::Yes also once at once. A property that holds another
// type (its name was taken) reads as `fallback`. Used where a setter or a
// relayout, not a field, takes the value:
//
//     watchStyledProperty<int>(*this, kCellHeight, "Int", 18, &ListBox::setCellHeight);
template <typename T, typename W, typename Handler>
Util::PropertyHolder::Property* watchStyledProperty(W& window, const String& name, const StyledType& type,
                                                    const std::type_identity_t<T>& fallback, Handler handler,
                                                    HandlerAtStart atStart = HandlerAtStart::No) {
    Util::PropertyHolder::Property* property = addStyledProperty<T>(window, name, type, fallback);
    const auto current = [&window, name, fallback] {
        return window.template getProperty<T>(name).valueOr(fallback);
    };
    window.propertyChangedSignal(name).connectM(
        [&window, current, handler]() mutable {
            styled_binding_detail::runHandler(window, handler, current());
        },
        window);
    if (atStart == HandlerAtStart::Yes)
        styled_binding_detail::runHandler(window, handler, current());
    return property;
}

// Declares a styled property and keeps `field` (the window's own, or a
// part's that lives as long as the window) holding its value: at once and
// on every change, each change followed by the optional handler, which
// HandlerAtStart::Yes also runs once at once. A property that holds another
// type (its name was taken) reads as `fallback`.
//
//     bindStyledProperty(*this, kLabelXOffset, "Int", m_labelOffset.x, 0, &SliderGroup::geometryChanged);
template <typename W, typename T, typename Handler = styled_binding_detail::NoHandler>
Util::PropertyHolder::Property* bindStyledProperty(W& window, const String& name, const StyledType& type,
                                                   T& field, const std::type_identity_t<T>& fallback,
                                                   Handler handler = {},
                                                   HandlerAtStart atStart = HandlerAtStart::No) {
    Util::PropertyHolder::Property* property = watchStyledProperty<T>(
        window, name, type, fallback, [&window, &field, handler](const T& value) mutable {
            field = value;
            styled_binding_detail::runHandler(window, handler, value);
        });
    field = window.template getProperty<T>(name).valueOr(fallback);
    if (atStart == HandlerAtStart::Yes)
        styled_binding_detail::runHandler(window, handler, field);
    return property;
}

} // namespace UI
