#pragma once

#include "params/KeyValueCoding.h"

#include "kvbase/util/String.h"

#include <boost/any.hpp>

#include <map>
#include <set>

namespace DSP::Meter {

// The meter entries of one element, by meter name: a snapshot taken when
// the element was attached to its DSP set.
//
// Control thread only; no locks.
class MeterDelegatesCollection : public Controller::KeyValueCoding {
public:
    using Entries = std::map<String, boost::any>;

    // Takes the entries over; the given map is left empty.
    explicit MeterDelegatesCollection(Entries& entries);
    virtual ~MeterDelegatesCollection();

    MeterDelegatesCollection(const MeterDelegatesCollection&) = delete;
    MeterDelegatesCollection& operator=(const MeterDelegatesCollection&) = delete;

    // A copy of the entry; an unknown name is added with an empty value, so
    // it is listed by allKeys from then on.
    boost::any valueForKey(const String& key) override;
    std::set<String> allKeys() override;

private:
    Entries entries;
};

} // namespace DSP::Meter
