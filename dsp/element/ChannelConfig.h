#pragma once

#include "kvbase/util/String.h"

#include <cstdint>

// Channel-layout codes as the host-format wrapper passes them at instance
// creation and with every layout change. Codes 13 to 34 are the discrete
// layouts of N independent channels in and N out, N = code - 10. A code the
// table does not know has no channels and the name "?". Pure functions, any
// thread.
namespace DSP {

bool isDiscreteChannelConfig(std::uint32_t code) noexcept;
std::uint32_t channelCount(std::uint32_t code) noexcept;
String channelConfigName(std::uint32_t code);

} // namespace DSP
