#pragma once

#include "dsp/parameters/ElementParamImplBase.h"

#include "params/ParamStorage.h"

namespace Controller {

// The storage of a controller whose value lives in a DSP element: set is a
// control-side change of the element parameter (context {0, 1}), get reads
// the dispatch record's control-side copy, never the element's variable.
// The base's valueChanged is never emitted here: the controller set feeds
// the controller's signal from the dispatch record instead.
//
// Control thread only. The element parameter is not owned; the element
// outlives its controllers.
template <typename T>
class ElementDispatcherParamStorage : public ParamStorage<T> {
public:
    explicit ElementDispatcherParamStorage(DSP::ElementParamImplBase<T>* elementParam)
        : m_elementParam(elementParam) {}

    void set(T value) override { m_elementParam->SetValue(1, value, DSP::ParamChangeContext{0, 1}); }
    T get() const override { return m_elementParam->GetValue(1); }

private:
    DSP::ElementParamImplBase<T>* m_elementParam;
};

} // namespace Controller
