#pragma once

#include "params/GrabbedParamHandle.h"
#include "params/ParamStorage.h"
#include "params/value_range.h"

#include "kvbase/util/SignalConnection.h"

#include <boost/any.hpp>

#include <memory>

namespace Controller {

// What the persistent switch, choice and level share: a parameter that
// outlives the controllers it stands for. It mirrors its target, the
// controller currently registered under its name, and falls back to a memory
// parameter of its own while there is none (between the removal of an
// element and the registration of its successor, or after the target died).
// Value, default and identity come from the target. Edits open a gesture on
// the target, so the target sees one bracket per edit of this parameter.
//
// Base is the plain parameter class (BoolParam, EnumParam, FloatParam), Memory
// its memory class. Derived, the persistent class itself, gives what differs
// between the kinds:
//   static constexpr bool kFollowsRange: the range is the target's, and a
//       change of the target's range is announced as this one's;
//   void fallBack(): makes the fallback when there is none yet (the old
//       target, when there was one, is still `target`), makes it the target
//       and takes from it what the kind takes, in the kind's order;
//   void attached() (optional): runs after either way of attaching, before
//       the target's signals are connected.
//
// Control thread only.
template <typename Derived, typename Base, typename Memory>
class PersistentParam : public Base {
public:
    using T = typename Base::ValueType;

    PersistentParam(const PersistentParam&) = delete;
    PersistentParam& operator=(const PersistentParam&) = delete;

    // Mirrors the controller from now on; null moves to the fallback.
    void attach(Base* controller) {
        targetValueConnection.disconnect();
        targetRangeConnection.disconnect();
        targetDestroyedConnection.disconnect();

        if (controller) {
            const bool valueChanges = target && valueDiffers(target->getValue(), controller->getValue());
            const bool rangeChanges =
                Derived::kFollowsRange && target && target->getRange() != controller->getRange();
            target = controller;
            if (rangeChanges)
                this->setRange(controller->getRange());
            if (valueChanges)
                this->valueChanged->emit(this->getValue());
        } else {
            derived().fallBack();
        }
        derived().attached();

        targetValueConnection = target->valueChanged->connectM(
            [this](const T&) { this->valueChanged->emit(this->getValue()); }, *this);
        if constexpr (Derived::kFollowsRange) {
            targetRangeConnection = target->rangeChanged->connectM(
                [this](const value_range<T>&) { this->setRange(target->getRange()); }, *this);
        }
        targetDestroyedConnection =
            target->destructionSignal->connectM([this] { onTargetDestroyed(); }, *this);
    }

    boost::any getIdentity() const override { return target->getIdentity(); }
    void setStoredValue(T value) override { target->setValue(value); }
    T getValue() const override { return target->getValue(); }
    void beginEdit() override { gesture = grabParam<T>(target); }
    void endEdit() override { gesture.reset(); }
    T getDefault() const override { return target->getDefault(); }

protected:
    PersistentParam()
        : Base(nullptr) {}

    ~PersistentParam() override {
        // Disconnected first: the fallback below may be the target, and its
        // death must not bring a new fallback into being.
        targetDestroyedConnection.disconnect();
        gesture.reset();
        fallback.reset();
        target = nullptr;
    }

    // Nothing more to do after attaching, unless the kind says otherwise.
    void attached() {}

    Base* target = nullptr;
    std::unique_ptr<Memory> fallback;

private:
    Derived& derived() { return static_cast<Derived&>(*this); }

    void onTargetDestroyed() {
        // Cleared first: a dying target must not be asked for anything, so a
        // fallback made now starts from the built-in default.
        target = nullptr;
        attach(nullptr);
    }

    std::shared_ptr<GrabbedParamHandle<T>> gesture;
    SignalConnection targetValueConnection;
    SignalConnection targetRangeConnection;
    SignalConnection targetDestroyedConnection;
};

} // namespace Controller
