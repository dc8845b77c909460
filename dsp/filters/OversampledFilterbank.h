#pragma once

#include "dsp/primitives/AlignedFloatArray.h"
#include "dsp/primitives/DataTailCirc.h"
#include "platform/AlignedMemory.h"

#include <memory>

namespace Platform {
class RealFFT;
}

namespace DSP {

// A weighted overlap-add short-time Fourier transform for multi-channel float
// audio. Analyze turns each block of input into one windowed, zero-padded
// real spectrum frame per hop R (N + 2 floats per frame: bins 0 .. N/2 as
// interleaved real and imaginary parts, frames N + 2 floats apart); Synthesize
// turns frames back into audio by inverse FFT, synthesis window and
// overlap-add. The window pair is normalised so that Analyze followed directly
// by Synthesize gives the input back delayed by the window length M minus R,
// for window pairs whose product adds up to a constant at that hop (Hann,
// Blackman and Kaiser-Bessel-derived windows at R = N / 8 do).
//
// Threads: Init, Design and DesignForResolution allocate (the FFT is planned
// there) and belong to the thread that sets processing up; Analyze,
// Synthesize and Reset run on the processing thread without allocation or
// locks. The owner serialises them.
class OversampledFilterbank {
public:
    OversampledFilterbank();
    virtual ~OversampledFilterbank();
    OversampledFilterbank(const OversampledFilterbank&) = delete;
    OversampledFilterbank& operator=(const OversampledFilterbank&) = delete;

    virtual void Init(int channels, int sampleRate, int unused);
    virtual void Reset();

    // FFT size N (a power of two from 2 to 2^27), hop R (1 .. M) and window
    // length M (up to N; -1 for N). Window parameter x: >= 0 Kaiser-Bessel-
    // derived with alpha x, -1 Hann, -2 Blackman, any other negative value a
    // sinc-shaped Hann analysis window with a Kaiser synthesis window. Returns
    // the latency M - R, or -1 (design unchanged) for a size it cannot make.
    int Design(int N, int R, float x, int M = -1);
    // N = the smallest power of two from 8 up that is at least
    // sampleRate * t * 0.7, R = N / hopDivisor.
    int DesignForResolution(float t, int hopDivisor, float x, int M = -1);

    // count / R frames per channel into spectra[channel] + specOffset; count
    // should be a whole multiple of R.
    void Analyze(const float* const* in, int count, float* const* spectra, int inOffset,
                 int specOffset) noexcept;
    // count samples per channel from count / R frames.
    void Synthesize(float* const* out, int count, const float* const* spectra, int outOffset,
                    int specOffset) noexcept;

    int channels() const noexcept { return m_channels; }
    int sampleRate() const noexcept { return m_sampleRate; }
    int latency() const noexcept { return m_latency; }
    int fftSize() const noexcept { return m_fftSize; }
    int windowLength() const noexcept { return m_windowLength; }
    int hop() const noexcept { return m_hop; }
    const float* analysisWindow() const noexcept { return m_analysisWindow.data(); }
    const float* synthesisWindow() const noexcept { return m_synthesisWindow.data(); }

private:
    void ConfigureTails();

    int m_channels = 0;
    int m_sampleRate = 0;
    int m_latency = 0;
    int m_fftSize = 0;
    int m_windowLength = 0;
    int m_hop = 0;
    int m_overlap = 0;
    std::unique_ptr<Platform::RealFFT> m_fft;
    Platform::AlignedBytes m_fftWork;
    AlignedFloatArray m_work;
    AlignedFloatArray m_analysisWindow;
    AlignedFloatArray m_synthesisWindow;
    DataTailCirc m_inputHistory;
    DataTailCirc m_outputOverlap;
};

} // namespace DSP
