/*
 * Adapts an element's float parameter to the FloatParam interface. The value goes through the
 * storage owned by the base, and everything else is forwarded to m_elementParam, with units and
 * flag taken from its registration record.
 */
#include "dsp/dispatcher/ElementDispatcherFloatController.h"

#include "dsp/dispatcher/ElementDispatcherParamStorage.h"
#include "dsp/parameters/ElementParamIdentity.h"

namespace Controller {

ElementDispatcherFloatController::ElementDispatcherFloatController(
    DSP::ElementParamImplBase<float>* elementParam)
    : FloatParam(std::make_unique<ElementDispatcherParamStorage<float>>(elementParam))
    , m_elementParam(elementParam) {
    setRange(elementParam->GetRange());
    setDefault(elementParam->GetDefault());
}

ElementDispatcherFloatController::~ElementDispatcherFloatController() = default;

boost::any ElementDispatcherFloatController::getIdentity() const {
    return DSP::ElementParamIdentity(m_elementParam->GetElement(), m_elementParam->GetName());
}

void ElementDispatcherFloatController::beginEdit() {
    m_elementParam->BeginEdit();
}

void ElementDispatcherFloatController::endEdit() {
    m_elementParam->EndEdit();
}

value_range<float> ElementDispatcherFloatController::getRange() const {
    return m_elementParam->GetRange();
}

float ElementDispatcherFloatController::getDefault() const {
    return m_elementParam->GetDefault();
}

// The record is used without a null check. ElementDispatcherParam meets this by making its copy in
// the constructor and keeping it for life.
String ElementDispatcherFloatController::getUnits() const {
    return m_elementParam->GetRegistrationInfo()->units;
}

bool ElementDispatcherFloatController::getFlag() const {
    return m_elementParam->GetRegistrationInfo()->flag;
}

} // namespace Controller
