#include "Canvas/UI/Palette.h"

namespace UI {

namespace {

template <typename T>
checked_value<T> lookUp(const std::map<String, T>& map, const String& name) {
    const auto it = map.find(name);
    return it == map.end() ? checked_value<T>() : checked_value<T>(it->second);
}

template <typename T>
void appendNames(const std::map<String, T>& map, std::vector<String>& names) {
    names.reserve(names.size() + map.size());
    for (const auto& entry : map)
        names.push_back(entry.first);
}

template <typename T>
void storeOrRemove(std::map<String, T>& map, const String& name, const checked_value<T>& value) {
    if (value.valid)
        map.insert_or_assign(name, value.value);
    else
        map.erase(name);
}

} // namespace

Palette::Palette() = default;

Palette::Palette(const Palette& other)
    : m_colors(other.m_colors)
    , m_alphas(other.m_alphas)
    , m_bools(other.m_bools)
    , m_ints(other.m_ints) {}

Palette::~Palette() = default;

void Palette::InstallDefaults() {}

checked_value<std::uint32_t> Palette::GetColor(const String& name) const {
    return lookUp(m_colors, name);
}

checked_value<std::uint8_t> Palette::GetAlpha(const String& name) const {
    return lookUp(m_alphas, name);
}

checked_value<bool> Palette::GetBool(const String& name) const {
    return lookUp(m_bools, name);
}

checked_value<std::int32_t> Palette::GetInt(const String& name) const {
    return lookUp(m_ints, name);
}

void Palette::GetColorNames(std::vector<String>& names) const {
    appendNames(m_colors, names);
}

void Palette::GetAlphaNames(std::vector<String>& names) const {
    appendNames(m_alphas, names);
}

void Palette::GetBoolNames(std::vector<String>& names) const {
    appendNames(m_bools, names);
}

void Palette::GetIntNames(std::vector<String>& names) const {
    appendNames(m_ints, names);
}

void Palette::SetColor(const String& name, std::uint32_t color) {
    m_colors.insert_or_assign(name, color);
}

void Palette::SetAlpha(const String& name, std::uint8_t alpha) {
    m_alphas.insert_or_assign(name, alpha);
}

void Palette::SetBool(const String& name, checked_value<bool> value) {
    storeOrRemove(m_bools, name, value);
}

void Palette::SetInt(const String& name, checked_value<std::int32_t> value) {
    storeOrRemove(m_ints, name, value);
}

} // namespace UI
