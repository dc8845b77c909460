/*
 * Turns the parameters an element declares by index into dispatch records, typed handles and
 * controllers made on first use, and carries their values between the control and processing
 * sides. Registrations collect in a pending list until FinishParamRegistration commits them in
 * index order; until then, value lookups by name find nothing, while GetParamInfo reads the
 * pending list. Afterwards SetParameterValue finds a handle by name, PostParamValueFromProcessing
 * goes to the dispatch table by index, and UpdateControllers picks up and announces changes. The
 * callback wrappers record the tag of the change being applied, so a value posted from inside a
 * callback carries the same tag.
 */
#include "dsp/dispatcher/ElementDispatcher.h"

#include "dsp/commands/DispatchTable.h"
#include "dsp/dispatcher/ElementDispatcherControllerSet.h"
#include "dsp/dispatcher/ElementDispatcherParam.h"
#include "dsp/dispatcher/ElementDispatcherParamEnum.h"
#include "dsp/dispatcher/ElementDispatcherState.h"
#include "dsp/host/ElementHost.h"

#include "params/BoolParam.h"
#include "params/EnumParam.h"
#include "params/FloatParam.h"

#include <stdexcept>

namespace DSP {

namespace {

// A function-local static, because GetParamInfo returns a reference that has to outlive the call.
const ParamInfo& defaultParamInfo() {
    static const ParamInfo fallback;
    return fallback;
}

// Makes `slot` hold `tag` while it lives and puts the previous value back
// afterwards, also when the callback throws.
class ChangeTagScope {
public:
    ChangeTagScope(checked_value<ParamChangeContext>& slot, ParamChangeContext tag) noexcept
        : m_slot(slot)
        , m_saved(slot) {
        // The old value was saved in the initializer list, before this overwrite. With nested
        // scopes for tags A and B, the slot reads A, B, A again, and then whatever it held at
        // first.
        m_slot = checked_value<ParamChangeContext>(tag);
    }
    ~ChangeTagScope() { m_slot = m_saved; }
    // A copy would restore the slot a second time, possibly over a newer tag.
    ChangeTagScope(const ChangeTagScope&) = delete;
    ChangeTagScope& operator=(const ChangeTagScope&) = delete;

private:
    checked_value<ParamChangeContext>& m_slot;
    checked_value<ParamChangeContext> m_saved;
};

} // namespace

ElementDispatcher::ElementDispatcher(ElementHost* host, String name, float sampleRate, unsigned channelConfig,
                                     unsigned auxInputBuses, unsigned auxOutputBuses, unsigned instanceCount)
    : ElementImpl(host, std::move(name), sampleRate, channelConfig, auxInputBuses, auxOutputBuses,
                  instanceCount)
    , dispatcherState(std::make_unique<ElementDispatcherState>(this)) {}

// Defined here because the header only forward-declares ElementDispatcherState, and unique_ptr
// needs the complete type to delete it.
ElementDispatcher::~ElementDispatcher() = default;

void ElementDispatcher::ThrowMissingVariable(const String& name) {
    throw std::invalid_argument(String("Parameter \"%1\" has no value variable").arg(name).toStdString());
}

// Grows the list up to index, so a first call with index 2 makes three entries. Entries that get
// no registration by the commit are reported there. The reference is valid until the next call
// that grows the list.
PendingParamRegistration& ElementDispatcher::PendingEntry(unsigned index) {
    std::vector<PendingParamRegistration>& pending = dispatcherState->pendingRegistrations;
    if (index >= pending.size())
        pending.resize(std::size_t(index) + 1);
    return pending[index];
}

ElementDispatcher::ParamIndex ElementDispatcher::StoreRegistration(unsigned index, const String& name,
                                                                   ParamRegistration registration) {
    // Only the registration is replaced; info and actions already stored at this index stay, so
    // SetParamInfo may be called before or after registering.
    PendingEntry(index).registration = std::move(registration);
    // Lets GetParamInfo find the pending entry by name before the commit.
    dispatcherState->nameToIndex[name] = index;
    return ParamIndex{this, index};
}

void ElementDispatcher::SetParamInfo(unsigned index, const ParamInfo& info) {
    PendingEntry(index).info = info;
}

// Actions of one index run in the order they were added, and are skipped when the commit reports a
// problem for that index.
void ElementDispatcher::AddPostRegistrationAction(unsigned index, boost::function<void()> action) {
    PendingEntry(index).postRegistrationActions.push_back(std::move(action));
}

const std::vector<String>& ElementDispatcher::GetRegistrationProblems() const {
    return dispatcherState->registrationProblems;
}

void ElementDispatcher::FinishParamRegistration() {
    ElementDispatcherState& state = *dispatcherState;
    if (state.registrationFinished)
        return;
    // Set before the work starts, so a call made from an action or callback below returns at once.
    // From here on GetParamInfo also looks at committed parameters instead of pending ones.
    state.registrationFinished = true;
    state.registrationProblems.clear();

    const std::size_t count = state.pendingRegistrations.size();
    for (std::size_t i = 0; i < count; ++i) {
        PendingParamRegistration& entry = state.pendingRegistrations[i];
        const unsigned expected = unsigned(i);
        checked_value<unsigned> result;
        if (const auto* floatRecord = boost::get<FloatParamRegistrationInfo>(&entry.registration)) {
            result = RegisterFloatParamByName(*floatRecord, entry.info);
        } else if (const auto* boolRecord = boost::get<BoolParamRegistrationInfo>(&entry.registration)) {
            result = RegisterBoolParamByName(*boolRecord, entry.info);
        } else if (const auto* enumRecord = boost::get<EnumParamRegistrationInfo>(&entry.registration)) {
            result = RegisterEnumParamByName(*enumRecord, entry.info);
        } else {
            // The entry exists because a higher index was used, or because only info or an action
            // was stored for it. No record is added, so the parameters after it land one position
            // lower.
            state.registrationProblems.push_back(
                String("Parameter index %1 has not been registered").arg(expected));
            continue;
        }
        // A refused registration leaves the dispatch table as it was, so it shifts the following
        // parameters just as a gap does.
        if (!result.valid) {
            state.registrationProblems.push_back(String("Parameter registration for parameter index %1 "
                                                        "failed. Was there already a parameter with "
                                                        "the same ID?")
                                                     .arg(expected));
            continue;
        }
        // With only indices 0 and 2 registered, 1 is reported as missing and 2 gets position 1,
        // reported here as the wrong index. That parameter stays reachable by name; only its
        // actions are skipped.
        if (result.value != expected) {
            state.registrationProblems.push_back(
                String("Parameter registration for parameter index %1 returned in the wrong index: %2")
                    .arg(expected)
                    .arg(result.value));
            continue;
        }
        // The loop holds references into the pending list, so an action must not register
        // parameters or add further actions.
        for (const boost::function<void()>& action : entry.postRegistrationActions)
            action();
    }

    // Hands each committed value to its processing callback once, so state the element derives
    // from its parameters starts from the defaults. EndParamChanges is called on both paths, so a
    // throwing callback does not leave the change bracket open.
    BeginParamChanges();
    try {
        state.dispatchTable.invokeAll();
    } catch (...) {
        EndParamChanges();
        throw;
    }
    EndParamChanges();

    for (unsigned i = 0; i < GetChildCount(); ++i) {
        if (Element* child = GetChild(i))
            child->UpdateControllers();
    }

    // Asked for after the callbacks have run, so a size that depends on what they set up is
    // current.
    if (ElementHost* host = GetElementHost())
        host->ReserveMemory(GetProcessingMemoryBytes());

    // Ends the life of any reference that GetParamInfo returned from the pending list before the
    // commit.
    state.pendingRegistrations.clear();
    state.pendingRegistrations.shrink_to_fit();
}

// Wraps a callback so that processingChangeTag holds the change's tag while it runs. An empty
// callback stays empty instead of becoming a wrapper that would call nothing. The raw state
// pointer relies on the wrapper not being called after the element's state is gone.
template <typename T>
boost::function<void(T, ParamChangeContext)>
ElementDispatcher::WrapProcessing(const boost::function<void(T)>& callback) {
    if (callback.empty())
        return {};
    ElementDispatcherState* state = dispatcherState.get();
    return [state, callback](T value, ParamChangeContext tag) {
        ChangeTagScope scope(state->processingChangeTag, tag);
        callback(value);
    };
}

// Same scheme as WrapProcessing but with a slot of its own, since control and processing callbacks
// can run on different threads at the same time.
template <typename T>
boost::function<void(T, ParamChangeContext)>
ElementDispatcher::WrapControl(const boost::function<void(T)>& callback) {
    if (callback.empty())
        return {};
    ElementDispatcherState* state = dispatcherState.get();
    return [state, callback](T value, ParamChangeContext tag) {
        ChangeTagScope scope(state->controlChangeTag, tag);
        callback(value);
    };
}

template <typename T>
void ElementDispatcher::BindChangeNotifier(unsigned index, const String& name) {
    ElementHost* host = GetElementHost();
    Element* self = this;
    // The value is dropped and only the name is passed on. The host is read once at binding;
    // without one, the notifier does nothing.
    dispatcherState->dispatchTable.setChangeNotifier<T>(index, [host, self, name](T) {
        if (host)
            host->ParamChanged(self, name);
    });
}

// Checks the name and variable before touching the table, so a refusal adds no record. On success
// the default is written again, replacing anything stored in the variable since registration, and
// the record's position becomes the parameter's index for both the notifier and the
// implementation.
checked_value<unsigned> ElementDispatcher::RegisterFloatParamByName(const FloatParamRegistrationInfo& record,
                                                                    const ParamInfo& info) {
    ElementDispatcherState& state = *dispatcherState;
    if (state.registeredParams.count(record.name) != 0 || !record.value)
        return {};
    *record.value = record.defaultValue;
    const unsigned index = state.dispatchTable.addEntry<float>(
        record.value, record.range, WrapProcessing<float>(record.processingCallback),
        WrapControl<float>(record.controlSetter));
    BindChangeNotifier<float>(index, record.name);
    auto impl = std::make_shared<ElementDispatcherParam<float>>(record.name, this, GetElementHost(),
                                                                state.dispatchTable, index, record.range,
                                                                record.defaultValue, info);
    state.registeredParams[record.name] = ElementParam<float>(std::move(impl));
    return checked_value<unsigned>(index);
}

checked_value<unsigned> ElementDispatcher::RegisterBoolParamByName(const BoolParamRegistrationInfo& record,
                                                                   const ParamInfo& info) {
    ElementDispatcherState& state = *dispatcherState;
    if (state.registeredParams.count(record.name) != 0 || !record.value)
        return {};
    *record.value = record.defaultValue;
    // A bool registration carries no range, so the full one is supplied here.
    const value_range<bool> range{false, true};
    const unsigned index = state.dispatchTable.addEntry<bool>(record.value, range,
                                                              WrapProcessing<bool>(record.processingCallback),
                                                              WrapControl<bool>(record.controlSetter));
    BindChangeNotifier<bool>(index, record.name);
    auto impl = std::make_shared<ElementDispatcherParam<bool>>(
        record.name, this, GetElementHost(), state.dispatchTable, index, range, record.defaultValue, info);
    state.registeredParams[record.name] = ElementParam<bool>(std::move(impl));
    return checked_value<unsigned>(index);
}

checked_value<unsigned> ElementDispatcher::RegisterEnumParamByName(const EnumParamRegistrationInfo& record,
                                                                   const ParamInfo& info) {
    ElementDispatcherState& state = *dispatcherState;
    if (state.registeredParams.count(record.name) != 0 || !record.value)
        return {};
    *record.value = record.defaultValue;
    const unsigned index = state.dispatchTable.addEntry<unsigned int>(
        record.value, record.range, WrapProcessing<unsigned int>(record.processingCallback),
        WrapControl<unsigned int>(record.controlSetter));
    BindChangeNotifier<unsigned int>(index, record.name);
    // Unlike the other two types, this uses an implementation class of its own, which also
    // receives the value names.
    auto impl = std::make_shared<ElementDispatcherParamEnum>(record.name, this, GetElementHost(),
                                                             state.dispatchTable, index, record.range,
                                                             record.defaultValue, record.valueNames, info);
    state.registeredParams[record.name] = ElementParamEnum(impl);
    return checked_value<unsigned>(index);
}

// Updates the children first, then its own records in three steps: poll, OnParamsPolled, notify.
// The hook therefore sees the picked-up values before they are announced, and it is called even
// when nothing changed.
void ElementDispatcher::UpdateControllers() {
    for (unsigned i = 0; i < GetChildCount(); ++i) {
        if (Element* child = GetChild(i))
            child->UpdateControllers();
    }
    DispatchTable::PollResult poll = dispatcherState->dispatchTable.pollAll();
    try {
        OnParamsPolled(poll.AnyChanged());
    } catch (...) {
        // The destructor of poll would announce the changes too, but it would swallow a failing
        // slot. Calling it here also keeps the destructor from announcing twice.
        poll.notifyPending();
        throw;
    }
    poll.notifyPending();
}

unsigned ElementDispatcher::GetParameterCount() const {
    return unsigned(dispatcherState->registeredParams.size());
}

// Finds committed parameters only, so before FinishParamRegistration each name gives the float 0.
ParamValue ElementDispatcher::GetParameterValue(int side, const String& name) {
    const ElementParamMap& params = dispatcherState->registeredParams;
    const auto found = params.find(name);
    if (found == params.end())
        return ParamValue(0.0f);
    const unsigned onSide = unsigned(side);
    return boost::apply_visitor([onSide](const auto& handle) { return ParamValue(handle.GetValue(onSide)); },
                                found->second);
}

void ElementDispatcher::SetParameterValue(int side, const String& name, const ParamValue& value) {
    ElementParamMap& params = dispatcherState->registeredParams;
    const auto found = params.find(name);
    // Types are compared by variant position, without conversion: a bool (1) sent to a float
    // parameter (0) is dropped. The match also guarantees that the boost::get calls below cannot
    // throw.
    if (found == params.end() || found->second.which() != value.which())
        return;
    const unsigned onSide = unsigned(side);
    const ParamChangeContext tag{0, onSide};
    switch (value.which()) {
    case 0:
        boost::get<ElementParam<float>>(found->second).SetValue(onSide, boost::get<float>(value), tag);
        break;
    case 1:
        boost::get<ElementParam<bool>>(found->second).SetValue(onSide, boost::get<bool>(value), tag);
        break;
    default:
        boost::get<ElementParamEnum>(found->second).SetValue(onSide, boost::get<unsigned int>(value), tag);
        break;
    }
}

const ElementParamMap& ElementDispatcher::GetParameterMap() const {
    return dispatcherState->registeredParams;
}

ElementParamMap& ElementDispatcher::GetParameterMap() {
    return dispatcherState->registeredParams;
}

const ParamInfo& ElementDispatcher::GetParamInfo(const String& name) {
    const ElementDispatcherState& state = *dispatcherState;
    if (!state.registrationFinished) {
        const auto found = state.nameToIndex.find(name);
        if (found != state.nameToIndex.end() && found->second < state.pendingRegistrations.size())
            return state.pendingRegistrations[found->second].info;
        return defaultParamInfo();
    }
    const auto found = state.registeredParams.find(name);
    if (found == state.registeredParams.end())
        return defaultParamInfo();
    // A handle may have no registration info; the shared default then stands in, so callers get a
    // usable reference either way.
    const ParamInfo* info = boost::apply_visitor(
        [](const auto& handle) -> const ParamInfo* { return handle.GetRegistrationInfo(); }, found->second);
    return info ? *info : defaultParamInfo();
}

Controller::ControllerSet* ElementDispatcher::GetControllerSet() {
    ElementDispatcherState& state = *dispatcherState;
    if (state.creatingControllerSet) {
        throw std::logic_error(
            "Calling ElementDispatcher::GetControllerSet() recursively. Make sure your custom "
            "controller set's constructor does not call through to GetControllerSet()!");
    }
    // The new set is held in a local until it is complete, and the flag is reset on failure, so a
    // later call can try again. A null result from CreateControllerSet is not remembered either;
    // the next call asks again.
    if (!state.controllerSet) {
        state.creatingControllerSet = true;
        std::unique_ptr<Controller::ControllerSet> created;
        try {
            created = CreateControllerSet();
        } catch (...) {
            state.creatingControllerSet = false;
            throw;
        }
        state.creatingControllerSet = false;
        state.controllerSet = std::move(created);
    }
    return state.controllerSet.get();
}

// A first GetControllerSet call made inside a constructor uses the version of the class under
// construction, and that set is then kept.
std::unique_ptr<Controller::ControllerSet> ElementDispatcher::CreateControllerSet() {
    return std::make_unique<Controller::ElementDispatcherControllerSet>(this);
}

namespace {

// Looks up the handle by name and exact type, then casts its implementation to the concrete class;
// a failure at any step gives null. The caller borrows the pointer, which the handle in the map
// keeps alive.
template <typename Impl, typename Handle>
Impl* implementationBehind(const ElementParamMap& params, const String& name) {
    const auto found = params.find(name);
    if (found == params.end())
        return nullptr;
    const Handle* handle = boost::get<Handle>(&found->second);
    if (!handle)
        return nullptr;
    if constexpr (std::is_same_v<Handle, ElementParamEnum>)
        return dynamic_cast<Impl*>(handle->GetEnumImpl().get());
    else
        return dynamic_cast<Impl*>(handle->GetImpl().get());
}

} // namespace

ElementDispatcherParam<float>* ElementDispatcher::GetFloatParamImpl(const String& name) const {
    return implementationBehind<ElementDispatcherParam<float>, ElementParam<float>>(
        dispatcherState->registeredParams, name);
}

ElementDispatcherParam<bool>* ElementDispatcher::GetBoolParamImpl(const String& name) const {
    return implementationBehind<ElementDispatcherParam<bool>, ElementParam<bool>>(
        dispatcherState->registeredParams, name);
}

ElementDispatcherParamEnum* ElementDispatcher::GetEnumParamImpl(const String& name) const {
    return implementationBehind<ElementDispatcherParamEnum, ElementParamEnum>(
        dispatcherState->registeredParams, name);
}

DispatchTable& ElementDispatcher::GetDispatchTable() {
    return dispatcherState->dispatchTable;
}

// May create the controller set, so calling this from CreateControllerSet throws the same
// std::logic_error as GetControllerSet.
Controller::FloatParam* ElementDispatcher::GetFloatController(const String& name) {
    Controller::ControllerSet* set = GetControllerSet();
    return set ? set->GetFloatController(name) : nullptr;
}

Controller::BoolParam* ElementDispatcher::GetBoolController(const String& name) {
    Controller::ControllerSet* set = GetControllerSet();
    return set ? set->GetBoolController(name) : nullptr;
}

Controller::EnumParam* ElementDispatcher::GetEnumController(const String& name) {
    Controller::ControllerSet* set = GetControllerSet();
    return set ? set->GetEnumController(name) : nullptr;
}

void ElementDispatcher::PostParamValueFromProcessing(int side, unsigned index, unsigned value) {
    ElementDispatcherState& state = *dispatcherState;
    const unsigned onSide = unsigned(side);
    // Each side reads its own slot, which is valid only while one of that side's wrapped callbacks
    // runs. If a processing callback for one parameter posts a value to index 3, that change
    // carries the tag of the change that started the callback.
    const checked_value<ParamChangeContext>& running =
        onSide == 1 ? state.controlChangeTag : state.processingChangeTag;
    const ParamChangeContext tag = running.valid ? running.value : ParamChangeContext{0, onSide};
    // The value is stored as unsigned int, so setValue drops it when the record at index is a
    // float or bool.
    state.dispatchTable.setValue(index, onSide, ParamValue(value), tag);
}

} // namespace DSP
