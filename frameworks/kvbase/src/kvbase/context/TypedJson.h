#pragma once

#include "kvbase/context/Value.h"
#include "kvbase/util/checked_value.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// The typed JSON form of context values: every value is an object
// {"Type": kind name, "Value": value}, a dictionary is an object whose members
// are such typed values, so a reader restores exactly the kind that was
// written. The plug-in state travels to the host in this form.
//
// The functions keep no state; any thread may call them.
namespace Context {

Json::Value valueToJson(const Value& value);
Json::Value arrayToJson(const Array& array);
Json::Value dictionaryToJson(const Dictionary& dictionary);
// The text that stored plug-in states are made of: JsonCpp's styled writer,
// three-blank indentation and a final line break.
std::string dictionaryToJsonText(Dictionary dictionary);

// The readers never throw. A type name they do not know, a JSON kind the
// named kind cannot be converted from, or any bad entry anywhere in the tree
// gives an invalid result with an empty value: never a partial dictionary.
checked_value<Value> valueFromJson(const std::string& typeName, const Json::Value& json);
checked_value<Array> arrayFromJson(const Json::Value& json);
checked_value<Dictionary> dictionaryFromJson(const Json::Value& json);

// The state text as the host gives it back. A final NUL byte (the terminator
// that the stored text may carry) is not parsed; no bytes at all give a valid,
// empty dictionary; text that does not parse, or nests deeper than 256 levels
// (typed values 127 deep), gives an invalid result. It reads where the stack
// has room for that depth, so a caller's thread may be small.
checked_value<Dictionary> dictionaryFromJsonBytes(const std::vector<std::uint8_t>& buffer);

} // namespace Context
