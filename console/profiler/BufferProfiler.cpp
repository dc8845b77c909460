/*
 * Measures how long each audio buffer takes, logs the results and records the first buffer that
 * exceeds the dropout threshold. A measurement runs from beginBuffer through optional stopTiming
 * calls to endBuffer, which judges and logs it. Readers take the log and the dropout without a
 * lock: related values are packed into one 64-bit atomic word, or written first and then published
 * by a release store that the reader acquires. The log state holds a generation in its high half
 * and the entry count in its low half.
 */
#include "console/profiler/BufferProfiler.h"

#include <bit>
#include <cmath>

namespace DSP {
namespace {

constexpr std::uint64_t lowHalf(std::uint64_t word) noexcept {
    return word & 0xFFFFFFFFu;
}
constexpr std::uint64_t highHalf(std::uint64_t word) noexcept {
    return word >> 32;
}
// halves(3, 5) gives 0x0000000300000005. The low part is masked so that it cannot spill into the
// high one.
constexpr std::uint64_t halves(std::uint64_t high, std::uint64_t low) noexcept {
    return (high << 32) | (low & 0xFFFFFFFFu);
}

bool isUsableRate(float rate) {
    return std::isfinite(rate) && rate > 0.0f;
}

} // namespace

// The log's size follows from whether logging is enabled at construction. m_capacity has to be
// declared before m_log, whose initializer reads it.
BufferProfiler::BufferProfiler(const String& name, checked_value<unsigned int> group,
                               checked_value<float> sampleRate, checked_value<String> parent,
                               BufferProfilerRegistry& registry)
    : m_registry(registry)
    , m_name(name)
    , m_group(group)
    , m_parent(parent)
    , m_capacity(registry.loggingEnabled() ? logCapacity : 0)
    , m_log(m_capacity ? std::make_unique<std::atomic<std::uint64_t>[]>(m_capacity) : nullptr) {
    if (sampleRate.valid)
        setSampleRate(sampleRate.value);
    // Registered last, so the registry never receives a profiler whose rate and log are not yet
    // set up.
    m_registry.add(*this);
}

BufferProfiler::~BufferProfiler() {
    m_registry.remove(*this);
}

void BufferProfiler::setSampleRate(float rate) {
    if (!isUsableRate(rate))
        return;
    const checked_value<float> current = sampleRate();
    if (current.valid && current.value == rate)
        return;
    const float secondsPerFrame = 1.0f / rate;
    // Both values go into one word, so a reader cannot pair a new rate with an old frame duration.
    // The flag is set afterwards, so whoever sees it also sees a rate.
    m_rates.store(halves(std::bit_cast<std::uint32_t>(secondsPerFrame), std::bit_cast<std::uint32_t>(rate)),
                  std::memory_order_relaxed);
    m_hasRate.store(true, std::memory_order_release);
}

checked_value<float> BufferProfiler::sampleRate() const {
    if (!m_hasRate.load(std::memory_order_acquire))
        return {};
    return std::bit_cast<float>(static_cast<std::uint32_t>(lowHalf(m_rates.load(std::memory_order_relaxed))));
}

checked_value<float> BufferProfiler::secondsPerFrame() const {
    if (!m_hasRate.load(std::memory_order_acquire))
        return {};
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(highHalf(m_rates.load(std::memory_order_relaxed))));
}

// A call while a buffer is open is ignored and does not restart its timing.
void BufferProfiler::beginBuffer(unsigned int frames, bool startTiming) noexcept {
    if (!m_active.load(std::memory_order_relaxed) || m_open)
        return;
    m_current = Result{0.0f, 0};
    m_frames = frames;
    m_open = true;
    if (startTiming)
        m_stopwatch.start();
}

void BufferProfiler::stopTiming() noexcept {
    if (!m_open)
        return;
    // A stopped stopwatch answers 0, which adds nothing.
    m_current.elapsed += static_cast<float>(m_stopwatch.stop(&m_counterFrequency, &m_counterPeriod));
}

void BufferProfiler::endBuffer() noexcept {
    if (!m_open)
        return;
    stopTiming();
    m_current.frames = m_frames;

    std::uint64_t state = m_logState.load(std::memory_order_relaxed);
    if (m_clearRequested.exchange(false, std::memory_order_acq_rel)) {
        // A clear only raises the generation and sets the count to 0; old entries stay until they
        // are overwritten.
        state = halves(highHalf(state) + 1, 0);
        m_logState.store(state, std::memory_order_relaxed);
        // A reader that sees an entry written after this clear must also see
        // the new generation, so that it drops its copy and starts again.
        std::atomic_thread_fence(std::memory_order_release);
    }

    // Zero frames would give a limit of 0 that any time reaches. While an alert is raised, later
    // dropouts do not replace the recorded one.
    if (m_hasRate.load(std::memory_order_acquire) && m_frames != 0 &&
        !m_alertRaised.load(std::memory_order_relaxed)) {
        // For 512 frames at 48000 Hz and a threshold of 50, the limit is 512 / 48000 * 50 * 0.01,
        // about 0.00533 seconds.
        const float secondsPerFrame = std::bit_cast<float>(
            static_cast<std::uint32_t>(highHalf(m_rates.load(std::memory_order_relaxed))));
        // Single precision, multiplied in this order, so that a buffer right
        // at the threshold is judged the same on every build.
        const float limit = static_cast<float>(m_frames) * secondsPerFrame *
                            m_dropoutThreshold.load(std::memory_order_relaxed) * 0.01f;
        if (static_cast<double>(m_current.elapsed) >= static_cast<double>(limit)) {
            m_dropoutElapsed.store(static_cast<double>(m_current.elapsed), std::memory_order_relaxed);
            m_dropoutFrames.store(m_frames, std::memory_order_relaxed);
            m_alertRaised.store(true, std::memory_order_release);
        }
    }

    const std::uint64_t size = lowHalf(state);
    // A full log drops the result. Otherwise the entry is stored before the count that covers it,
    // so a reader never counts an unwritten entry.
    if (size < m_capacity) {
        m_log[size].store(pack(m_current), std::memory_order_relaxed);
        m_logState.store(halves(highHalf(state), size + 1), std::memory_order_release);
    }

    m_frames = 0;
    m_open = false;
}

bool BufferProfiler::copyResults(std::vector<Result>& out) const {
    std::vector<Result> copy;
    for (;;) {
        const std::uint64_t before = m_logState.load(std::memory_order_acquire);
        const std::uint64_t size = lowHalf(before);
        if (size > logCapacity)
            return false;
        copy.resize(size);
        for (std::uint64_t i = 0; i < size; ++i)
            copy[i] = unpack(m_log[i].load(std::memory_order_relaxed));
        // Keeps the second read of the state after the entry reads; otherwise a clear during the
        // copy could go unnoticed.
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint64_t after = m_logState.load(std::memory_order_relaxed);
        // Appends within one generation never touch what was copied; only a
        // clear reuses the storage.
        if (highHalf(after) == highHalf(before))
            break;
    }
    out = std::move(copy);
    // A full log also answers false, although out has then been replaced.
    return out.size() != logCapacity;
}

checked_value<BufferProfiler::Dropout> BufferProfiler::recordedDropout() const {
    if (!m_alertRaised.load(std::memory_order_acquire))
        return {};
    return Dropout{m_dropoutElapsed.load(std::memory_order_relaxed),
                   m_dropoutFrames.load(std::memory_order_relaxed)};
}

void BufferProfiler::takeGlobalSettings(float threshold, bool alerts) {
    m_dropoutThreshold.store(threshold, std::memory_order_relaxed);
    m_dropoutAlerts.store(alerts, std::memory_order_relaxed);
    // Lowering the flag lets the next slow buffer be recorded under the new threshold.
    m_alertRaised.store(false, std::memory_order_release);
}

void BufferProfiler::setDropoutThresholdFromRegistry(float threshold) {
    m_dropoutThreshold.store(threshold, std::memory_order_relaxed);
}

// 512 frames and 1.0f pack to 0x000002003F800000; the float's bits are kept exactly, so unpack
// restores the same value.
std::uint64_t BufferProfiler::pack(const Result& result) noexcept {
    return halves(result.frames, std::bit_cast<std::uint32_t>(result.elapsed));
}

BufferProfiler::Result BufferProfiler::unpack(std::uint64_t word) noexcept {
    return Result{std::bit_cast<float>(static_cast<std::uint32_t>(lowHalf(word))),
                  static_cast<std::uint32_t>(highHalf(word))};
}

} // namespace DSP
