#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <vector>

namespace UI {

// Named colours, alphas, switches and numbers that windows draw with; the
// canvas owns one and forwards to it. Getters answer nothing for an unknown
// name; the listers append the names of one kind; the alpha and int setters
// remove the entry when given nothing.
//
// User-interface thread only.
class Palette {
public:
    Palette() = default;
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;
    virtual ~Palette();

    virtual checked_value<bool> getBool(const String& name) const = 0;
    virtual checked_value<std::uint8_t> getAlpha(const String& name) const = 0;
    virtual checked_value<std::uint32_t> getColor(const String& name) const = 0;
    virtual checked_value<int> getInt(const String& name) const = 0;

    virtual void boolNames(std::vector<String>& names) const = 0;
    virtual void alphaNames(std::vector<String>& names) const = 0;
    virtual void colorNames(std::vector<String>& names) const = 0;
    virtual void intNames(std::vector<String>& names) const = 0;

    virtual void setBool(const String& name, bool value) = 0;
    virtual void setAlpha(const String& name, checked_value<std::uint8_t> alpha) = 0;
    virtual void setColor(const String& name, std::uint32_t color) = 0;
    virtual void setInt(const String& name, checked_value<int> value) = 0;
};

} // namespace UI
