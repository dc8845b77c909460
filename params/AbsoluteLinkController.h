#pragma once

#include "params/BoolParam.h"
#include "params/FloatParam.h"
#include "params/GrabbedParamHandle.h"
#include "params/LinkedParam.h"
#include "params/Object.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Controller {

// Couples several parameters (the sources) under a link switch. Widgets bind
// to the proxies (getLinkedParam) instead of the sources: while the switch
// is off a proxy acts on its own source only; while it is on, a value
// written through any proxy is written to every source, each clamping it
// into its own range, and one gesture grabs every source. Switching the link
// changes no value by itself. A source changed directly still shows through
// its proxy and leaves the others alone.
//
// The sources and the switch are not owned and must outlive the controller;
// the controller must outlive every use of its proxies. Control thread
// only.
template <typename ParamType>
class AbsoluteLinkController : public Object {
public:
    using ValueType = typename ParamType::ValueType;

    AbsoluteLinkController(ParamType* const* sourceList, std::size_t count, BoolParam* linkSwitch);
    ~AbsoluteLinkController() override;

    // The proxy of source `index`, or null past the last source. The
    // controller keeps it.
    LinkedParam<ParamType>* getLinkedParam(unsigned int index) const;

private:
    bool linked() const;
    void begin(std::size_t index);
    void setValueFrom(std::size_t index, ValueType value);
    void end();

    std::vector<ParamType*> sources;
    BoolParam* linkSwitch;
    std::vector<std::shared_ptr<LinkedParam<ParamType>>> linkedParams;
    std::vector<std::shared_ptr<GrabbedParamHandle<ValueType>>> gestureHandles;
};

extern template class AbsoluteLinkController<FloatParam>;

} // namespace Controller
