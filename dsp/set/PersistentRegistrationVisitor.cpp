/*
 * Passes each visited parameter's controller to the holder under the parameter's name, with one
 * method per parameter type.
 */
#include "dsp/set/PersistentRegistrationVisitor.h"

#include "params/ControllerSet.h"

#include "params/PersistentParamsHolder.h"

namespace DSP {

void PersistentRegistrationVisitor::VisitFloat(const String& name, ElementParam<float>&) {
    // Null is registered both when detaching and when the element has no controller set. The
    // element is not touched when detaching, and the handle is unused because the name alone finds
    // the controller.
    Controller::ControllerSet* controllers = m_detach ? nullptr : m_element->GetControllerSet();
    m_holder->registerFloatParam(name, controllers ? controllers->GetFloatController(name) : nullptr);
}

void PersistentRegistrationVisitor::VisitBool(const String& name, ElementParam<bool>&) {
    Controller::ControllerSet* controllers = m_detach ? nullptr : m_element->GetControllerSet();
    m_holder->registerBoolParam(name, controllers ? controllers->GetBoolController(name) : nullptr);
}

void PersistentRegistrationVisitor::VisitEnum(const String& name, ElementParamEnum&) {
    Controller::ControllerSet* controllers = m_detach ? nullptr : m_element->GetControllerSet();
    m_holder->registerEnumParam(name, controllers ? controllers->GetEnumController(name) : nullptr);
}

} // namespace DSP
