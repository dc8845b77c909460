/*
 * Keeps two maps in step, creators by type name and type names by class, so that create goes from
 * a name to a window and typeName from a window back to its name.
 */
#include "Canvas/UI/WindowFactory.h"

#include "Canvas/UI/Window.h"

#include <typeinfo>
#include <utility>

namespace UI {

WindowFactory::WindowFactory() = default;
WindowFactory::~WindowFactory() = default;

bool WindowFactory::registerCreator(const String& typeName, Creator creator, std::type_index windowClass) {
    // Both keys are checked before either map changes, so a refusal leaves no half registration.
    if (!creator || isRegistered(typeName) || m_typeNames.count(windowClass) != 0)
        return false;
    m_creators.emplace(typeName, std::move(creator));
    m_typeNames.emplace(windowClass, typeName);
    return true;
}

bool WindowFactory::isRegistered(const String& typeName) const {
    return m_creators.count(typeName) != 0;
}

Window* WindowFactory::create(const String& typeName, Frame& frame, Window* parent,
                              const String& name) const {
    const auto it = m_creators.find(typeName);
    if (it == m_creators.end())
        return nullptr;
    Window* window = it->second(frame, parent, name);
    if (window) {
        window->setCreatedDynamically(true);
        window->setLayoutOrigin(Window::LayoutCreated);
    }
    return window;
}

checked_value<String> WindowFactory::typeName(const Window* window) const {
    if (!window)
        return {};
    // The dereference matters: typeid of the pointer itself would give the same type for every
    // window.
    const auto it = m_typeNames.find(std::type_index(typeid(*window)));
    if (it == m_typeNames.end())
        return {};
    return it->second;
}

} // namespace UI
