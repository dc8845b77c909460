#pragma once

#include "params/DestructorObserver.h"
#include "params/Object.h"
#include "params/ParamStorage.h"
#include "params/noncopyable2.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

#include <boost/any.hpp>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Controller {

// An observable value of the control side: a switch, a choice, a level, a
// text. The value itself lives in an owned storage (memory, the settings
// store, a DSP element); the parameter adds the edit bracket, the filters
// every new value passes and the value-changed signal, which forwards the
// storage's. T is bool, unsigned int, float or String.
//
// Every change follows one protocol: setValue opens an edit (beginEdit)
// unless one is open already, runs the validators on the value, stores it
// (setStoredValue; a changed value is announced through valueChanged from
// inside the edit) and closes the edit it opened (endEdit). A gesture holder
// (GrabbedParamHandle) keeps `editing` set across many setValue calls, which
// then run without brackets of their own.
//
// Control (user-interface) thread only: no locks, no atomics; signals are
// emitted on the calling thread. The processing side never touches a
// parameter; values reach it through the DSP engine's controller bridge.
template <typename T>
class Param : public Object, noncopyable2, public DestructorObserver {
public:
    using ValueType = T;
    // May change the value; the result says whether it was acceptable and is
    // not used by setValue.
    using Validator = std::function<bool(T&)>;

    // Takes over the storage (null for classes that override value access)
    // and forwards its value-changed signal for as long as this parameter
    // lives.
    explicit Param(std::unique_ptr<ParamStorage<T>> ownedStorage)
        : Object("Param")
        , valueChanged(std::make_shared<Signal<const T&>>())
        , storage(std::move(ownedStorage)) {
        if (storage) {
            storage->valueChanged->connectM([this](const T& value) { valueChanged->emit(value); }, *this);
        }
    }

    ~Param() override = default;

    // The element parameter behind this one, for those that have one; empty
    // otherwise.
    virtual boost::any getIdentity() const { return {}; }

    // Writes past the edit bracket and the validators.
    virtual void setStoredValue(T value) {
        if (storage)
            storage->set(std::move(value));
    }

    // A class without a storage overrides this.
    virtual T getValue() const { return storage->get(); }

    virtual void beginEdit() {}
    virtual void endEdit() {}

    // The one way to change the value through its rules (see the class
    // comment). Only an empty validator (std::bad_function_call) or a slot
    // can throw here; the edit this call opened is closed on the way out
    // all the same, so an exception never leaves the parameter stuck in an
    // edit that nobody will close.
    void setValue(T value) {
        const bool opensEdit = !editing;
        if (opensEdit) {
            editing = true;
            try {
                beginEdit();
            } catch (...) {
                editing = false;
                throw;
            }
        }
        try {
            for (const Validator& validator : validators)
                (void)validator(value);
            setStoredValue(std::move(value));
        } catch (...) {
            if (opensEdit)
                closeEditAfterFailure();
            throw;
        }
        if (opensEdit) {
            endEdit();
            editing = false;
        }
    }

    std::shared_ptr<Signal<const T&>> valueChanged;
    // True while an edit is open; set and cleared by setValue and by gesture
    // holders.
    bool editing = false;

protected:
    std::unique_ptr<ParamStorage<T>> storage;
    std::vector<Validator> validators;

private:
    void closeEditAfterFailure() {
        try {
            endEdit();
        } catch (...) {
            editing = false;
            throw;
        }
        editing = false;
    }
};

} // namespace Controller
