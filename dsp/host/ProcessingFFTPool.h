#pragma once

#include "platform/RealFFT.h"

namespace DSP {

// Real single-precision FFTs by order, and one shared work buffer, handed out
// by the element host.
//
// Threads: PrepareFFTOrder on whatever thread sets an element up; GetFFTSpec
// and GetFFTBuffer on the processing thread, for orders prepared before.
// Implementations lock internally; callers take no lock around them.
class ProcessingFFTPool {
public:
    virtual ~ProcessingFFTPool() = default;

    // size is informative (2^order); implementations may ignore it.
    virtual void PrepareFFTOrder(unsigned order, unsigned size) = 0;
    // Null when the pool cannot provide that order.
    virtual const Platform::RealFFT* GetFFTSpec(unsigned order) = 0;
    // At least the work-buffer size of every order prepared.
    virtual void* GetFFTBuffer() = 0;
};

} // namespace DSP
