#pragma once

#include <cstddef>
#include <memory>

namespace Platform {

// A real single-precision FFT of one length N = 2^order.
//
// The spectrum is packed as N/2 + 1 complex bins, interleaved (re, im), that
// is N + 2 floats; the imaginary parts of bin 0 and bin N/2 are 0. The forward
// transform is not scaled; the inverse is scaled by 1/N, so forward followed
// by inverse gives the input back.
//
// Arrays that all start on a 64-byte boundary (Platform::kMemoryAlignment)
// run the machine's vector code; any others still work, more slowly.
//
// Threads: create() may be called from any thread (planning is serialised
// process-wide) but is no audio-thread call. An object is immutable once made:
// forward(), inverse() and inverseUnscaled() may run on any number of threads
// at once, each with its own buffers; they take no lock and do not allocate.
class RealFFT {
public:
    static constexpr unsigned kMinOrder = 1;
    static constexpr unsigned kMaxOrder = 27;

    // Null when the order lies outside kMinOrder..kMaxOrder or the transform
    // cannot be made (out of memory, or the system's FFT library is missing:
    // it is loaded at the first transform made, not with the program).
    static std::unique_ptr<RealFFT> create(unsigned order);

    virtual ~RealFFT() = default;
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    unsigned order() const noexcept { return m_order; }
    std::size_t size() const noexcept { return std::size_t{1} << m_order; }

    // Bytes of scratch that forward() and inverse() need in their work
    // argument (suitably aligned for float).
    virtual std::size_t workBufferBytes() const noexcept = 0;

    // N real samples to N + 2 floats of spectrum. input and spectrum may be
    // the same array (or overlap); work must not overlap either of them.
    virtual void forward(const float* input, float* spectrum, void* work) const noexcept = 0;

    // N + 2 floats of spectrum to N real samples scaled by 1/N. The spectrum is
    // left as it was; spectrum and output may overlap; work must not overlap
    // either of them.
    virtual void inverse(const float* spectrum, float* output, void* work) const noexcept = 0;

    // The inverse without its copy and its scaling, for a caller that folded
    // 1/N into what it multiplied: N + 2 floats of spectrum to N real samples
    // N times those of inverse(). The spectrum is used up (overwritten); it
    // must not overlap output.
    virtual void inverseUnscaled(float* spectrum, float* output) const noexcept = 0;

protected:
    explicit RealFFT(unsigned order)
        : m_order(order) {}

private:
    unsigned m_order;
};

} // namespace Platform
