#pragma once

#include "dsp/parameters/ElementParamImplBase.h"

#include "params/FloatParam.h"

namespace Controller {

// A float parameter of the control side whose value, range, default, units
// and flag come from a DSP element's registered parameter. Setting it is a
// control-side change of the element parameter bracketed by the host's
// automation gesture (beginEdit / endEdit). The controller set feeds its
// valueChanged from the parameter's dispatch record.
//
// Control thread only. The element parameter is not owned; the controller
// dies with the element's controller set.
class ElementDispatcherFloatController : public FloatParam {
public:
    explicit ElementDispatcherFloatController(DSP::ElementParamImplBase<float>* elementParam);
    ~ElementDispatcherFloatController() override;

    boost::any getIdentity() const override;
    void beginEdit() override;
    void endEdit() override;
    value_range<float> getRange() const override;
    float getDefault() const override;
    String getUnits() const override;
    bool getFlag() const override;

private:
    DSP::ElementParamImplBase<float>* m_elementParam;
};

} // namespace Controller
