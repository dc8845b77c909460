/*
 * Converts one settings value between its typed bytes and a JSON object, so that valueFromJson
 * gives back the type and bytes that valueToJson was given. Numbers are held as little-endian
 * bytes and strings as UTF-16LE with a terminator. valueToJson writes "data" when the bytes fit
 * the type's readable form and falls back to "hex" otherwise; valueFromJson takes either, and
 * answers with nothing when it cannot read the member.
 */
#include "platform/linux/SettingsValueJson.h"

#include "kvtext/HexDigit.h"
#include "kvtext/Utf8.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Platform::SettingsFiles {
namespace {

// Goes from the last byte, the most significant, down to the first: {0x34, 0x12} gives 0x1234. The
// result holds eight bytes at most, so callers check the size first.
std::uint64_t readLittleEndian(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

// The low bytes of value, lowest first: 0x1234 with size 4 gives 34 12 00 00. The size must not
// exceed 8, since shifting by 64 bits or more is undefined.
std::vector<std::uint8_t> writeLittleEndian(std::uint64_t value, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// An empty text is valid and gives an empty vector, which is not the same as nothing; an odd
// length or one bad digit refuses the whole text.
std::optional<std::vector<std::uint8_t>> fromHex(const std::string& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = Util::hexDigitValue(text[2 * i]);
        const int low = Util::hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

// A string value is kept as readable text when its bytes are exactly what a
// text gives: well-formed UTF-16LE, one terminator at the end and no other.
// Anything else (odd sizes, missing terminator, stray surrogates) keeps its
// bytes in hex, so every size survives the trip through the file.
std::optional<std::string> canonicalText(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) {
        return static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    };
    // The terminator is required here but left out of the text; bytesOfText puts it back. The
    // bytes 41 00 00 00 give "A", and 00 00 alone gives an empty text.
    if (unitAt(units - 1) != 0)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i + 1 < units; ++i) {
        const char16_t unit = unitAt(i);
        if (unit == 0)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // units counts the terminator, so this holds when the high surrogate is the last unit
            // before it and has no partner.
            if (i + 2 >= units)
                return std::nullopt;
            const char16_t low = unitAt(i + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
            // i below skips the low half, which would otherwise be refused as a stray.
            Util::appendUtf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            Util::appendUtf8(text, unit);
        }
    }
    return text;
}

// The reverse of canonicalText. It refuses U+0000 inside the text, since canonicalText never
// yields one and would not take the resulting bytes back.
std::optional<std::vector<std::uint8_t>> bytesOfText(const std::string& text) {
    const auto codePoints = Util::decodeUtf8(text);
    if (!codePoints)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    auto appendUnit = [&](char32_t unit) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (char32_t cp : *codePoints) {
        if (cp == 0)
            return std::nullopt;
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its lower ten
            // bits, 0x200, give DE00.
            appendUnit(0xD800 + ((cp - 0x10000) >> 10));
            appendUnit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            appendUnit(cp);
        }
    }
    appendUnit(0);
    return bytes;
}

struct TypeName {
    SettingsValueType type;
    const char* name;
};
// These names are part of the document format: renaming one makes values already written under it
// unreadable. Both directions search this table, so a new type needs a row here and a case in both
// switches below.
constexpr TypeName typeNames[] = {{SettingsValueType::String, "string"},
                                  {SettingsValueType::ExpandString, "expand-string"},
                                  {SettingsValueType::Binary, "binary"},
                                  {SettingsValueType::DWord, "dword"},
                                  {SettingsValueType::QWord, "qword"}};

const char* nameOfType(SettingsValueType type) {
    for (const auto& entry : typeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return nullptr;
}

std::optional<SettingsValueType> typeOfName(const std::string& name) {
    for (const auto& entry : typeNames) {
        if (name == entry.name)
            return entry.type;
    }
    return std::nullopt;
}

} // namespace

bool isKnownType(SettingsValueType type) {
    return nameOfType(type) != nullptr;
}

Json::Value valueToJson(const SettingsValue& value) {
    Json::Value json(Json::objectValue);
    json["type"] = nameOfType(value.type);
    switch (value.type) {
    case SettingsValueType::DWord:
        if (value.bytes.size() == 4) {
            json["data"] = Json::UInt(readLittleEndian(value.bytes));
            return json;
        }
        break;
    case SettingsValueType::QWord:
        if (value.bytes.size() == 8) {
            json["data"] = Json::UInt64(readLittleEndian(value.bytes));
            return json;
        }
        break;
    case SettingsValueType::Binary:
        json["data"] = toHex(value.bytes);
        return json;
    case SettingsValueType::String:
    case SettingsValueType::ExpandString:
        if (auto text = canonicalText(value.bytes)) {
            json["data"] = *text;
            return json;
        }
        break;
    }
    // Reached by a number of the wrong size, such as a DWord of three bytes, and by a string that
    // canonicalText refuses.
    json["hex"] = toHex(value.bytes);
    return json;
}

std::optional<SettingsValue> valueFromJson(const Json::Value& json) {
    if (!json.isObject())
        return std::nullopt;
    for (const auto& member : json.getMemberNames()) {
        if (member != "type" && member != "data" && member != "hex")
            return std::nullopt;
    }
    const Json::Value& typeJson = json["type"];
    if (!typeJson.isString())
        return std::nullopt;
    const auto type = typeOfName(typeJson.asString());
    if (!type)
        return std::nullopt;
    const bool hasData = json.isMember("data");
    // Equal answers mean that both members are there or neither is; exactly one must be.
    if (hasData == json.isMember("hex"))
        return std::nullopt;

    SettingsValue value;
    value.type = *type;
    // The value with the bytes a text was read into; nothing when it was not.
    const auto withBytes =
        [&value](std::optional<std::vector<std::uint8_t>> bytes) -> std::optional<SettingsValue> {
        if (!bytes)
            return std::nullopt;
        value.bytes = std::move(*bytes);
        return value;
    };
    // Hex is taken as it stands for each type, with no check of its length against the type. That
    // is how a DWord of three bytes comes back unchanged.
    if (!hasData) {
        const Json::Value& hex = json["hex"];
        if (!hex.isString())
            return std::nullopt;
        return withBytes(fromHex(hex.asString()));
    }

    const Json::Value& data = json["data"];
    switch (*type) {
    case SettingsValueType::DWord:
        // isUInt is false for negative numbers and for those above 4294967295, on which asUInt
        // would throw.
        if (!data.isUInt())
            return std::nullopt;
        value.bytes = writeLittleEndian(data.asUInt(), 4);
        return value;
    case SettingsValueType::QWord:
        if (!data.isUInt64())
            return std::nullopt;
        value.bytes = writeLittleEndian(data.asUInt64(), 8);
        return value;
    case SettingsValueType::Binary:
        if (!data.isString())
            return std::nullopt;
        return withBytes(fromHex(data.asString()));
    case SettingsValueType::String:
    case SettingsValueType::ExpandString:
        if (!data.isString())
            return std::nullopt;
        return withBytes(bytesOfText(data.asString()));
    }
    return std::nullopt;
}

} // namespace Platform::SettingsFiles
