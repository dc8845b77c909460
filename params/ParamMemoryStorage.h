#pragma once

#include "params/ParamStorage.h"

#include <utility>

namespace Controller {

// A storage that keeps the value in itself and announces each real change.
//
// Control thread only.
template <typename T>
class ParamMemoryStorage : public ParamStorage<T> {
public:
    explicit ParamMemoryStorage(T initialValue)
        : value(std::move(initialValue)) {}

    void set(T newValue) override {
        if (!valueDiffers(value, newValue))
            return;
        value = std::move(newValue);
        this->valueChanged->emit(value);
    }

    T get() const override { return value; }

protected:
    T value;
};

} // namespace Controller
