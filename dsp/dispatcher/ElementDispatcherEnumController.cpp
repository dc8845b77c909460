/*
 * Adapts an element's enumerated parameter to the EnumParam interface, with unsigned values read
 * and written through the storage given to the base. The constructor hands range and default to
 * the base once, while the getters ask the element parameter each time.
 */
#include "dsp/dispatcher/ElementDispatcherEnumController.h"

#include "dsp/dispatcher/ElementDispatcherParamStorage.h"
#include "dsp/parameters/ElementParamIdentity.h"

namespace Controller {

ElementDispatcherEnumController::ElementDispatcherEnumController(DSP::ElementParamEnumImplBase* elementParam)
    : EnumParam(std::make_unique<ElementDispatcherParamStorage<unsigned int>>(elementParam))
    , m_elementParam(elementParam) {
    setRange(elementParam->GetRange());
    setDefault(elementParam->GetDefault());
}

ElementDispatcherEnumController::~ElementDispatcherEnumController() = default;

boost::any ElementDispatcherEnumController::getIdentity() const {
    return DSP::ElementParamIdentity(m_elementParam->GetElement(), m_elementParam->GetName());
}

void ElementDispatcherEnumController::beginEdit() {
    m_elementParam->BeginEdit();
}

void ElementDispatcherEnumController::endEdit() {
    m_elementParam->EndEdit();
}

value_range<unsigned int> ElementDispatcherEnumController::getRange() const {
    return m_elementParam->GetRange();
}

unsigned int ElementDispatcherEnumController::getDefault() const {
    return m_elementParam->GetDefault();
}

// The index is the parameter value itself, not a position from zero; ElementDispatcherParamEnum
// subtracts the range minimum.
String ElementDispatcherEnumController::getValueName(unsigned int index) const {
    return m_elementParam->GetValueName(index);
}

} // namespace Controller
