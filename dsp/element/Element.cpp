/*
 * Defines the empty visitor defaults, so a visitor overrides just the kinds of parameter it
 * handles.
 */
#include "dsp/element/Element.h"

namespace DSP {

Element::Element() = default;

Element::~Element() = default;

void Element::ParamVisitor::VisitFloat(const String&, ElementParam<float>&) {}
void Element::ParamVisitor::VisitBool(const String&, ElementParam<bool>&) {}
void Element::ParamVisitor::VisitEnum(const String&, ElementParamEnum&) {}

} // namespace DSP
