#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <string>

namespace Platform {

// The FFTW (single precision) entry points the real FFT calls, taken from
// the system's library when the first transform is made rather than linked:
// hosts load every plug-in library to scan it, and most of those loads never
// run a transform.
//
// Once loaded, a library stays for the life of the process: FFTW's planner
// keeps global state, and the transforms made with it may live until the
// process ends.
//
// Threads: any thread may ask for it; the first request loads, the others
// wait for it. The table is immutable once made; which of its functions may
// run at once is FFTW's rule (plans are made and destroyed under one lock,
// executed on any thread).
class FFTWLibrary {
public:
    // The process's table, loaded at the first call. Null when the library
    // or one of its entry points is missing; asked again later, the answer
    // stays the same.
    static const FFTWLibrary* get();

    // A table of the library of that name (a soname or a path); null when it
    // cannot be loaded or lacks an entry point. A library that gave a table
    // is never unloaded, whatever becomes of the table.
    static std::unique_ptr<const FFTWLibrary> load(const std::string& library);

    fftwf_plan (*planRealToComplex)(int, float*, fftwf_complex*, unsigned) = nullptr;
    fftwf_plan (*planComplexToReal)(int, fftwf_complex*, float*, unsigned) = nullptr;
    void (*destroyPlan)(fftwf_plan) = nullptr;
    void (*executeRealToComplex)(const fftwf_plan, float*, fftwf_complex*) = nullptr;
    void (*executeComplexToReal)(const fftwf_plan, fftwf_complex*, float*) = nullptr;
    int (*alignmentOf)(float*) = nullptr;
    float* (*allocReal)(std::size_t) = nullptr;
    fftwf_complex* (*allocComplex)(std::size_t) = nullptr;
    void (*freeArray)(void*) = nullptr;

private:
    FFTWLibrary() = default;
    bool resolve(void* library);
};

} // namespace Platform
