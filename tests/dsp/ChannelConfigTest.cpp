/*
 * Pins the mapping from numeric channel layout codes to a display name, a channel count and a
 * discrete flag. A table covers the named codes and some unknown ones, while the run of discrete
 * codes is checked by formula.
 */
#include "dsp/element/ChannelConfig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One expected mapping. Unknown codes are listed as "?" with 0 channels.
struct Layout {
    std::uint32_t code;
    const char* name;
    std::uint32_t channels;
};

// The layouts a wrapper can name, as the user sees them.
constexpr Layout kNamedLayouts[] = {
    {0, "Mono", 1},      {1, "Stereo", 2},   {2, "Mid-Side", 2},   {3, "LRC", 3},        {4, "LRS", 3},
    {5, "LCRS", 4},      {6, "Quad", 4},     {7, "5.0", 5},        {8, "5.1", 6},        {9, "7.0", 7},
    {10, "7.0 SDDS", 7}, {11, "7.1", 8},     {12, "7.1 SDDS", 8},  {35, "?", 0},         {36, "LCR", 3},
    {37, "5.1", 6},      {38, "5.1 DTS", 6}, {39, "5.1 FILM", 6},  {40, "7.1 DTS", 8},   {41, "?", 0},
    {42, "?", 0},        {1000, "?", 0},     {0x7FFFFFFF, "?", 0}, {0xFFFFFFFF, "?", 0},
};

// The table leaves out 13 to 34, the discrete codes, but includes 12 and 35 on either side, so a
// range that is off by one fails here.
TEST(ChannelConfig, NamedLayouts) {
    for (const Layout& layout : kNamedLayouts) {
        SCOPED_TRACE(layout.code);
        EXPECT_EQ(DSP::channelConfigName(layout.code).toStdString(), layout.name);
        EXPECT_EQ(DSP::channelCount(layout.code), layout.channels);
        EXPECT_FALSE(DSP::isDiscreteChannelConfig(layout.code));
    }
}

TEST(ChannelConfig, DiscreteLayoutsRepeatTheirChannelCountInTheName) {
    for (std::uint32_t code = 13; code <= 34; ++code) {
        SCOPED_TRACE(code);
        // The count is the code less 10: code 13 has 3 channels and is named "3->3".
        const std::uint32_t n = code - 10;
        EXPECT_TRUE(DSP::isDiscreteChannelConfig(code));
        EXPECT_EQ(DSP::channelCount(code), n);
        EXPECT_EQ(DSP::channelConfigName(code).toStdString(), std::to_string(n) + "->" + std::to_string(n));
    }
    // Literal names at both ends check the result independently of the formula above.
    EXPECT_EQ(DSP::channelConfigName(13).toStdString(), "3->3");
    EXPECT_EQ(DSP::channelConfigName(34).toStdString(), "24->24");
}

} // namespace
