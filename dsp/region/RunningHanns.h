#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace DSP {

// A bank of moving averages with a Hann weighting, one per frequency bin of a
// spectral mask. Each smoother keeps the last 2a + 1 values it was fed and
// answers their average weighted by 1 + cos(2 pi (age - a) / (2a + 1)) — the
// newest and oldest values weigh least, the value a steps back most — so its
// answer lags the input by a values. The weighted sum is kept as a plain sum
// plus a rotating complex sum, so feeding a value costs the same whatever the
// length.
//
// The sums are kept in double so that long runs in single precision do not
// drift; Reset recomputes them from the history.
//
// Setup allocates; Feed and Reset do not. One thread at a time.
template <typename T>
class RunningHanns {
public:
    class Smoother {
    public:
        void Setup(unsigned halfLength, T initial) {
            m_length = 2 * halfLength + 1;
            const double n = static_cast<double>(m_length);
            const double pi = std::numbers::pi;
            m_step = std::polar(1.0, 2.0 * pi / n);
            // The weights' phases of the newest and the oldest value:
            // -2 pi a / n and 2 pi a / n, written through pi / n.
            const std::complex<double> halfStep = std::polar(1.0, pi / n);
            m_newestPhase = -halfStep;
            m_oldestPhase = -std::conj(halfStep);
            m_scale = 1.0 / n;
            m_history.assign(m_length, initial);
            m_initial = initial;
            Reset();
        }

        void Reset() noexcept {
            std::fill(m_history.begin(), m_history.end(), m_initial);
            m_oldest = 0;
            Recompute();
        }

        // Pushes value, drops the oldest and answers the weighted average.
        T Feed(T value) noexcept {
            if (m_history.empty()) {
                return value;
            }
            const double in = static_cast<double>(value);
            const double out = static_cast<double>(m_history[m_oldest]);
            m_history[m_oldest] = value;
            m_oldest = m_oldest + 1 == m_length ? 0 : m_oldest + 1;
            m_sum += in - out;
            m_rotated = m_step * (m_rotated - out * m_oldestPhase) + in * m_newestPhase;
            return static_cast<T>((m_sum + m_rotated.real()) * m_scale);
        }

        unsigned length() const noexcept { return m_length; }

    private:
        void Recompute() noexcept {
            m_sum = 0.0;
            m_rotated = 0.0;
            const double n = static_cast<double>(m_length);
            const double a = static_cast<double>(m_length / 2);
            // Age 0 is the newest value, which sits just before m_oldest.
            for (unsigned age = 0; age < m_length; ++age) {
                const unsigned at = (m_oldest + m_length - 1 - age) % m_length;
                const double value = static_cast<double>(m_history[at]);
                m_sum += value;
                m_rotated += value * std::polar(1.0, 2.0 * std::numbers::pi * (age - a) / n);
            }
        }

        std::vector<T> m_history;
        unsigned m_length = 0;
        unsigned m_oldest = 0;
        T m_initial{};
        double m_sum = 0.0;
        std::complex<double> m_rotated;
        std::complex<double> m_step;
        std::complex<double> m_newestPhase;
        std::complex<double> m_oldestPhase;
        double m_scale = 1.0;
    };

    // count smoothers, each of half-length halfLength, reset to initial.
    void Setup(std::size_t count, unsigned halfLength, T initial) {
        m_smoothers.resize(count);
        for (Smoother& smoother : m_smoothers) {
            smoother.Setup(halfLength, initial);
        }
    }

    void Reset() noexcept {
        for (Smoother& smoother : m_smoothers) {
            smoother.Reset();
        }
    }

    std::size_t size() const noexcept { return m_smoothers.size(); }
    Smoother& operator[](std::size_t index) noexcept { return m_smoothers[index]; }

private:
    std::vector<Smoother> m_smoothers;
};

} // namespace DSP
