/*
 * Generates stereo audio block by block and keeps its place between calls. A factory picks the
 * source, then fill advances either the tone's phase or the frame position that ramp and WAV use,
 * so the result does not depend on how the frames are split into calls.
 */
#include "TestSignal.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace TestEditor {

TestSignal TestSignal::tone(double hz, double dbfs) {
    TestSignal signal(Kind::Tone);
    signal.m_hz = hz;
    // Decibels to linear amplitude: -20 dBFS gives 0.1, the default -12 about 0.251.
    signal.m_amplitude = std::pow(10.0, dbfs / 20.0);
    return signal;
}

TestSignal TestSignal::ramp() {
    return TestSignal(Kind::Ramp);
}

TestSignal TestSignal::wav(WavFile file) {
    TestSignal signal(Kind::Wav);
    signal.m_wav = std::move(file);
    return signal;
}

float TestSignal::rampLeft(std::uint64_t frameIndex) {
    // Frame 2097152 gives 0.5, and frame 4194304 starts again at 0.
    return static_cast<float>(static_cast<double>(frameIndex % kRampPeriod) /
                              static_cast<double>(kRampPeriod));
}

float TestSignal::rampRight(std::uint64_t frameIndex) {
    return rampLeft(frameIndex) - 1.0f;
}

void TestSignal::fill(float* left, float* right, std::size_t frames, double sampleRate) {
    switch (m_kind) {
    case Kind::Tone: {
        const double step = 2.0 * std::numbers::pi * m_hz / sampleRate;
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = right[i] = static_cast<float>(m_amplitude * std::sin(m_phase));
            // Wrapping at one turn keeps the phase small, so a long run loses no precision.
            m_phase = std::fmod(m_phase + step, 2.0 * std::numbers::pi);
        }
        break;
    }
    case Kind::Ramp:
        for (std::size_t i = 0; i < frames; ++i, ++m_position) {
            left[i] = rampLeft(m_position);
            right[i] = rampRight(m_position);
        }
        break;
    case Kind::Wav: {
        const std::size_t length = m_wav.left.size();
        for (std::size_t i = 0; i < frames; ++i) {
            // The modulo needs at least one frame; WavFile::parse refuses a file without any.
            const std::size_t at = static_cast<std::size_t>(m_position++ % length);
            left[i] = m_wav.left[at];
            right[i] = m_wav.right[at];
        }
        break;
    }
    }
}

std::optional<std::uint32_t> TestSignal::requiredRate() const {
    if (m_kind == Kind::Wav)
        return m_wav.sampleRate;
    return std::nullopt;
}

} // namespace TestEditor
