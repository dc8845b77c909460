#pragma once

#include "dsp/element/Element.h"

namespace Controller {
class PersistentParamsHolder;
}

namespace DSP {

// Walks an element's parameters and registers each one's controller with the
// persistent holder of the element's name, or, when detaching, registers
// null so the persistent parameters fall back to their own memory while the
// element is replaced. Lives on the stack for one walk.
//
// Control thread only.
class PersistentRegistrationVisitor : public Element::ParamVisitor {
public:
    PersistentRegistrationVisitor(Controller::PersistentParamsHolder* holder, Element* element, bool detach)
        : m_holder(holder)
        , m_element(element)
        , m_detach(detach) {}

    void VisitFloat(const String& name, ElementParam<float>& handle) override;
    void VisitBool(const String& name, ElementParam<bool>& handle) override;
    void VisitEnum(const String& name, ElementParamEnum& handle) override;

private:
    Controller::PersistentParamsHolder* m_holder;
    Element* m_element;
    bool m_detach;
};

} // namespace DSP
