#pragma once

#include "dsp/set/MeterDelegatesCollection.h"

#include "params/KeyValueCoding.h"

#include "kvbase/util/String.h"

#include <map>
#include <memory>
#include <set>

namespace DSP {
class Element;
}

namespace DSP::Meter {

// The meter entries of a DSP set's elements by element name, so that the key
// path "element name.meter name" reaches one entry. A collection is replaced
// every time an element of its name is attached; a pointer handed out before
// must not be used after that.
//
// Control thread only; no locks.
class MeterSet : public Controller::KeyValueCoding {
public:
    MeterSet();
    virtual ~MeterSet();

    MeterSet(const MeterSet&) = delete;
    MeterSet& operator=(const MeterSet&) = delete;

    // Copies the element's meter entries into a new collection under its
    // name, replacing any earlier one.
    void AddElementMeters(const Element& element);

    // The collection as a Controller::KeyValueCoding* (owned by the set);
    // empty for an unknown name.
    boost::any valueForKey(const String& key) override;
    std::set<String> allKeys() override;

private:
    std::map<String, std::shared_ptr<MeterDelegatesCollection>> collections;
};

} // namespace DSP::Meter
