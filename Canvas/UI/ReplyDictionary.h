#pragma once

#include "kvbase/util/String.h"

#include <cstdint>

namespace TestAutomation {

// The answer a window gives to a UI test client's query: typed entries under
// keys, which the automation server sends back. Every entry is kept, in
// order, also several under one key.
//
// User-interface thread only.
class ReplyDictionary {
public:
    virtual ~ReplyDictionary() = default;

    virtual void setBool(bool value, const String& key) = 0;
    virtual void setInt(std::int32_t value, const String& key) = 0;
    virtual void setDouble(double value, const String& key) = 0;
    virtual void setString(const String& value, const String& key) = 0;
};

} // namespace TestAutomation
