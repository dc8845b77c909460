/*
 * Keeps a widget attached to one parameter at a time. Construction, setParam, a resolved key path
 * and the death of the bound parameter all lead to bind, which ends the old connections and
 * gesture, stores the new parameter or a fresh default, connects to it and then informs the
 * widget's hooks. Parameter signals arrive through the delegate, so deleting it is enough to
 * silence them. Key paths arrive through a window property whose change signal leads to
 * applyKeyPath.
 */
#include "Canvas/UI/Widgets/common/ParamView.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "params/BoolParamMemory.h"
#include "params/EnumParamMemory.h"
#include "params/FloatParamMemory.h"

#include <boost/any.hpp>

#include <typeinfo>

namespace UI {

namespace {

const char* const kKeyPathSuffix = "Controller Key Path";

// The parameter a view binds when it is given none.
template <typename T>
std::unique_ptr<typename ParamViewTraits<T>::Param> makeDefaultController();

template <>
std::unique_ptr<Controller::BoolParam> makeDefaultController<bool>() {
    return std::make_unique<Controller::BoolParamMemory>(false);
}

template <>
std::unique_ptr<Controller::EnumParam> makeDefaultController<unsigned int>() {
    return std::make_unique<Controller::EnumParamMemory>(0u, value_range<unsigned int>{0u, 0u});
}

template <>
std::unique_ptr<Controller::FloatParam> makeDefaultController<float>() {
    return std::make_unique<Controller::FloatParamMemory>(0.0f, value_range<float>{0.0f, 1.0f}, String(""));
}

} // namespace

template <typename T>
ParamView<T>::ParamView(Window& window, ParamType* param)
    : m_window(&window)
    , m_delegate(std::make_unique<param_view_detail::ParamViewSlotDelegate<T>>(
          [this](T value) { valueChanged(value); })) {
    registerKeyPathProperty(String());
    bind(param);
}

template <typename T>
ParamView<T>::ParamView(Window& window, bool registerKeyPath)
    : m_window(&window)
    , m_delegate(std::make_unique<param_view_detail::ParamViewSlotDelegate<T>>(
          [this](T value) { valueChanged(value); })) {
    if (registerKeyPath)
        registerKeyPathProperty(String());
    bind(nullptr);
}

template <typename T>
ParamView<T>::~ParamView() {
    // The delegate first: no signal of the parameter reaches a view that is
    // going.
    m_delegate.reset();
    m_grab.reset();
    m_deadGrab.reset();
    m_valueConnection.disconnect();
    m_destructionConnection.disconnect();
    // Last, because the gesture and the connections above may belong to this very parameter.
    m_ownedDefault.reset();
}

template <typename T>
String ParamView<T>::keyPathPropertyName() const {
    // Joined without a separator, so a prefix brings its own space: "Left " gives "Left Controller
    // Key Path".
    return m_keyPathPrefix.valueOr(String("")) + kKeyPathSuffix;
}

template <typename T>
void ParamView<T>::bind(ParamType* param) {
    // Must come before the old default is deleted below; otherwise its destruction signal would
    // enter paramDestroyed and bind again from inside this call.
    m_valueConnection.disconnect();
    m_destructionConnection.disconnect();
    // An open gesture ends on the parameter it began on.
    m_grab.reset();
    m_grabCount = 0;
    if (param) {
        m_param = param;
        // Binding the view's own default again must not delete it.
        if (m_ownedDefault && m_ownedDefault.get() != param)
            m_ownedDefault.reset();
    } else {
        std::unique_ptr<ParamType> fresh = makeDefaultController<T>();
        m_param = fresh.get();
        // The old default dies in this assignment, when m_param already points at the new one.
        m_ownedDefault = std::move(fresh);
    }
    param_view_detail::ParamViewSlotDelegate<T>& delegate = *m_delegate;
    m_valueConnection =
        m_param->valueChanged->connectM([&delegate](const T& value) { delegate(value); }, delegate);
    m_destructionConnection = m_param->destructionSignal->connectM([this] { paramDestroyed(); }, delegate);
    // The widget learns of the new parameter before it receives a value from it.
    paramChanged();
    valueChanged(controller()->getValue());
}

template <typename T>
void ParamView<T>::paramDestroyed() {
    // The parameter is half gone: nothing of it may be called. Its gesture
    // handle hears the same destruction and stands down; it is kept until
    // then so that dropping it cannot reach the parameter.
    m_deadGrab = std::move(m_grab);
    m_grabCount = 0;
    m_param = nullptr;
    // Overwritten rather than disconnected, so that the disconnect calls in bind act on empty
    // connections and not on the dying parameter's signals.
    m_valueConnection = SignalConnection();
    m_destructionConnection = SignalConnection();
    bind(nullptr);
}

template <typename T>
void ParamView<T>::refresh() {
    paramChanged();
    valueChanged(controller()->getValue());
}

template <typename T>
void ParamView<T>::grab() {
    m_deadGrab.reset();
    // Only the step from 0 to 1 opens a gesture; a nested grab just raises the count to 2.
    if (m_grabCount++ == 0)
        m_grab = Controller::grabParam<T>(m_param);
}

template <typename T>
void ParamView<T>::releaseGrab() {
    m_deadGrab.reset();
    // A release can arrive after bind has zeroed the count in mid-drag, and must not push it below
    // zero.
    if (m_grabCount == 0)
        return;
    if (--m_grabCount == 0)
        m_grab.reset();
}

template <typename T>
void ParamView<T>::setParam(ParamType* param) {
    bind(param);
    // Comes after bind: should clearing the property raise its change signal, applyKeyPath returns
    // on the empty path and the new binding stays.
    setOwnProperty<String>(*m_window, keyPathPropertyName(), String());
}

template <typename T>
void ParamView<T>::setKeyPathPrefix(const String& prefix) {
    m_keyPathPrefix = prefix;
    registerKeyPathProperty(String());
}

template <typename T>
void ParamView<T>::registerKeyPathProperty(const String& defaultPath) {
    const String name = keyPathPropertyName();
    // A name that already has a value on the window is left alone, which also avoids a second
    // signal connection when a prefix is set again.
    if (m_window->getProperty<String>(name).valid)
        return;
    addStyledProperty<String>(*m_window, name, "KeyPath", defaultPath);
    if (Util::PropertyHolder::Entry* entry = m_window->findProperty(name)) {
        // A filter that is already set wins over this view's parameter class.
        if (!entry->second.valueTypeFilter.valid)
            entry->second.valueTypeFilter = String(typeid(ParamType*).name());
    }
    m_window->propertyChangedSignal(name).connectM([this] { keyPathPropertyChanged(); }, *m_window);
    m_window->setParamListProvider([this](Point, Window&) { return Window::ParamList{controller()}; });
}

template <typename T>
void ParamView<T>::keyPathPropertyChanged() {
    applyKeyPath(m_window->getProperty<String>(keyPathPropertyName()).valueOr(String("")));
}

template <typename T>
void ParamView<T>::applyKeyPath(const String& path) {
    if (path.isEmpty())
        return;
    // The pointer form of any_cast yields null on a mismatch instead of throwing. It matches the
    // exact type only, so a pointer stored as a derived parameter class does not bind.
    const boost::any found = m_window->frame().valueForKeyPath(path);
    // Anything but a parameter of this view's class leaves the binding.
    if (ParamType* const* param = boost::any_cast<ParamType*>(&found); param && *param)
        bind(*param);
}

// The member definitions live in this file, so another value type needs its traits, a default
// controller and an instantiation here.
template class ParamView<bool>;
template class ParamView<unsigned int>;
template class ParamView<float>;

} // namespace UI
