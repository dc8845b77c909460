/*
 * Keeps one collection of meter entries per element name and hands out plain pointers to them,
 * while the map holds the ownership.
 */
#include "dsp/set/MeterSet.h"

#include "dsp/element/Element.h"

namespace DSP::Meter {

MeterSet::MeterSet() = default;

MeterSet::~MeterSet() = default;

void MeterSet::AddElementMeters(const Element& element) {
    // A named local is needed because the collection's constructor takes a non-const reference and
    // empties it.
    MeterDelegatesCollection::Entries entries = element.GetMeterEntries();
    collections[element.GetName()] = std::make_shared<MeterDelegatesCollection>(entries);
}

boost::any MeterSet::valueForKey(const String& key) {
    const auto found = collections.find(key);
    if (found == collections.end()) {
        return {};
    }
    return boost::any(static_cast<Controller::KeyValueCoding*>(found->second.get()));
}

std::set<String> MeterSet::allKeys() {
    std::set<String> keys;
    for (const auto& entry : collections) {
        keys.insert(entry.first);
    }
    return keys;
}

} // namespace DSP::Meter
