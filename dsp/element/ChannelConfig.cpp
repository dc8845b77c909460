/*
 * Maps layout codes to channel counts and names. Two tables cover the codes below and above the
 * discrete range, while discrete codes are computed; channelCount and channelConfigName therefore
 * test for a discrete code first and turn to findLayout for the others.
 */
#include "dsp/element/ChannelConfig.h"

#include <array>

namespace DSP {
namespace {

// Subtracting the offset gives 3 channels for code 13 and 24 for code 34.
constexpr std::uint32_t kFirstDiscrete = 13;
constexpr std::uint32_t kLastDiscrete = 34;
constexpr std::uint32_t kDiscreteOffset = 10;

struct NamedLayout {
    const char* name;
    std::uint32_t channels;
};

// Codes 0 to 12; the discrete codes follow them.
constexpr std::array<NamedLayout, 13> kLowLayouts{{
    {"Mono", 1},
    {"Stereo", 2},
    {"Mid-Side", 2},
    {"LRC", 3},
    {"LRS", 3},
    {"LCRS", 4},
    {"Quad", 4},
    {"5.0", 5},
    {"5.1", 6},
    {"7.0", 7},
    {"7.0 SDDS", 7},
    {"7.1", 8},
    {"7.1 SDDS", 8},
}};

// Codes 35 to 40, added after the discrete range.
constexpr std::uint32_t kFirstHigh = 35;
// Position is the code, so entries must keep their order; names do not identify a layout, as "5.1"
// is both code 8 and code 37.
constexpr std::array<NamedLayout, 6> kHighLayouts{{
    {"?", 0},
    {"LCR", 3},
    {"5.1", 6},
    {"5.1 DTS", 6},
    {"5.1 FILM", 6},
    {"7.1 DTS", 8},
}};

const NamedLayout* findLayout(std::uint32_t code) noexcept {
    if (code < kLowLayouts.size())
        return &kLowLayouts[code];
    // The lower bound is checked first because the unsigned subtraction would wrap for smaller
    // codes.
    if (code >= kFirstHigh && code - kFirstHigh < kHighLayouts.size())
        return &kHighLayouts[code - kFirstHigh];
    return nullptr;
}

} // namespace

bool isDiscreteChannelConfig(std::uint32_t code) noexcept {
    return code >= kFirstDiscrete && code <= kLastDiscrete;
}

std::uint32_t channelCount(std::uint32_t code) noexcept {
    if (isDiscreteChannelConfig(code))
        return code - kDiscreteOffset;
    const NamedLayout* layout = findLayout(code);
    return layout ? layout->channels : 0;
}

String channelConfigName(std::uint32_t code) {
    if (isDiscreteChannelConfig(code)) {
        const std::uint32_t channels = code - kDiscreteOffset;
        return String("%1->%1").arg(channels).arg(channels);
    }
    const NamedLayout* layout = findLayout(code);
    return String(layout ? layout->name : "?");
}

} // namespace DSP
