#pragma once

#include "kvbase/util/Signal.h"

#include <memory>

namespace Controller {

// Where a parameter's value lives. The owning parameter is the only caller:
// it calls set from its setStoredValue and get from its getValue, and
// forwards valueChanged as its own. Implementations announce a changed value
// through valueChanged (or never, when the value is announced elsewhere).
//
// Control thread only, like the parameter that owns it.
template <typename T>
class ParamStorage {
public:
    ParamStorage()
        : valueChanged(std::make_shared<Signal<const T&>>()) {}
    virtual ~ParamStorage() = default;

    ParamStorage(const ParamStorage&) = delete;
    ParamStorage& operator=(const ParamStorage&) = delete;

    virtual void set(T value) = 0;
    virtual T get() const = 0;

    std::shared_ptr<Signal<const T&>> valueChanged;
};

// Whether a stored value differs from a new one. Floats differ unless they
// compare equal, so a NaN always counts as a change.
template <typename T>
bool valueDiffers(const T& stored, const T& incoming) {
    return !(stored == incoming);
}

} // namespace Controller
