#pragma once

#include "WavFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace TestEditor {

// The stereo signal the test editor streams, continuing from call to call:
// a sine tone in both channels, a WAV file played in a loop, or the numbered
// ramp. The ramp makes every frame tell its own index n (taken modulo 2^22):
// left = (n mod 2^22) / 2^22 in [0, 1), right = left - 1, so a mono mix
// (left + right) / 2 is left - 0.5. All three values are exact in float, so a
// test can find any lost, repeated or reordered block.
//
// Threads: one user at a time.
class TestSignal {
public:
    static constexpr double kDefaultToneHz = 440.0;
    static constexpr double kDefaultToneDbfs = -12.0;
    static constexpr std::uint64_t kRampPeriod = std::uint64_t{1} << 22;

    static TestSignal tone(double hz, double dbfs = kDefaultToneDbfs);
    static TestSignal ramp();
    static TestSignal wav(WavFile file);

    // The next frames, for a client running at sampleRate (the tone's phase
    // step depends on it).
    void fill(float* left, float* right, std::size_t frames, double sampleRate);

    // The rate a client must run at to be served: a WAV file is not resampled.
    std::optional<std::uint32_t> requiredRate() const;

    static float rampLeft(std::uint64_t frameIndex);
    static float rampRight(std::uint64_t frameIndex);

private:
    enum class Kind { Tone, Ramp, Wav };
    explicit TestSignal(Kind kind)
        : m_kind(kind) {}

    Kind m_kind;
    double m_hz = 0.0;
    double m_amplitude = 0.0;
    double m_phase = 0.0;
    std::uint64_t m_position = 0;
    WavFile m_wav;
};

} // namespace TestEditor
