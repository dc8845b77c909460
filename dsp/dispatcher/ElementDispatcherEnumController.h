#pragma once

#include "dsp/parameters/ElementParamEnumImplBase.h"

#include "params/EnumParam.h"

namespace Controller {

// A choice of the control side whose value, range, default and value names
// come from a DSP element's registered enumerated parameter. Setting it is a
// control-side change of the element parameter bracketed by the host's
// automation gesture. The controller set feeds its valueChanged from the
// parameter's dispatch record.
//
// Control thread only. The element parameter is not owned; the controller
// dies with the element's controller set.
class ElementDispatcherEnumController : public EnumParam {
public:
    explicit ElementDispatcherEnumController(DSP::ElementParamEnumImplBase* elementParam);
    ~ElementDispatcherEnumController() override;

    boost::any getIdentity() const override;
    void beginEdit() override;
    void endEdit() override;
    value_range<unsigned int> getRange() const override;
    unsigned int getDefault() const override;
    // The registered name; a null String outside the range or the names.
    String getValueName(unsigned int index) const override;

private:
    DSP::ElementParamEnumImplBase* m_elementParam;
};

} // namespace Controller
