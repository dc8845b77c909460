#include "platform/RealFFT.h"

#include <fftw3.h>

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

class FFTWRealFFT final : public RealFFT {
public:
    FFTWRealFFT(unsigned order, fftwf_plan forwardPlan, fftwf_plan inversePlan)
        : RealFFT(order)
        , m_forward(forwardPlan)
        , m_inverse(inversePlan) {}

    ~FFTWRealFFT() override {
        std::lock_guard<std::mutex> guard(plannerMutex());
        fftwf_destroy_plan(m_forward);
        fftwf_destroy_plan(m_inverse);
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
        // An out-of-place real-to-complex transform leaves its input alone.
        fftwf_execute_dft_r2c(m_forward, const_cast<float*>(source),
                              reinterpret_cast<fftwf_complex*>(spectrum));
    }

    void inverse(const float* spectrum, float* output, void* work) const noexcept override {
        // A complex-to-real transform overwrites its input; the caller's
        // spectrum must survive, so the transform runs on a copy.
        std::memcpy(work, spectrum, spectrumFloats() * sizeof(float));
        fftwf_execute_dft_c2r(m_inverse, static_cast<fftwf_complex*>(work), output);
        const float scale = 1.0f / static_cast<float>(size());
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i)
            output[i] *= scale;
    }

private:
    std::size_t spectrumFloats() const noexcept { return size() + 2; }

    fftwf_plan m_forward;
    fftwf_plan m_inverse;
};

} // namespace

std::unique_ptr<RealFFT> RealFFT::create(unsigned order) {
    if (order < kMinOrder || order > kMaxOrder)
        return nullptr;
    const int n = 1 << order;

    std::lock_guard<std::mutex> guard(plannerMutex());
    // The planner needs arrays of the right size even though FFTW_ESTIMATE
    // never touches them; FFTW_UNALIGNED lets the plans run on any arrays later.
    float* real = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* complex = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
    if (real && complex) {
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        forwardPlan = fftwf_plan_dft_r2c_1d(n, real, complex, flags);
        inversePlan = fftwf_plan_dft_c2r_1d(n, complex, real, flags | FFTW_DESTROY_INPUT);
    }
    fftwf_free(real);
    fftwf_free(complex);

    if (forwardPlan && inversePlan) {
        auto* fft = new (std::nothrow) FFTWRealFFT(order, forwardPlan, inversePlan);
        if (fft)
            return std::unique_ptr<RealFFT>(fft);
    }
    if (forwardPlan)
        fftwf_destroy_plan(forwardPlan);
    if (inversePlan)
        fftwf_destroy_plan(inversePlan);
    return nullptr;
}

} // namespace Platform
