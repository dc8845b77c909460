#pragma once

#include <cstddef>
#include <cstdint>

namespace TestHost {

// One entry of the array selector 13 fills: the wrapper's view of an element
// parameter's description (4396 bytes, LP64, little-endian). Written from
// the wrapper's side rather than taken from the plug-in's headers; both pin
// the same offsets, so neither can drift alone.
struct ElementParameterRecord {
    enum Type : std::int32_t { Float = 0, Bool = 1, Enum = 2 };

    std::uint8_t wrapperArea[256]; // never written by the plug-in
    char name[1024];               // "<element key> <parameter name>"
    char units[1024];
    char enumValueNames[2048]; // joined by '\t'
    std::int32_t type;
    std::int32_t leadingWord;
    std::int32_t isHostParameter;
    std::int32_t word110C;
    std::int32_t word1110;
    std::int32_t hostIndex; // only when isHostParameter
    float minimum;
    float maximum;
    float defaultValue;
    std::int32_t flag;
    std::int32_t unitCode;
};
static_assert(offsetof(ElementParameterRecord, name) == 0x100);
static_assert(offsetof(ElementParameterRecord, units) == 0x500);
static_assert(offsetof(ElementParameterRecord, enumValueNames) == 0x900);
static_assert(offsetof(ElementParameterRecord, type) == 0x1100);
static_assert(offsetof(ElementParameterRecord, leadingWord) == 0x1104);
static_assert(offsetof(ElementParameterRecord, isHostParameter) == 0x1108);
static_assert(offsetof(ElementParameterRecord, word110C) == 0x110C);
static_assert(offsetof(ElementParameterRecord, word1110) == 0x1110);
static_assert(offsetof(ElementParameterRecord, hostIndex) == 0x1114);
static_assert(offsetof(ElementParameterRecord, minimum) == 0x1118);
static_assert(offsetof(ElementParameterRecord, maximum) == 0x111C);
static_assert(offsetof(ElementParameterRecord, defaultValue) == 0x1120);
static_assert(offsetof(ElementParameterRecord, flag) == 0x1124);
static_assert(offsetof(ElementParameterRecord, unitCode) == 0x1128);
static_assert(sizeof(ElementParameterRecord) == 4396);

} // namespace TestHost
