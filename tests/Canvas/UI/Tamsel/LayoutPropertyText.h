#pragma once

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Window.h"

#include "params/PropertySerialization.h"

namespace FamilyTest {

// Sets a window's property from its text as a layout file would; false
// when the canvas's converters refuse the text.
inline bool setFromText(UI::Canvas& canvas, UI::Window& window, const char* name, const char* type,
                        const char* text) {
    const Util::PropertySlotRef slot = canvas.propertySerialization().deserializeProperty(window, name, type, text);
    if (!slot.isValid())
        return false;
    window.propertyChangedSignal(name).emit();
    return true;
}

} // namespace FamilyTest
