#pragma once

#include "params/RangeParam.h"

#include <memory>
#include <utility>

namespace Controller {

// The default layer: a default value, not clamped when set, that
// resetToDefault applies as an ordinary bracketed, clamped edit. Base is the
// range layer for bool, unsigned int and float, and Param<String> for text.
// The default starts as false, 0, 0.0 or the null String with hasDefault
// clear.
//
// Control thread only.
template <typename T, typename Base = RangeParam<T, Param<T>>>
class DefaultParam : public Base {
public:
    explicit DefaultParam(std::unique_ptr<ParamStorage<T>> ownedStorage)
        : Base(std::move(ownedStorage))
        , defaultChanged(std::make_shared<Signal<T>>()) {}

    // Emits defaultChanged even when the default is unchanged.
    virtual void setDefault(T value) {
        defaultValue = std::move(value);
        hasDefault = true;
        defaultChanged->emit(defaultValue);
    }
    virtual T getDefault() const { return defaultValue; }
    virtual void resetToDefault() { this->setValue(getDefault()); }

    std::shared_ptr<Signal<T>> defaultChanged;

protected:
    T defaultValue{};
    bool hasDefault = false;
};

} // namespace Controller
