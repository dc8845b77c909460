#pragma once

#include "Canvas/UI/WindowFactory.h"

#include "kvbase/util/String.h"

#include <typeindex>

namespace UI {

// How window classes become known to the window factory of every canvas.
//
// A target that defines window classes offers one registration function,
// which registers each class under its type name:
//
//     void registerStyleWindows(UI::WindowFactory& factory) {
//         UI::WindowFactoryRegistration::registerClass<Tamsel::Box>(factory, "Tamsel Box");
//         UI::WindowFactoryRegistration::registerClass<Tamsel::Label>(factory, "Tamsel Label");
//     }
//
// The library's entry adds that function here when the library loads
// (WindowFactoryRegistration::add(&registerStyleWindows)), and every canvas
// runs the added functions on its own factory when it is made. Nothing
// registers itself from a static initialiser: the linker leaves out an
// object file of a static library that nothing refers to, and the
// registration with it.
//
// Threads: add and remove belong to library load and unload (or a test's
// set-up and tear-down), before any canvas exists and after the last one
// went; applyTo and registerClass run on the user-interface thread of the
// factory's canvas, several such threads at once: they only read the list,
// and each writes its own canvas's factory.
class WindowFactoryRegistration {
public:
    using Registrar = void (*)(WindowFactory& factory);

    // Adding a function twice runs it once.
    static void add(Registrar registrar);
    static void remove(Registrar registrar);
    // Runs the added functions in the order they were added.
    static void applyTo(WindowFactory& factory);

    // Registers T, built with (frame, parent, name), under the name unless
    // the name is taken; false when the factory refused it.
    template <typename T>
    static bool registerClass(WindowFactory& factory, const String& typeName) {
        if (factory.isRegistered(typeName))
            return false;
        return factory.registerCreator(
            typeName,
            [](Frame& frame, Window* parent, const String& name) -> Window* {
                return new T(frame, parent, name);
            },
            std::type_index(typeid(T)));
    }
};

} // namespace UI
