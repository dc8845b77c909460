#pragma once

#include <utility>
#include <vector>

namespace DSP {

// One question to DSP::RegionScanner: which frequency intervals lie inside
// the region at this time. The scan appends (low, high) pairs in ascending
// order to intervals, so a slice is handed in with an empty list.
struct RegionSlice {
    double time = 0.0;
    std::vector<std::pair<double, double>> intervals;
};

} // namespace DSP
