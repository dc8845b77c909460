#pragma once

#include "kvbase/util/String.h"

#include <boost/variant.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace Context {

class Value;

using Bytes = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
// Keys in String order, which is the byte order of their UTF-8 text: every
// text form written from a dictionary follows it.
using Dictionary = std::map<String, Value>;

// The self-describing value of the plug-in state: one of eight kinds, two of
// which nest further values. Copying copies the whole tree; arrays and
// dictionaries live on the heap and are owned by their value.
//
// Taking out a kind the value does not hold is the caller's error and throws
// boost::bad_get; readers test tag() first.
//
// Not thread-safe: a value is used by one thread at a time or shared
// read-only.
class Value {
public:
    // The order is the tag, and the tag is part of what the state text means.
    enum class Tag : int {
        UInt = 0,
        Int = 1,
        Float = 2,
        Bool = 3,
        String = 4,
        Bytes = 5,
        Array = 6,
        Dictionary = 7
    };

    // Tag 0 holding 0.
    Value() = default;
    explicit Value(std::uint32_t value)
        : m_data(value) {}
    explicit Value(std::int32_t value)
        : m_data(value) {}
    explicit Value(float value)
        : m_data(value) {}
    explicit Value(bool value)
        : m_data(value) {}
    explicit Value(const String& value)
        : m_data(value) {}
    // Without it a string literal would become a bool.
    explicit Value(const char* value)
        : m_data(String(value)) {}
    explicit Value(const Bytes& value)
        : m_data(value) {}
    explicit Value(const Array& value)
        : m_data(value) {}
    explicit Value(const Dictionary& value)
        : m_data(value) {}

    Value(const Value&) = default;
    Value(Value&&) = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) = default;

    Tag tag() const { return static_cast<Tag>(m_data.which()); }

    std::uint32_t asUInt() const { return boost::get<std::uint32_t>(m_data); }
    std::int32_t asInt() const { return boost::get<std::int32_t>(m_data); }
    float asFloat() const { return boost::get<float>(m_data); }
    bool asBool() const { return boost::get<bool>(m_data); }
    const String& asString() const { return boost::get<String>(m_data); }
    const Bytes& asBytes() const { return boost::get<Bytes>(m_data); }
    const Array& asArray() const { return boost::get<Array>(m_data); }
    Array& asArray() { return boost::get<Array>(m_data); }
    const Dictionary& asDictionary() const { return boost::get<Dictionary>(m_data); }
    Dictionary& asDictionary() { return boost::get<Dictionary>(m_data); }

    // Same kind and equal contents, nested values included. Strings compare
    // as String does (a null String equals an empty one); floats compare as
    // floats.
    bool operator==(const Value& other) const { return m_data == other.m_data; }
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    boost::variant<std::uint32_t, std::int32_t, float, bool, String, Bytes, boost::recursive_wrapper<Array>,
                   boost::recursive_wrapper<Dictionary>>
        m_data;
};

} // namespace Context
