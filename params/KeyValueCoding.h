#pragma once

#include "kvbase/util/String.h"

#include <boost/any.hpp>

#include <set>

namespace Controller {

// Named values inside a tree of containers, reached by a key or by a key
// path of keys joined by "." ("dsp.Monitor.Gain"), without knowing the
// containers' types. A value that continues a path is a boost::any holding
// exactly a Controller::KeyValueCoding* (not a pointer to the derived class);
// type tests are exact, never conversions. Lookups fail softly: anything
// missing along the way gives an empty boost::any.
//
// Control (user-interface) thread only; no locks.
class KeyValueCoding {
public:
    virtual boost::any valueForKey(const String& key);
    virtual boost::any valueForKeyPath(const String& keyPath);
    virtual std::set<String> allKeys();

protected:
    KeyValueCoding() = default;
    KeyValueCoding(const KeyValueCoding&) = default;
    KeyValueCoding& operator=(const KeyValueCoding&) = default;
    // Never deleted through this interface, so the destructor is not virtual.
    ~KeyValueCoding() = default;
};

} // namespace Controller
