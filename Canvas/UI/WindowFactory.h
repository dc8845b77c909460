#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <functional>
#include <map>
#include <typeindex>

namespace UI {

class Frame;
class Window;

// Makes windows by type name: layout files name the type of every window
// they create, the design tools offer the registered types, and the layout
// writer asks which name a window it made was made under. Each canvas owns
// one, empty until its owner registers window classes into it (see
// WindowFactoryRegistration).
//
// A type name belongs to exactly one window class and a class to exactly one
// name; the first registration of either stands and nothing is ever removed.
//
// User-interface thread only.
class WindowFactory : noncopyable {
public:
    // Builds a new window of one concrete class with exactly these
    // arguments, owned by the parent (or the frame, without one), or answers
    // null.
    using Creator = std::function<Window*(Frame& frame, Window* parent, const String& name)>;

    WindowFactory();
    ~WindowFactory();

    // False, changing nothing and dropping the creator, when the name or the
    // class is registered already or the creator is empty.
    bool registerCreator(const String& typeName, Creator creator, std::type_index windowClass);
    bool isRegistered(const String& typeName) const;

    // The new window, marked created dynamically and LayoutCreated; null for
    // an unknown name or when the creator made nothing. What the creator
    // throws passes on.
    Window* create(const String& typeName, Frame& frame, Window* parent, const String& name) const;

    // The name registered for the window's own (most-derived) class; absent
    // for no window or an unregistered class, even one derived from a
    // registered class.
    checked_value<String> typeName(const Window* window) const;

    // The registered names in ascending byte order, with their creators.
    const std::map<String, Creator>& names() const { return m_creators; }

private:
    std::map<String, Creator> m_creators;
    std::map<std::type_index, String> m_typeNames;
};

} // namespace UI
