/*
 * Turns a tree of settings keys into a JSON document and back, and finds, creates and copies keys
 * within such a tree. Reading goes through keyFromJson, which fills a Key that the caller owns;
 * writing goes through serialize, which walks the tree with keyToJson. The maps are indexed by
 * folded name while each entry keeps its own spelling, so a lookup ignores ASCII case and a
 * document keeps the case it was given.
 */
#include "platform/linux/SettingsKey.h"

#include "platform/linux/SettingsNames.h"
#include "platform/linux/SettingsValueJson.h"

#include <utility>

namespace Platform::SettingsFiles {
namespace {

// Members are named by the kept spelling, not by the folded map key. Each value must have a known
// type, as valueToJson requires.
Json::Value keyToJson(const Key& key) {
    Json::Value values(Json::objectValue);
    for (const auto& [folded, entry] : key.values)
        values[entry.name] = valueToJson(entry.value);
    Json::Value keys(Json::objectValue);
    for (const auto& [folded, child] : key.keys)
        keys[child->name] = keyToJson(*child);
    Json::Value json(Json::objectValue);
    json["values"] = std::move(values);
    json["keys"] = std::move(keys);
    return json;
}

} // namespace

// With the path {"A", "B", "C"} and from = 1 this looks up "b" and then "c" below key. A null key
// gives null, and a from at or past the path's end gives key itself.
const Key* findKey(const Key* key, const std::vector<std::string>& path, std::size_t from) {
    for (std::size_t i = from; key && i < path.size(); ++i) {
        auto it = key->keys.find(fold(path[i]));
        key = it == key->keys.end() ? nullptr : it->second.get();
    }
    return key;
}

Key* findKey(Key* key, const std::vector<std::string>& path, std::size_t from) {
    return const_cast<Key*>(findKey(static_cast<const Key*>(key), path, from));
}

// Key owns its children through unique_ptr and so has no copy of its own. The clone shares no node
// with the original and can be changed while others read that one.
std::unique_ptr<Key> cloneKey(const Key& key) {
    auto copy = std::make_unique<Key>();
    copy->name = key.name;
    copy->values = key.values;
    for (const auto& [folded, child] : key.keys)
        copy->keys.emplace(folded, cloneKey(*child));
    return copy;
}

Key& findOrCreateKey(Key& top, const std::vector<std::string>& path, std::size_t from) {
    Key* key = &top;
    for (std::size_t i = from; i < path.size(); ++i) {
        // A missing name leaves a null slot, filled at once below. An existing key keeps its first
        // spelling: "Foo" asked for again as "FOO" stays "Foo".
        auto& slot = key->keys[fold(path[i])];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = path[i];
        }
        key = slot.get();
    }
    return *key;
}

// On failure key may be left partly filled, so the caller must discard it. The top key's "name" is
// accepted but not read: key.name stays as the caller set it.
bool keyFromJson(const Json::Value& json, Key& key, std::string& problem, bool isTop) {
    if (!json.isObject()) {
        problem = "the key \"" + key.name + "\" is not an object";
        return false;
    }
    for (const auto& member : json.getMemberNames()) {
        if (member != "values" && member != "keys" && !(isTop && member == "name")) {
            problem = "unexpected member \"" + member + "\"";
            return false;
        }
    }
    if (json.isMember("values")) {
        const Json::Value& values = json["values"];
        if (!values.isObject()) {
            problem = "\"values\" is not an object";
            return false;
        }
        for (auto it = values.begin(); it != values.end(); ++it) {
            const std::string name = it.name();
            auto value = valueFromJson(*it);
            if (!isValidName(name) || !value) {
                problem = "the value \"" + name + "\" is malformed";
                return false;
            }
            // JSON tells "Size" from "size", but both fold to "size" here, so the second emplace
            // fails.
            if (!key.values.emplace(fold(name), NamedValue{name, std::move(*value)}).second) {
                problem = "the value \"" + name + "\" appears twice";
                return false;
            }
        }
    }
    if (json.isMember("keys")) {
        const Json::Value& keys = json["keys"];
        if (!keys.isObject()) {
            problem = "\"keys\" is not an object";
            return false;
        }
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const std::string name = it.name();
            if (name.empty() || name.find('\\') != std::string::npos || !isValidName(name)) {
                problem = "the key name \"" + name + "\" is malformed";
                return false;
            }
            auto child = std::make_unique<Key>();
            child->name = name;
            if (!keyFromJson(*it, *child, problem, false))
                return false;
            if (!key.keys.emplace(fold(name), std::move(child)).second) {
                problem = "the key \"" + name + "\" appears twice";
                return false;
            }
        }
    }
    return true;
}

std::string serialize(const Key& top) {
    Json::Value json = keyToJson(top);
    // Added here and not in keyToJson, because keyFromJson refuses a "name" in a nested key.
    json["name"] = top.name;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, json) + "\n";
}

} // namespace Platform::SettingsFiles
