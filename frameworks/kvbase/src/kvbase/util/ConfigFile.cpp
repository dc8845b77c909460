/*
 * Reads and writes typed values in the platform's settings store, each addressed by a name that
 * may carry a relative key path. An operation on a name first has locate resolve it against
 * m_keyPath into a store key path and a value name. Getters then read the store and check the
 * stored type, while the typed setters encode their value into bytes and hand it to put. Between
 * beginBatch and commitBatch, put appends to m_batch instead of writing. Getters look only at the
 * store, so a gathered value is not seen until commitBatch has written it.
 */
#include "kvbase/util/ConfigFile.h"

#include <bit>
#include <climits>
#include <optional>
#include <utility>

namespace Util {
namespace {

using Platform::SettingsValue;
using Platform::SettingsValueType;

// Stands in for an escaped "/" while the separators are sorted out.
constexpr char escapedSlash = '\x07';

// Sets every "\/" aside as the stand-in, then turns every other "\" into "/".
std::string toSlashForm(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '/') {
            out += escapedSlash;
            ++i;
        } else {
            out += '/';
        }
    }
    return out;
}

std::string restoreEscapedSlashes(std::string text) {
    for (char& c : text) {
        if (c == escapedSlash)
            c = '/';
    }
    return text;
}

// Separators back to "\" (runs are kept as they are), then the escaped
// slashes become plain "/" inside names.
std::string toKeyPathForm(std::string slashForm) {
    for (char& c : slashForm) {
        if (c == '/')
            c = '\\';
    }
    return restoreEscapedSlashes(std::move(slashForm));
}

Platform::SettingsStore& store() {
    return Platform::settingsStore();
}

// Gives nothing unless the type and the exact size match, which is how the integer getters fall
// back to their default. Bytes are stored lowest first, so the loop runs from the last one down:
// 34 12 00 00 gives 0x1234.
std::optional<std::uint64_t> readInteger(const std::optional<SettingsValue>& value, SettingsValueType type,
                                         std::size_t size) {
    if (!value || value->type != type || value->bytes.size() != size)
        return std::nullopt;
    std::uint64_t result = 0;
    for (std::size_t i = size; i-- > 0;)
        result = (result << 8) | value->bytes[i];
    return result;
}

// The inverse of readInteger: 0x1234 with size 4 becomes 34 12 00 00. The size must not exceed 8,
// the width of the shifted value.
SettingsValue integerValue(SettingsValueType type, std::uint64_t value, std::size_t size) {
    SettingsValue result{type, std::vector<std::uint8_t>(size)};
    for (std::size_t i = 0; i < size; ++i)
        result.bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return result;
}

} // namespace

ConfigFile::ConfigFile(const String& keyPath)
    : ConfigFile(keyPath, Platform::SettingsRoot::CurrentUser) {}

ConfigFile::ConfigFile(const String& keyPath, Platform::SettingsRoot root)
    : m_keyPath(keyPath.replace('/', '\\'))
    , m_root(root) {}

ConfigFile::~ConfigFile() = default;

// Splits the name at its last unescaped separator. On the key SOFTWARE\Quorlan, "Window/Left"
// gives the key path SOFTWARE\Quorlan\Window and the value name Left, while "Window\/Left" has no
// separator and stays one value name, Window/Left, on the object's own key.
ConfigFile::Location ConfigFile::locate(const String& name) const {
    std::string key = toSlashForm(m_keyPath.toStdString());
    const std::string slashName = toSlashForm(name.toStdString());
    const std::size_t lastSlash = slashName.rfind('/');
    if (lastSlash == std::string::npos)
        return {toKeyPathForm(std::move(key)), restoreEscapedSlashes(slashName)};
    // Adds the joining separator only where the key does not already end in one, since
    // toKeyPathForm would keep a doubled one.
    if (key.empty() || key.back() != '/')
        key += '/';
    key += slashName.substr(0, lastSlash);
    // When the separator is the last character, substr starts at the end of the string and gives
    // the empty value name.
    return {toKeyPathForm(std::move(key)), restoreEscapedSlashes(slashName.substr(lastSlash + 1))};
}

// Unlike locate, this takes the whole relative path as keys and splits off no value name: "Window"
// on SOFTWARE\Quorlan gives SOFTWARE\Quorlan\Window.
std::string ConfigFile::keyPathFor(const String& relativePath) const {
    std::string key = toSlashForm(m_keyPath.toStdString());
    if (!relativePath.isEmpty())
        key += "/" + toSlashForm(relativePath.toStdString());
    return toKeyPathForm(std::move(key));
}

String ConfigFile::keyPath() const {
    return m_keyPath;
}

void ConfigFile::subkeys(std::vector<String>& names, const String& relativePath) const {
    names.clear();
    for (const auto& name : store().subkeys(m_root, keyPathFor(relativePath)))
        names.emplace_back(name);
}

void ConfigFile::values(std::vector<String>& names, const String& relativePath) const {
    names.clear();
    for (const auto& name : store().values(m_root, keyPathFor(relativePath)))
        names.emplace_back(name);
}

String ConfigFile::getString(const String& name, const String& defaultValue) const {
    const Location at = locate(name);
    const auto value = store().readValue(m_root, at.keyPath, at.valueName);
    if (!value || value->type != SettingsValueType::String)
        return defaultValue;
    const std::vector<std::uint8_t>& bytes = value->bytes;
    // A value that exists but holds no bytes is an empty text, not a missing one, so the default
    // is not used.
    if (bytes.empty())
        return String("");
    // The stored text need not end in a terminator, nor have an even size:
    // the text ends at the first terminator within size / 2 units.
    const std::size_t units = bytes.size() / 2;
    // The extra zero unit ends the text even when no terminator was stored. Five stored bytes give
    // two units in a buffer of three, and the odd last byte is dropped.
    std::vector<char16_t> text(units + 1, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return String(text.data(), String::Encoding_UTF8);
}

bool ConfigFile::setString(const String& name, const String& value) {
    const auto wide = value.toWide(String::Encoding_UTF8);
    // The terminator is counted and stored too: "AB" takes 3 units, written as the 6 bytes 41 00
    // 42 00 00 00.
    const std::size_t units = String::wideLength(wide.get()) + 1;
    SettingsValue stored{SettingsValueType::String, std::vector<std::uint8_t>(units * 2)};
    for (std::size_t i = 0; i < units; ++i) {
        stored.bytes[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
        stored.bytes[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
    }
    return put(name, std::move(stored));
}

float ConfigFile::getFloat(const String& name, float defaultValue) const {
    const Location at = locate(name);
    const auto value = store().readValue(m_root, at.keyPath, at.valueName);
    if (!value || value->type != SettingsValueType::Binary)
        return defaultValue;
    std::uint32_t bits = 0;
    // Low byte first, matching setFloat: 1.0f has the bits 0x3F800000 and is stored as 00 00 80
    // 3F. Bytes after the fourth are ignored, and an empty binary value reads as 0, not as the
    // default.
    for (std::size_t i = 0; i < 4 && i < value->bytes.size(); ++i)
        bits |= std::uint32_t(value->bytes[i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

void ConfigFile::setFloat(const String& name, float value) {
    put(name, integerValue(SettingsValueType::Binary, std::bit_cast<std::uint32_t>(value), 4));
}

bool ConfigFile::getBool(const String& name, bool defaultValue) const {
    const Location at = locate(name);
    const auto bits =
        readInteger(store().readValue(m_root, at.keyPath, at.valueName), SettingsValueType::DWord, 4);
    return bits ? *bits != 0 : defaultValue;
}

bool ConfigFile::setBool(const String& name, bool value) {
    return setUInt(name, value ? 1u : 0u);
}

unsigned int ConfigFile::getUInt(const String& name, unsigned int defaultValue) const {
    const Location at = locate(name);
    const auto bits =
        readInteger(store().readValue(m_root, at.keyPath, at.valueName), SettingsValueType::DWord, 4);
    return bits ? static_cast<unsigned int>(*bits) : defaultValue;
}

bool ConfigFile::setUInt(const String& name, unsigned int value) {
    return put(name, integerValue(SettingsValueType::DWord, value, 4));
}

std::uint64_t ConfigFile::getUInt64(const String& name, std::uint64_t defaultValue) const {
    const Location at = locate(name);
    const auto bits =
        readInteger(store().readValue(m_root, at.keyPath, at.valueName), SettingsValueType::QWord, 8);
    return bits ? *bits : defaultValue;
}

bool ConfigFile::setUInt64(const String& name, std::uint64_t value) {
    return put(name, integerValue(SettingsValueType::QWord, value, 8));
}

int ConfigFile::getInt(const String& name, int defaultValue) const {
    const Location at = locate(name);
    const auto bits =
        readInteger(store().readValue(m_root, at.keyPath, at.valueName), SettingsValueType::DWord, 4);
    // Narrowing to 32 bits before the signed cast brings negative numbers back: setInt stores -1
    // as 0xFFFFFFFF, and this turns it into -1 again.
    return bits ? static_cast<int>(static_cast<std::uint32_t>(*bits)) : defaultValue;
}

bool ConfigFile::setInt(const String& name, int value) {
    return setUInt(name, static_cast<unsigned int>(value));
}

void ConfigFile::getBinary(const String& name, std::vector<std::uint8_t>& data) const {
    data.clear();
    const Location at = locate(name);
    auto value = store().readValue(m_root, at.keyPath, at.valueName);
    if (value && value->type == SettingsValueType::Binary)
        data = std::move(value->bytes);
}

bool ConfigFile::setBinary(const String& name, const std::vector<std::uint8_t>& data) {
    // The size travels as a signed 32-bit count; a larger vector would arrive
    // truncated or negative.
    if (data.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    return setBinary(name, data.empty() ? nullptr : data.data(), static_cast<std::int32_t>(data.size()));
}

bool ConfigFile::setBinary(const String& name, const void* data, std::int32_t size) {
    // A null address is accepted together with size 0, which is how the vector overload passes
    // empty data; it stores a binary value without bytes.
    if (size < 0 || (size > 0 && !data))
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return put(name, SettingsValue{SettingsValueType::Binary, std::vector<std::uint8_t>(bytes, bytes + size)});
}

bool ConfigFile::deleteValue(const String& name) {
    const Location at = locate(name);
    return store().deleteValue(m_root, at.keyPath, at.valueName);
}

// Here the last part of the name is itself a key: "Window/Left" deletes the key Left under Window,
// not a value.
bool ConfigFile::deleteKey(const String& name) {
    const Location at = locate(name);
    return store().deleteKey(m_root, at.keyPath, at.valueName);
}

// The name is resolved twice because the two objects may differ in key path and root. When the
// source has no such value, the destination keeps what it had. The write goes straight to the
// store, not through put, so an open batch does not gather it.
void ConfigFile::copyValue(const String& name, const ConfigFile& source) {
    const Location from = source.locate(name);
    const auto value = store().readValue(source.m_root, from.keyPath, from.valueName);
    if (!value)
        return;
    const Location to = locate(name);
    store().writeValue(m_root, to.keyPath, to.valueName, *value);
}

bool ConfigFile::put(const String& name, SettingsValue value) {
    const Location at = locate(name);
    if (m_batch) {
        // The name is resolved now, so the batch holds complete destinations, in the order of the
        // calls.
        m_batch->push_back({at.keyPath, at.valueName, std::move(value)});
        return true;
    }
    return store().writeValue(m_root, at.keyPath, at.valueName, value);
}

void ConfigFile::beginBatch() {
    // A second call keeps what has been gathered so far. Calls are not counted, so the first
    // commitBatch ends the batch.
    if (!m_batch)
        m_batch = std::make_unique<std::vector<Platform::SettingsWrite>>();
}

bool ConfigFile::commitBatch() {
    if (!m_batch)
        return true;
    // Moving the list out leaves m_batch null, so the batch is over whatever the store answers;
    // after a refused write the gathered values are gone and the caller must set them again.
    const std::unique_ptr<std::vector<Platform::SettingsWrite>> writes = std::move(m_batch);
    return writes->empty() || store().writeValues(m_root, *writes);
}

void ConfigFile::flush() {}

} // namespace Util
