#pragma once

#include "dsp/parameters/ElementParamImplBase.h"

#include "params/BoolParam.h"

namespace Controller {

// A switch of the control side whose value and default come from a DSP
// element's registered bool parameter. Setting it is a control-side change
// of the element parameter bracketed by the host's automation gesture. The
// controller set feeds its valueChanged from the parameter's dispatch record.
//
// Control thread only. The element parameter is not owned; the controller
// dies with the element's controller set.
class ElementDispatcherBoolController : public BoolParam {
public:
    explicit ElementDispatcherBoolController(DSP::ElementParamImplBase<bool>* elementParam);
    ~ElementDispatcherBoolController() override;

    boost::any getIdentity() const override;
    void beginEdit() override;
    void endEdit() override;
    value_range<bool> getRange() const override;
    bool getDefault() const override;

private:
    DSP::ElementParamImplBase<bool>* m_elementParam;
};

} // namespace Controller
