#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <map>
#include <vector>

namespace UI {

// The named look values of one canvas: colours, alphas, flags and small
// integers that widgets ask for by name ("BackgroundColor",
// "ButtonPressedAlpha"), so that a product's whole look is changed in one
// place and can be edited while it runs. The canvas starts with an empty
// palette; a product palette fills itself with its defaults
// (InstallDefaults, called from its own constructor).
//
// The four kinds are separate: one name may be a colour and an int with
// unrelated values. Names are exact and case-sensitive, listed in byte
// order. Colours are 0xAARRGGBB, not premultiplied. Colours and alphas stay
// once set; flags and ints are removed by setting an empty optional.
//
// User-interface thread only; the palette takes no lock.
class Palette {
public:
    Palette();
    // An independent copy of the four maps, a plain Palette whatever the
    // source is (the palette editor keeps one as its reference).
    Palette(const Palette& other);
    Palette& operator=(const Palette&) = delete;
    virtual ~Palette();

    // Puts the class's named defaults in; nothing in the base.
    virtual void InstallDefaults();

    static constexpr std::uint32_t MakePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                             std::uint8_t alpha) {
        return (std::uint32_t(alpha) << 24) | (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
    }

    checked_value<std::uint32_t> GetColor(const String& name) const;
    checked_value<std::uint8_t> GetAlpha(const String& name) const;
    checked_value<bool> GetBool(const String& name) const;
    checked_value<std::int32_t> GetInt(const String& name) const;

    // Append the names of one kind, in ascending byte order, after what the
    // vector already holds.
    void GetColorNames(std::vector<String>& names) const;
    void GetAlphaNames(std::vector<String>& names) const;
    void GetBoolNames(std::vector<String>& names) const;
    void GetIntNames(std::vector<String>& names) const;

    // Insert or overwrite.
    void SetColor(const String& name, std::uint32_t color);
    void SetAlpha(const String& name, std::uint8_t alpha);
    // Insert or overwrite; an empty optional removes the entry.
    void SetBool(const String& name, checked_value<bool> value);
    void SetInt(const String& name, checked_value<std::int32_t> value);

private:
    std::map<String, std::uint32_t> m_colors;
    std::map<String, std::uint8_t> m_alphas;
    std::map<String, bool> m_bools;
    std::map<String, std::int32_t> m_ints;
};

} // namespace UI
