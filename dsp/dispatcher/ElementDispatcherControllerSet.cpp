/*
 * Hands out one controller per parameter name, made on first request and cached until the set
 * goes. The three typed getters share lookupOrCreate and differ in the dispatcher lookup they pass
 * in. The returned pointers do not own anything, so they must not be used after the set is
 * destroyed.
 */
#include "dsp/dispatcher/ElementDispatcherControllerSet.h"

#include "dsp/commands/DispatchTable.h"
#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/dispatcher/ElementDispatcherBoolController.h"
#include "dsp/dispatcher/ElementDispatcherEnumController.h"
#include "dsp/dispatcher/ElementDispatcherFloatController.h"
#include "dsp/dispatcher/ElementDispatcherParam.h"
#include "dsp/dispatcher/ElementDispatcherParamEnum.h"

namespace Controller {

ElementDispatcherControllerSet::ElementDispatcherControllerSet(DSP::ElementDispatcher* dispatcher)
    : m_dispatcher(dispatcher) {}

// While this loop runs, a cleared name stays in the map with an empty pointer, so looking it up
// gives null instead of making a new controller.
ElementDispatcherControllerSet::~ElementDispatcherControllerSet() {
    // In name order, each controller gone before the next.
    for (auto& [name, controller] : m_controllerCache)
        controller = std::shared_ptr<ElementDispatcherFloatController>();
    m_controllerCache.clear();
}

template <typename ControllerType, typename Lookup>
ControllerType* ElementDispatcherControllerSet::lookupOrCreate(const String& name,
                                                               Lookup findImplementation) {
    auto found = m_controllerCache.find(name);
    if (found == m_controllerCache.end()) {
        // A name with no implementation of this type returns before anything is cached, so a later
        // request with the right type can still succeed.
        auto* implementation = findImplementation(name);
        if (!implementation)
            return nullptr;
        auto controller = std::make_shared<ControllerType>(implementation);
        found = m_controllerCache.emplace(name, CachedController(controller)).first;
        using Value = typename ControllerType::ValueType;
        // Connected only at creation; doing it on each lookup would announce a change several
        // times.
        if (auto signal = m_dispatcher->GetDispatchTable().valueSignal<Value>(implementation->GetIndex()))
            signal->connectForwarder(*controller->valueChanged);
    }
    // The pointer form of boost::get gives null on a type mismatch instead of throwing, which
    // covers a name cached earlier as another type.
    if (const auto* cached = boost::get<std::shared_ptr<ControllerType>>(&found->second))
        return cached->get();
    return nullptr;
}

FloatParam* ElementDispatcherControllerSet::GetFloatController(const String& name) {
    return lookupOrCreate<ElementDispatcherFloatController>(
        name, [this](const String& n) { return m_dispatcher->GetFloatParamImpl(n); });
}

BoolParam* ElementDispatcherControllerSet::GetBoolController(const String& name) {
    return lookupOrCreate<ElementDispatcherBoolController>(
        name, [this](const String& n) { return m_dispatcher->GetBoolParamImpl(n); });
}

EnumParam* ElementDispatcherControllerSet::GetEnumController(const String& name) {
    return lookupOrCreate<ElementDispatcherEnumController>(
        name, [this](const String& n) { return m_dispatcher->GetEnumParamImpl(n); });
}

} // namespace Controller
