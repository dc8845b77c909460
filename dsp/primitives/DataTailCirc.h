#pragma once

#include "dsp/primitives/DataTail.h"

namespace DSP {

// A DataTail that the filter bank uses as a plain per-channel store, moving
// its samples with its own positions. Same behaviour and threading as
// DataTail; a distinct type so those buffers are not mistaken for tails with
// history.
class DataTailCirc : public DataTail {
public:
    using DataTail::DataTail;
};

} // namespace DSP
