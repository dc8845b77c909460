#pragma once

#include "dsp/parameters/ElementParam.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <boost/variant.hpp>

#include <vector>

namespace DSP {

class Element;

// One parameter the host sees: the name it is shown under and the element
// parameter behind it. The alternatives' order is fixed (float, bool, enum)
// because the host parameter code switches on the index.
struct HostParamEntry {
    using Handle = boost::variant<ElementParam<float>, ElementParam<bool>, ElementParam<unsigned int>>;

    String name;
    Handle param;
};

// The transform's list of host parameters. An entry's position is its host
// parameter index (selectors 8 to 11), so entries are only ever appended by
// a set-up or removed all at once by clear.
//
// Threads: built and cleared during a set-up, under both of the instance's
// locks; read under whichever lock the host call holds. No lock of its own.
class ParamSetBase : noncopyable {
public:
    using Entries = std::vector<HostParamEntry>;

    virtual ~ParamSetBase();

    virtual Entries& params() = 0;
    virtual const Entries& params() const;
    // The index of the first entry whose handle is bound to that element
    // under that parameter name; invalid when none is.
    virtual checked_value<unsigned int> find(const Element* element, const String& name) const;
    virtual void clear() = 0;

protected:
    ParamSetBase() = default;
};

} // namespace DSP
