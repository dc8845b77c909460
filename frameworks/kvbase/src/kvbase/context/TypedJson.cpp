#include "kvbase/context/TypedJson.h"

#include "kvbase/util/Base64.h"
#include "platform/StackRoom.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>
#include <string_view>

namespace Context {
namespace {

const char kType[] = "Type";
const char kValue[] = "Value";

// How deep the text of a state may nest, the outermost object being level 1;
// deeper text is refused as unreadable, before the reader goes further down.
// A typed value takes two levels for each of its own and one more for its
// innermost, so 256 carries values nested 127 deep: far beyond the
// product's own states (4) and the 100 levels that a state must carry.
constexpr int kMaximumNesting = 256;
// The stack that reading text of that depth takes: the reader's frames
// (about 370 bytes a level), the conversion's and the parsed tree's release,
// measured at the limit, with room to spare for sanitizer builds. A host may
// restore a state on a thread of 64 KiB.
constexpr std::size_t kReadingStackRoom = 512 * 1024;

const char* typeName(Value::Tag tag) {
    switch (tag) {
    case Value::Tag::UInt:
        return "UInt";
    case Value::Tag::Int:
        return "Int";
    case Value::Tag::Float:
        return "Float";
    case Value::Tag::Bool:
        return "Bool";
    case Value::Tag::String:
        return "String";
    case Value::Tag::Bytes:
        return "Base64";
    case Value::Tag::Array:
        return "Array";
    case Value::Tag::Dictionary:
        return "Dictionary";
    }
    return "";
}

Json::Value jsonOfContent(const Value& value) {
    switch (value.tag()) {
    case Value::Tag::UInt:
        return Json::Value(static_cast<Json::UInt>(value.asUInt()));
    case Value::Tag::Int:
        return Json::Value(static_cast<Json::Int>(value.asInt()));
    case Value::Tag::Float:
        return Json::Value(static_cast<double>(value.asFloat()));
    case Value::Tag::Bool:
        return Json::Value(value.asBool());
    case Value::Tag::String: {
        // By range, so that no byte of the text is lost to a terminator.
        const std::string text = value.asString().toStdString();
        return Json::Value(text.data(), text.data() + text.size());
    }
    case Value::Tag::Bytes:
        return Json::Value(Util::base64Encode(value.asBytes()).toStdString());
    case Value::Tag::Array:
        return arrayToJson(value.asArray());
    case Value::Tag::Dictionary:
        return dictionaryToJson(value.asDictionary());
    }
    return Json::Value();
}

// Converts with the library's own conversion of the named kind, which accepts
// what it always accepted (null as 0, true as 1, a number as text) and throws
// for the rest, such as a string under "UInt". That throw becomes an invalid
// result here: a damaged state from the host must not reach the host as an
// exception.
template <typename Convert>
checked_value<Value> convert(Convert&& conversion) {
    try {
        return checked_value<Value>(conversion());
    } catch (const std::exception&) {
        return {};
    }
}

// JsonCpp's writer gives a float infinity (a level of minus infinity
// decibels, say) as the number 1e+9999, valid JSON that its own reader refuses
// as out of range: the whole state would be lost. Those two tokens, outside
// strings and comments, are turned into the reader's special-float words
// before parsing, so the text reads back as what was written.
std::string withReadableInfinities(const char* begin, const char* end) {
    std::string text;
    text.reserve(static_cast<std::size_t>(end - begin));
    const char* p = begin;
    auto isNumberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            const char* q = p + 1;
            while (q < end && *q != '"') {
                q += (*q == '\\' && q + 1 < end) ? 2 : 1;
            }
            q = q < end ? q + 1 : end;
            text.append(p, q);
            p = q;
        } else if (c == '/' && p + 1 < end && (p[1] == '/' || p[1] == '*')) {
            const char* q = p + 2;
            if (p[1] == '/') {
                while (q < end && *q != '\n') {
                    ++q;
                }
            } else {
                while (q < end && !(*q == '*' && q + 1 < end && q[1] == '/')) {
                    ++q;
                }
                q = q < end ? q + 2 : end;
            }
            text.append(p, q);
            p = q;
        } else if (isNumberChar(c)) {
            const char* q = p;
            while (q < end && isNumberChar(*q)) {
                ++q;
            }
            const std::string_view token(p, static_cast<std::size_t>(q - p));
            if (token == "1e+9999") {
                text += "Infinity";
            } else if (token == "-1e+9999") {
                text += "-Infinity";
            } else {
                text.append(p, q);
            }
            p = q;
        } else {
            text += c;
            ++p;
        }
    }
    return text;
}

} // namespace

Json::Value valueToJson(const Value& value) {
    Json::Value json(Json::objectValue);
    json[kType] = typeName(value.tag());
    json[kValue] = jsonOfContent(value);
    return json;
}

Json::Value arrayToJson(const Array& array) {
    Json::Value json(Json::arrayValue);
    json.resize(static_cast<Json::ArrayIndex>(array.size()));
    for (std::size_t i = 0; i < array.size(); ++i) {
        json[static_cast<Json::ArrayIndex>(i)] = valueToJson(array[i]);
    }
    return json;
}

Json::Value dictionaryToJson(const Dictionary& dictionary) {
    Json::Value json(Json::objectValue);
    for (const auto& [key, value] : dictionary) {
        const std::string name = key.toStdString();
        json[name] = valueToJson(value);
    }
    return json;
}

std::string dictionaryToJsonText(Dictionary dictionary) {
    const Json::Value json = dictionaryToJson(dictionary);
    dictionary.clear();
    // The styled writer is deprecated upstream, but its exact layout is what
    // every stored state was written in.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(json);
#pragma GCC diagnostic pop
}

checked_value<Value> valueFromJson(const std::string& typeName, const Json::Value& json) {
    if (typeName == "Float") {
        return convert([&] { return Value(json.asFloat()); });
    }
    if (typeName == "UInt") {
        return convert([&] { return Value(static_cast<std::uint32_t>(json.asUInt())); });
    }
    if (typeName == "Int") {
        return convert([&] { return Value(static_cast<std::int32_t>(json.asInt())); });
    }
    if (typeName == "Bool") {
        return convert([&] { return Value(json.asBool()); });
    }
    if (typeName == "String") {
        return convert([&] { return Value(String(json.asString())); });
    }
    if (typeName == "Base64") {
        return convert([&] {
            Bytes bytes;
            Util::base64Decode(String(json.asString()), bytes);
            return Value(bytes);
        });
    }
    if (typeName == "Dictionary") {
        checked_value<Dictionary> dictionary = dictionaryFromJson(json);
        if (!dictionary.valid) {
            return {};
        }
        return checked_value<Value>(Value(dictionary.value));
    }
    if (typeName == "Array") {
        checked_value<Array> array = arrayFromJson(json);
        if (!array.valid) {
            return {};
        }
        return checked_value<Value>(Value(array.value));
    }
    return {};
}

checked_value<Array> arrayFromJson(const Json::Value& json) {
    if (!json.isArray()) {
        return {};
    }
    Array array(json.size());
    for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
        const Json::Value& element = json[i];
        if (!element.isObject()) {
            return {};
        }
        // Only a JSON string can equal one of the kind names; a missing or
        // non-string "Type" fails like an empty name.
        const Json::Value& type = element[kType];
        if (!type.isString()) {
            return {};
        }
        checked_value<Value> value = valueFromJson(type.asString(), element[kValue]);
        if (!value.valid) {
            return {};
        }
        array[i] = std::move(value.value);
    }
    return checked_value<Array>(std::move(array));
}

checked_value<Dictionary> dictionaryFromJson(const Json::Value& json) {
    if (!json.isObject()) {
        return {};
    }
    Dictionary dictionary;
    for (const std::string& name : json.getMemberNames()) {
        const Json::Value& member = json[name];
        if (!member.isObject() || !member.isMember(kType) || !member.isMember(kValue)) {
            return {};
        }
        const Json::Value& type = member[kType];
        if (!type.isString()) {
            return {};
        }
        checked_value<Value> value = valueFromJson(type.asString(), member[kValue]);
        if (!value.valid) {
            return {};
        }
        dictionary[String(name)] = std::move(value.value);
    }
    return checked_value<Dictionary>(std::move(dictionary));
}

checked_value<Dictionary> dictionaryFromJsonBytes(const std::vector<std::uint8_t>& buffer) {
    if (buffer.empty()) {
        return checked_value<Dictionary>(Dictionary());
    }
    // The text may come with one terminating NUL or without one (the plug-in
    // state carries none); only a NUL is left out, never a byte of the text.
    std::size_t length = buffer.size();
    if (buffer.back() == 0) {
        --length;
    }
    const char* begin = reinterpret_cast<const char*>(buffer.data());

    const char* end = begin + length;
    std::string rewritten;
    if (std::string_view(begin, length).find("e+9999") != std::string_view::npos) {
        rewritten = withReadableInfinities(begin, end);
        begin = rewritten.data();
        end = begin + rewritten.size();
    }

    checked_value<Dictionary> read;
    const bool ran = Platform::runWithStackRoom(kReadingStackRoom, [&] {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = true;
        builder["allowSpecialFloats"] = true;
        builder["stackLimit"] = kMaximumNesting;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        try {
            if (!reader->parse(begin, end, &root, &errors))
                return;
        } catch (const std::exception&) {
            // The reader throws instead of failing when nesting runs too deep.
            return;
        }
        read = dictionaryFromJson(root);
    });
    if (!ran)
        return {};
    return read;
}

} // namespace Context
