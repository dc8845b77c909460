#pragma once

#include "params/Param.h"
#include "params/value_range.h"

#include <memory>
#include <utility>

namespace Controller {

// The range layer of the bool, unsigned int and float parameters: bounds
// that every setValue clamps into, and a signal that announces new bounds.
// The range starts empty ({1, 0}: anything below 1 is stored as 1, anything
// else as 0) until a subclass or the owner sets one. Setting a range does not
// clamp the current value; the next setValue does.
//
// Control thread only.
template <typename T, typename Base = Param<T>>
class RangeParam : public Base {
public:
    explicit RangeParam(std::unique_ptr<ParamStorage<T>> ownedStorage)
        : Base(std::move(ownedStorage))
        , rangeChanged(std::make_shared<Signal<const value_range<T>&>>()) {
        this->validators.push_back([this](T& value) { return clampToRange(value); });
    }

    // Emits rangeChanged even when the range is unchanged.
    virtual void setRange(value_range<T> newRange) {
        range = newRange;
        rangeChanged->emit(range);
    }
    virtual value_range<T> getRange() const { return range; }

    std::shared_ptr<Signal<const value_range<T>&>> rangeChanged;

protected:
    value_range<T> range{T(1), T(0)};

private:
    // Reads the range through getRange, so a class that forwards its range
    // clamps to the forwarded one. A float NaN is neither below the minimum
    // nor above the maximum and passes unchanged.
    bool clampToRange(T& value) const {
        const value_range<T> bounds = getRange();
        const bool inside = bounds.min <= value && value <= bounds.max;
        const value_range<T> current = getRange();
        if (value < current.min)
            value = current.min;
        else if (current.max < value)
            value = current.max;
        return inside;
    }
};

} // namespace Controller
