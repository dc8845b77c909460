#include "platform/linux/FFTWRealFFT.h"

#include "platform/linux/FFTWLibrary.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace Platform {
namespace {

// The FFTW planner keeps global state: making and destroying plans must never
// run on two threads at once. Executing a plan on new arrays is thread-safe.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

bool overlaps(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) noexcept {
    const auto aBegin = reinterpret_cast<std::uintptr_t>(a);
    const auto bBegin = reinterpret_cast<std::uintptr_t>(b);
    return aBegin < bBegin + bBytes && bBegin < aBegin + aBytes;
}

// A forward and an inverse plan of one length.
struct PlanPair {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    bool made() const noexcept { return forward && inverse; }
    void destroy(const FFTWLibrary& fftw) noexcept {
        if (forward)
            fftw.destroyPlan(forward);
        if (inverse)
            fftw.destroyPlan(inverse);
        forward = inverse = nullptr;
    }
};

class FFTWRealFFT final : public RealFFT {
public:
    FFTWRealFFT(const FFTWLibrary& fftw, unsigned order, PlanPair aligned, PlanPair unaligned)
        : RealFFT(order)
        , m_fftw(fftw)
        , m_aligned(aligned)
        , m_unaligned(unaligned) {}

    ~FFTWRealFFT() override {
        std::lock_guard<std::mutex> guard(plannerMutex());
        m_aligned.destroy(m_fftw);
        m_unaligned.destroy(m_fftw);
    }

    std::size_t workBufferBytes() const noexcept override { return spectrumFloats() * sizeof(float); }

    void forward(const float* input, float* spectrum, void* work) const noexcept override {
        // The plans were made out of place; running one in place on new arrays
        // is undefined, so an overlapping call goes through the work buffer.
        const float* source = input;
        if (overlaps(input, size() * sizeof(float), spectrum, spectrumFloats() * sizeof(float))) {
            std::memcpy(work, input, size() * sizeof(float));
            source = static_cast<const float*>(work);
        }
        const PlanPair& plans = simdAligned(source) && simdAligned(spectrum) ? m_aligned : m_unaligned;
        // An out-of-place real-to-complex transform leaves its input alone.
        m_fftw.executeRealToComplex(plans.forward, const_cast<float*>(source),
                              reinterpret_cast<fftwf_complex*>(spectrum));
    }

    void inverse(const float* spectrum, float* output, void* work) const noexcept override {
        // A complex-to-real transform overwrites its input; the caller's
        // spectrum must survive, so the transform runs on a copy.
        std::memcpy(work, spectrum, spectrumFloats() * sizeof(float));
        inverseUnscaled(static_cast<float*>(work), output);
        const float scale = 1.0f / static_cast<float>(size());
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i)
            output[i] *= scale;
    }

    void inverseUnscaled(float* spectrum, float* output) const noexcept override {
        const PlanPair& plans = simdAligned(spectrum) && simdAligned(output) ? m_aligned : m_unaligned;
        m_fftw.executeComplexToReal(plans.inverse, reinterpret_cast<fftwf_complex*>(spectrum), output);
    }

private:
    std::size_t spectrumFloats() const noexcept { return size() + 2; }

    // True when FFTW's vector code may run on the array: the plans made on
    // aligned arrays may only be given arrays of the same alignment.
    bool simdAligned(const void* array) const noexcept {
        return m_fftw.alignmentOf(static_cast<float*>(const_cast<void*>(array))) == 0;
    }

    const FFTWLibrary& m_fftw;
    PlanPair m_aligned;
    PlanPair m_unaligned;
};

// Plans for n points on arrays of FFTW's own alignment (vector code) or, with
// FFTW_UNALIGNED, for any arrays. FFTW_ESTIMATE never touches the arrays.
PlanPair makePlans(const FFTWLibrary& fftw, int n, float* real, fftwf_complex* complex,
                   unsigned flags) noexcept {
    PlanPair plans;
    plans.forward = fftw.planRealToComplex(n, real, complex, FFTW_ESTIMATE | flags);
    plans.inverse = fftw.planComplexToReal(n, complex, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT | flags);
    if (!plans.made())
        plans.destroy(fftw);
    return plans;
}

} // namespace

std::unique_ptr<RealFFT> makeFFTWRealFFT(const FFTWLibrary* library, unsigned order) {
    if (!library || order < RealFFT::kMinOrder || order > RealFFT::kMaxOrder)
        return nullptr;
    const FFTWLibrary& fftw = *library;
    const int n = 1 << order;

    std::lock_guard<std::mutex> guard(plannerMutex());
    // FFTW's allocator gives its own alignment, which the aligned plans then
    // require of every array they are run on.
    float* real = fftw.allocReal(static_cast<std::size_t>(n));
    fftwf_complex* complex = fftw.allocComplex(static_cast<std::size_t>(n / 2 + 1));
    PlanPair aligned;
    PlanPair unaligned;
    if (real && complex) {
        aligned = makePlans(fftw, n, real, complex, 0);
        unaligned = makePlans(fftw, n, real, complex, FFTW_UNALIGNED);
    }
    fftw.freeArray(real);
    fftw.freeArray(complex);

    if (aligned.made() && unaligned.made()) {
        auto* fft = new (std::nothrow) FFTWRealFFT(fftw, order, aligned, unaligned);
        if (fft)
            return std::unique_ptr<RealFFT>(fft);
    }
    aligned.destroy(fftw);
    unaligned.destroy(fftw);
    return nullptr;
}

std::unique_ptr<RealFFT> RealFFT::create(unsigned order) {
    // The order is checked before FFTW is asked for: a call that cannot
    // succeed loads nothing.
    if (order < kMinOrder || order > kMaxOrder)
        return nullptr;
    return makeFFTWRealFFT(FFTWLibrary::get(), order);
}

} // namespace Platform
