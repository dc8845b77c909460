#pragma once

#include "dsp/element/ElementImpl.h"
#include "dsp/parameters/ElementParamHandle.h"
#include "dsp/parameters/ParamInfo.h"
#include "dsp/parameters/ParamRegistration.h"

#include "params/value_range.h"

#include <boost/function.hpp>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Controller {
class BoolParam;
class ControllerSet;
class EnumParam;
class FloatParam;
} // namespace Controller

namespace DSP {

class DispatchTable;
class ElementDispatcherParamEnum;
template <typename T>
class ElementDispatcherParam;
struct ElementDispatcherState;
struct PendingParamRegistration;

// The element with parameters; product elements derive from it. In its
// constructor a product element registers each parameter at a fixed index
// (RegisterFloatParam, RegisterBoolParam, RegisterEnumParam) and then calls
// FinishParamRegistration once, which commits them in index order: each gets
// a dispatch record (its index in the dispatch table), an implementation and
// an element-side handle. Control-side changes travel to the element's
// variable as commands through the mailbox; processing-side changes
// (PostParamValueFromProcessing) reach the controllers when the control side
// next calls UpdateControllers.
//
//     MyElement(DSP::ElementHost* host, float rate, unsigned config)
//         : DSP::ElementDispatcher(host, "Mine", rate, config, 0, 0, 1) {
//         RegisterEnumParam(0, "Mode", {0, 2}, 0, kModeNames, &mode, &MyElement::OnMode);
//         FinishParamRegistration();
//     }
//
// Threads: construction, registration, the controller set, UpdateControllers
// and the parameter operations for side 1 run on the control thread.
// PostParamValueFromProcessing with side 0, the parameters' processing-side
// callbacks and the application of control-side changes run inside the
// processing lock (the audio thread, or the control thread when it executes
// commands itself while audio is stopped); they take no lock and allocate
// nothing.
class ElementDispatcher : public ElementImpl {
public:
    // What a registration by index answers.
    struct ParamIndex {
        ElementDispatcher* element;
        unsigned index;
    };

    ElementDispatcher(ElementHost* host, String name, float sampleRate, unsigned channelConfig,
                      unsigned auxInputBuses, unsigned auxOutputBuses, unsigned instanceCount);
    ~ElementDispatcher() override;

    void UpdateControllers() override;
    unsigned GetParameterCount() const override;
    // An unknown name gives the float 0.
    ParamValue GetParameterValue(int side, const String& name) override;
    // Ignored for an unknown name or a value of another type.
    void SetParameterValue(int side, const String& name, const ParamValue& value) override;
    const ElementParamMap& GetParameterMap() const override;
    ElementParamMap& GetParameterMap() override;
    // The pending record before the commit, the committed one afterwards; a
    // shared default record for an unknown name.
    const ParamInfo& GetParamInfo(const String& name) override;
    // Made on first use with CreateControllerSet and kept until the element
    // goes. Throws std::logic_error when CreateControllerSet asks for it.
    Controller::ControllerSet* GetControllerSet() override;
    // A derived element may answer its own set.
    virtual std::unique_ptr<Controller::ControllerSet> CreateControllerSet();

    // Registration by index. Each callback may be a pointer to a member
    // function of the element taking the value (null for none), any other
    // callable taking the value, or nullptr. The element's variable gets the
    // default at once. Registering again at an index replaces the record.
    // Throws std::invalid_argument for a null variable.
    template <typename Processing = std::nullptr_t, typename Control = std::nullptr_t>
    ParamIndex RegisterFloatParam(unsigned index, const String& name, value_range<float> range,
                                  float defaultValue, float* value, Processing processingCallback = nullptr,
                                  Control controlSetter = nullptr) {
        RequireVariable(value, name);
        *value = defaultValue;
        return StoreRegistration(index, name,
                                 FloatParamRegistrationInfo{name, range, defaultValue, value,
                                                            BindCallback<float>(processingCallback),
                                                            BindCallback<float>(controlSetter)});
    }

    template <typename Processing = std::nullptr_t, typename Control = std::nullptr_t>
    ParamIndex RegisterBoolParam(unsigned index, const String& name, bool defaultValue, bool* value,
                                 Processing processingCallback = nullptr, Control controlSetter = nullptr) {
        RequireVariable(value, name);
        *value = defaultValue;
        return StoreRegistration(index, name,
                                 BoolParamRegistrationInfo{name, defaultValue, value,
                                                           BindCallback<bool>(processingCallback),
                                                           BindCallback<bool>(controlSetter)});
    }

    // valueNames: one zero-terminated UTF-8 text per value of the range, in
    // value order, or null.
    template <typename Processing = std::nullptr_t, typename Control = std::nullptr_t>
    ParamIndex RegisterEnumParam(unsigned index, const String& name, value_range<unsigned int> range,
                                 unsigned int defaultValue, const char* const* valueNames,
                                 unsigned int* value, Processing processingCallback = nullptr,
                                 Control controlSetter = nullptr) {
        RequireVariable(value, name);
        *value = defaultValue;
        return StoreRegistration(index, name,
                                 EnumParamRegistrationInfo{name, range, defaultValue, valueNames, value,
                                                           BindCallback<unsigned int>(processingCallback),
                                                           BindCallback<unsigned int>(controlSetter)});
    }

    // The descriptive record committed with the parameter at index (where it
    // is saved, units, flag, unit code); kept when the index is registered
    // again.
    void SetParamInfo(unsigned index, const ParamInfo& info);
    // Runs once the parameter at index has been committed at that index.
    void AddPostRegistrationAction(unsigned index, boost::function<void()> action);

    // Commits the pending registrations; later calls do nothing.
    void FinishParamRegistration();
    // The texts of the problems the commit met (an index without a record, a
    // name registered twice, a parameter committed at another index).
    const std::vector<String>& GetRegistrationProblems() const;

    // Registration by name, used by the commit: the new dispatch index, or
    // invalid when the name is taken.
    checked_value<unsigned> RegisterFloatParamByName(const FloatParamRegistrationInfo& record,
                                                     const ParamInfo& info);
    checked_value<unsigned> RegisterBoolParamByName(const BoolParamRegistrationInfo& record,
                                                    const ParamInfo& info);
    checked_value<unsigned> RegisterEnumParamByName(const EnumParamRegistrationInfo& record,
                                                    const ParamInfo& info);

    // Null when the name is not registered or is of another type.
    ElementDispatcherParam<float>* GetFloatParamImpl(const String& name) const;
    ElementDispatcherParam<bool>* GetBoolParamImpl(const String& name) const;
    ElementDispatcherParamEnum* GetEnumParamImpl(const String& name) const;
    DispatchTable& GetDispatchTable();

    // Through the controller set; null when there is none.
    Controller::FloatParam* GetFloatController(const String& name);
    Controller::BoolParam* GetBoolController(const String& name);
    Controller::EnumParam* GetEnumController(const String& name);

    // Processing code publishes a value of an enumerated parameter. With
    // side 0 it runs inside the processing lock. Inside one of the element's
    // callbacks the change carries the tag of the change being applied,
    // otherwise {0, side}. Ignored for an index past the end or a parameter
    // that is not enumerated.
    void PostParamValueFromProcessing(int side, unsigned index, unsigned value);

private:
    template <typename V, typename F>
    boost::function<void(V)> BindCallback(F callback) {
        if constexpr (std::is_null_pointer_v<F>) {
            return {};
        } else if constexpr (std::is_member_function_pointer_v<F>) {
            if (!callback)
                return {};
            using Derived = typename MemberClass<F>::type;
            Derived* self = static_cast<Derived*>(this);
            return [self, callback](V value) {
                (self->*callback)(value);
            };
        } else {
            return boost::function<void(V)>(std::move(callback));
        }
    }

    template <typename F>
    struct MemberClass;
    template <typename C, typename R, typename A>
    struct MemberClass<R (C::*)(A)> {
        using type = C;
    };
    template <typename C, typename R, typename A>
    struct MemberClass<R (C::*)(A) noexcept> {
        using type = C;
    };

    template <typename T>
    static void RequireVariable(T* value, const String& name) {
        if (!value)
            ThrowMissingVariable(name);
    }
    [[noreturn]] static void ThrowMissingVariable(const String& name);

    ParamIndex StoreRegistration(unsigned index, const String& name, ParamRegistration registration);
    PendingParamRegistration& PendingEntry(unsigned index);

    template <typename T>
    boost::function<void(T, ParamChangeContext)> WrapProcessing(const boost::function<void(T)>& callback);
    template <typename T>
    boost::function<void(T, ParamChangeContext)> WrapControl(const boost::function<void(T)>& callback);
    template <typename T>
    void BindChangeNotifier(unsigned index, const String& name);

    std::unique_ptr<ElementDispatcherState> dispatcherState;
};

} // namespace DSP
