#pragma once

#include "kvbase/util/String.h"

#include <cstdint>

// The text of a wrapper format id: 0 "SA", 1 "DX", 2 "VST", 3 "DPM-RT",
// 4 "DPM-AS", 5 "TDM", 6 "AAX-RT", 7 "AAX-AS", 8 "AAX-TI", 9 "AU", 10 "MAS",
// 11 "VST3"; "?" for every other id, the ReWire device's 12 included.
String formatName(std::int32_t format);
