/*
 * Adapts an element's bool parameter to the BoolParam interface. Values travel through the
 * ElementDispatcherParamStorage handed to the base, while identity, gestures, range and default
 * are asked of m_elementParam on each call.
 */
#include "dsp/dispatcher/ElementDispatcherBoolController.h"

#include "dsp/dispatcher/ElementDispatcherParamStorage.h"
#include "dsp/parameters/ElementParamIdentity.h"

namespace Controller {

// The base is built before m_elementParam is set, so the storage takes the constructor argument
// and keeps its own pointer to the same parameter.
ElementDispatcherBoolController::ElementDispatcherBoolController(
    DSP::ElementParamImplBase<bool>* elementParam)
    : BoolParam(std::make_unique<ElementDispatcherParamStorage<bool>>(elementParam))
    , m_elementParam(elementParam) {
    setDefault(elementParam->GetDefault());
}

ElementDispatcherBoolController::~ElementDispatcherBoolController() = default;

boost::any ElementDispatcherBoolController::getIdentity() const {
    return DSP::ElementParamIdentity(m_elementParam->GetElement(), m_elementParam->GetName());
}

void ElementDispatcherBoolController::beginEdit() {
    m_elementParam->BeginEdit();
}

void ElementDispatcherBoolController::endEdit() {
    m_elementParam->EndEdit();
}

value_range<bool> ElementDispatcherBoolController::getRange() const {
    return m_elementParam->GetRange();
}

bool ElementDispatcherBoolController::getDefault() const {
    return m_elementParam->GetDefault();
}

} // namespace Controller
