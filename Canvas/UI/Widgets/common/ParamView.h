#pragma once

#include "Canvas/UI/Window.h"

#include "params/GrabbedParamHandle.h"

#include "kvbase/util/SignalConnection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Controller {
class BoolParam;
class EnumParam;
class FloatParam;
} // namespace Controller

namespace UI {

template <typename T>
struct ParamViewTraits;
template <>
struct ParamViewTraits<bool> {
    using Param = Controller::BoolParam;
};
template <>
struct ParamViewTraits<unsigned int> {
    using Param = Controller::EnumParam;
};
template <>
struct ParamViewTraits<float> {
    using Param = Controller::FloatParam;
};

namespace param_view_detail {

// The tracked receiver of a view's parameter signals: deleting it ends them.
template <typename T>
class ParamViewSlotDelegate : public Trackable {
public:
    explicit ParamViewSlotDelegate(std::function<void(T)> slot)
        : m_slot(std::move(slot)) {}
    void operator()(T value) const { m_slot(value); }

private:
    std::function<void(T)> m_slot;
};

} // namespace param_view_detail

// The binding of a value widget to one parameter (T = bool, unsigned int or
// float: a BoolParam, EnumParam or FloatParam). A widget derives from a
// window class and from one ParamView; the view tells it through paramChanged
// when the parameter is replaced and through valueChanged when its value
// changes (from any source), lets layouts choose the parameter by name
// through the "Controller Key Path" property, brackets a drag as one edit
// gesture and answers the window's parameter-list query.
//
// Without a parameter the view binds a private default one (bool false,
// enum 0 in 0..0, float 0 in 0..1). It watches its parameter's destruction:
// a parameter that dies while bound is replaced by a fresh default one,
// without another call into the dying parameter.
//
// Gestures nest: grab and releaseGrab are counted, and one begin and one
// end reach the parameter, from the first grab until the count returns to
// zero (a key step inside a mouse drag leaves the drag's gesture open).
//
// The widget calls refresh as the last step of its own constructor: while
// the view's constructor binds, the widget's hooks do not exist yet.
//
// User-interface thread only.
template <typename T>
class ParamView {
public:
    using ParamType = typename ParamViewTraits<T>::Param;

    // Binds the parameter, or a default one for null.
    ParamView(Window& window, ParamType* param);
    // Binds a default parameter; the key-path property only when asked.
    ParamView(Window& window, bool registerKeyPath);
    virtual ~ParamView();
    ParamView(const ParamView&) = delete;
    ParamView& operator=(const ParamView&) = delete;

    // Resolves the path from the frame and binds what it names when that is
    // a parameter of this view's class; anything else changes nothing.
    virtual void applyKeyPath(const String& path);
    // Binds the parameter (a default one for null) and clears the key path.
    virtual void setParam(ParamType* param);
    virtual ParamType* param() const { return m_param; }
    virtual ParamType* controller() const { return m_param; }
    virtual void setKeyPathPrefix(const String& prefix);
    virtual void paramChanged() {}
    virtual void valueChanged(T value) {}

    void bind(ParamType* param);
    void refresh();
    void grab();
    void releaseGrab();
    int grabCount() const { return m_grabCount; }
    bool ownsDefault() const { return m_ownedDefault != nullptr; }
    String keyPathPropertyName() const;

private:
    void registerKeyPathProperty(const String& defaultPath);
    void keyPathPropertyChanged();
    void paramDestroyed();

    Window* m_window;
    ParamType* m_param = nullptr;
    std::unique_ptr<ParamType> m_ownedDefault;
    SignalConnection m_valueConnection;
    SignalConnection m_destructionConnection;
    std::shared_ptr<Controller::GrabbedParamHandle<T>> m_grab;
    // The handle of a gesture whose parameter died: already inert (the
    // parameter's destruction told it so), dropped at the next gesture call.
    std::shared_ptr<Controller::GrabbedParamHandle<T>> m_deadGrab;
    int m_grabCount = 0;
    std::unique_ptr<param_view_detail::ParamViewSlotDelegate<T>> m_delegate;
    checked_value<String> m_keyPathPrefix;
};

extern template class ParamView<bool>;
extern template class ParamView<unsigned int>;
extern template class ParamView<float>;

} // namespace UI
