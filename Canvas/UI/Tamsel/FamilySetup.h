#pragma once

#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/WindowFactory.h"

#include "kvbase/util/String.h"

#include <typeindex>
#include <typeinfo>

namespace UI {

class Canvas;

namespace Tamsel {

// The style family's creators for the widgets the toolkit builds inside
// itself: its focus indicator, its tool tip and the plain splitter, the
// other slots as the family's classes provide them. Built on the first call
// and kept for the life of the process; read, never changed, by the canvases
// that take slots from it.
const WidgetCreatorSet& widgetCreatorSet();

// Registers one window class under a layout type name, built with (frame,
// parent, name) by `creator`. True when the factory knew the name already
// (its creator stays) or took the registration; false when it refused it
// (the class carries another name already).
bool registerWindowType(WindowFactory& factory, const String& typeName, WindowFactory::Creator creator,
                        std::type_index windowClass);

// A new T with its defaults for everything but (frame, parent, name).
template <typename T>
Window* createWindowOfType(Frame& frame, Window* parent, const String& name) {
    return new T(frame, parent, name);
}

// registerWindowType for a class built by createWindowOfType.
template <typename T>
bool registerWindowType(WindowFactory& factory, const String& typeName) {
    return registerWindowType(factory, typeName, &createWindowOfType<T>, std::type_index(typeid(T)));
}

// Registers every window type of the family, in the family's order; names
// the factory knows keep their creators, so a second call adds nothing.
void registerWindowTypes(WindowFactory& factory);

// Switches the family on for a canvas before its first frame is made: the
// canvas takes the family's focus indicator, scroll bar and combo-box popup
// creators where the family has them (its other slots keep the basic
// creators), and its window factory learns the family's types.
//
// User-interface thread only.
void installOnCanvas(Canvas& canvas);

} // namespace Tamsel
} // namespace UI
