#pragma once

#include "platform/SettingsStore.h"

#include <json/json.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The key tree of one settings document and its JSON form:
// {"name": top key, "values": {name: value, ...}, "keys": {name: key, ...}}.
namespace Platform::SettingsFiles {

// The most keys a key path may name, the top key included: far beyond the
// product's own (four). A document nests two levels for each key and two
// more for a value, so one nested deeper than kMaximumNesting is damaged, and
// the store refuses a longer path rather than write a document that it could
// not read back. The bound also bounds the stack that the recursion over a
// document and its key tree takes on a host's thread.
constexpr std::size_t kMaximumKeyDepth = 64;
constexpr std::size_t kMaximumNesting = 2 * kMaximumKeyDepth + 2;

struct NamedValue {
    std::string name;
    SettingsValue value;
};

// Both maps are keyed by the folded name, which makes lookups
// case-insensitive and gives listings their documented order.
struct Key {
    std::string name;
    std::map<std::string, NamedValue> values;
    std::map<std::string, std::unique_ptr<Key>> keys;
};

// The key at path[from..] below key, or null.
const Key* findKey(const Key* key, const std::vector<std::string>& path, std::size_t from);
Key* findKey(Key* key, const std::vector<std::string>& path, std::size_t from);

std::unique_ptr<Key> cloneKey(const Key& key);

// The key at path[from..] below top, made with the path's spelling where missing.
Key& findOrCreateKey(Key& top, const std::vector<std::string>& path, std::size_t from);

// Fills key from json; false (with a reason) when anything in it is not what
// this store writes. Only the top key may carry a "name".
bool keyFromJson(const Json::Value& json, Key& key, std::string& problem, bool isTop);

// The whole document: indented, UTF-8 as it is, ending in a newline.
std::string serialize(const Key& top);

} // namespace Platform::SettingsFiles
