/*
 * Gives sets that override neither query an empty value and no keys.
 */
#include "dsp/set/DSPSetBase.h"

namespace DSP {

DSPSetBase::~DSPSetBase() = default;

boost::any DSPSetBase::valueForKey(const String&) {
    return {};
}

std::set<String> DSPSetBase::allKeys() {
    return {};
}

} // namespace DSP
