#pragma once

#include "platform/SettingsStore.h"

#include <json/json.h>

#include <optional>

// One settings value as a document member: {"type": ..., "data": ...} in a
// readable form where the bytes have one ("dword" and "qword" as numbers,
// "binary" as hex, strings that are exactly a text as UTF-8), else
// {"type": ..., "hex": ...} with every byte.
namespace Platform::SettingsFiles {

// Whether the type has a name in the document format.
bool isKnownType(SettingsValueType type);

// Call only with a known type.
Json::Value valueToJson(const SettingsValue& value);
// Nothing when the member is not exactly what valueToJson writes.
std::optional<SettingsValue> valueFromJson(const Json::Value& json);

} // namespace Platform::SettingsFiles
