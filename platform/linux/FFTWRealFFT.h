#pragma once

#include "platform/RealFFT.h"

#include <memory>

namespace Platform {

class FFTWLibrary;

// A real FFT on the FFTW entry points of the table, which must outlive it
// (the process's own table does). Null when the table is null (FFTW is not
// there), the order lies outside RealFFT's range or a plan cannot be made.
// RealFFT::create is this with FFTWLibrary::get().
//
// Threads: as RealFFT::create.
std::unique_ptr<RealFFT> makeFFTWRealFFT(const FFTWLibrary* library, unsigned order);

} // namespace Platform
