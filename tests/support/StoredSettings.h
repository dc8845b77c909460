#pragma once

#include "platform/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Reads and writes values of the current user's settings store the way the
// plug-in stores them: texts as UTF-16LE with their terminator (ASCII texts
// only here), switches as little-endian dwords.
namespace TestSupport {

inline std::optional<std::string> storedText(const char* key, const char* name) {
    const auto value = Platform::settingsStore().readValue(Platform::SettingsRoot::CurrentUser, key, name);
    if (!value || value->type != Platform::SettingsValueType::String)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
        if (value->bytes[i] == 0 && value->bytes[i + 1] == 0)
            break;
        text.push_back(static_cast<char>(value->bytes[i]));
    }
    return text;
}

inline Platform::SettingsValue textValue(const std::string& text) {
    Platform::SettingsValue value;
    value.type = Platform::SettingsValueType::String;
    for (const char character : text + std::string(1, '\0'))
        value.bytes.insert(value.bytes.end(), {static_cast<std::uint8_t>(character), 0});
    return value;
}

inline Platform::SettingsValue dwordValue(std::uint32_t number) {
    Platform::SettingsValue value;
    value.type = Platform::SettingsValueType::DWord;
    for (int i = 0; i < 4; ++i)
        value.bytes.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return value;
}

// "SOFTWARE\k\k...": keys in all, the top key included.
inline std::string deepKeyPath(std::size_t keys) {
    std::string path = "SOFTWARE";
    for (std::size_t i = 1; i < keys; ++i)
        path += "\\k";
    return path;
}

// The text of a document of "SOFTWARE" whose keys nest that deep, along
// deepKeyPath(keys), with the dword "A" of 1 in the deepest.
inline std::string deepSettingsDocument(std::size_t keys) {
    std::string text = R"({"name": "SOFTWARE", )";
    for (std::size_t i = 1; i < keys; ++i)
        text += R"("keys": {"k": {)";
    text += R"("values": {"A": {"type": "dword", "data": 1}}})";
    for (std::size_t i = 1; i < keys; ++i)
        text += "}}";
    return text;
}

} // namespace TestSupport
