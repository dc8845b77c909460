#pragma once

#include "params/ControllerSet.h"

#include <boost/variant.hpp>

#include <map>
#include <memory>

namespace DSP {
class ElementDispatcher;
}

namespace Controller {

class ElementDispatcherBoolController;
class ElementDispatcherEnumController;
class ElementDispatcherFloatController;

// The element dispatcher's controller set: on the first request for a
// parameter name it makes the matching controller over the dispatcher's
// implementation, keeps it, and feeds its valueChanged from the parameter's
// dispatch record, so the controller announces control-side changes at once
// and processing-side ones after the next UpdateControllers. A name asked
// for with the wrong type gives null, and a name cached as one type never
// yields a controller of another.
//
// Control thread only. The dispatcher owns the set and outlives it; the
// controllers live as long as the set.
class ElementDispatcherControllerSet : public ControllerSet {
public:
    explicit ElementDispatcherControllerSet(DSP::ElementDispatcher* dispatcher);
    ~ElementDispatcherControllerSet() override;

    FloatParam* GetFloatController(const String& name) override;
    BoolParam* GetBoolController(const String& name) override;
    EnumParam* GetEnumController(const String& name) override;

private:
    // Alternatives in the order float, bool, enum.
    using CachedController = boost::variant<std::shared_ptr<ElementDispatcherFloatController>,
                                            std::shared_ptr<ElementDispatcherBoolController>,
                                            std::shared_ptr<ElementDispatcherEnumController>>;

    template <typename ControllerType, typename Lookup>
    ControllerType* lookupOrCreate(const String& name, Lookup findImplementation);

    DSP::ElementDispatcher* m_dispatcher;
    std::map<String, CachedController> m_controllerCache;
};

} // namespace Controller
