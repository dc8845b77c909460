/*
 * Holds one element's meter entries and answers for them by name; the constructor swaps the
 * caller's map in, so no entry is copied.
 */
#include "dsp/set/MeterDelegatesCollection.h"

#include <utility>

namespace DSP::Meter {

MeterDelegatesCollection::MeterDelegatesCollection(Entries& given) {
    entries.swap(given);
}

MeterDelegatesCollection::~MeterDelegatesCollection() = default;

boost::any MeterDelegatesCollection::valueForKey(const String& key) {
    // The lookup inserts missing names, so this must not run while entries is being iterated by
    // code that relies on its size.
    return entries[key];
}

std::set<String> MeterDelegatesCollection::allKeys() {
    std::set<String> keys;
    for (const auto& entry : entries) {
        keys.insert(entry.first);
    }
    return keys;
}

} // namespace DSP::Meter
