#pragma once

#include "console/profiler/BufferProfilerRegistry.h"

#include "kvbase/util/Stopwatch.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

// Times the audio buffers of one instrumented place, keeps a log of the
// measurements for the perf report and judges every buffer against the
// dropout threshold (elapsed / buffer duration x 100 >= threshold percent).
// Registered with its registry for its whole life.
//
// Threads: beginBuffer, stopTiming and endBuffer belong to the audio thread
// (one thread at a time): they take no lock, allocate nothing and never block.
// The log is storage of fixed capacity allocated at construction; each entry
// is one 64-bit atomic word, so no reader ever sees half an entry, and the
// log's size is published together with a generation that each clear
// advances, so copyResults (any other thread) retries until it has copied a
// log that no clear interrupted. Clearing is only a request: the audio thread
// empties the log at the end of its next buffer. The registry changes the
// active flag, threshold and alert switch from the user-interface thread;
// they are atomics that the audio thread reads at its next buffer.
// setSampleRate comes from the owner's setup and is atomic as well.
// Construction and destruction belong to the owner, never while a buffer of
// this profiler is being processed.
class BufferProfiler : noncopyable {
public:
    // One measured buffer.
    struct Result {
        // Seconds; -1 when the buffer was not measured.
        float elapsed = -1.0f;
        std::uint32_t frames = 0;

        bool operator==(const Result&) const = default;
    };

    // Entries the log holds when logging was on at construction; later
    // buffers are dropped until the log is cleared.
    static constexpr std::uint32_t logCapacity = 10000;

    BufferProfiler(const String& name, checked_value<unsigned int> group, checked_value<float> sampleRate,
                   checked_value<String> parent,
                   BufferProfilerRegistry& registry = BufferProfilerRegistry::instance());
    ~BufferProfiler();

    // A rate that is not a positive finite number is ignored: it would make
    // every buffer, or none, a dropout.
    void setSampleRate(float rate);

    // Audio thread. Ignored while inactive or while a buffer is open.
    void beginBuffer(unsigned int frames, bool startTiming) noexcept;
    // Audio thread. Adds the span since the stopwatch started to the open
    // buffer and stops the stopwatch.
    void stopTiming() noexcept;
    // Audio thread. Closes the open buffer: applies the dropout rule and
    // appends it to the log while there is room. Ignored without an open
    // buffer, also when the profiler became inactive since beginBuffer.
    void endBuffer() noexcept;

    // Any thread. Replaces out with the log. False when the log is full, so
    // that later buffers were dropped.
    bool copyResults(std::vector<Result>& out) const;

    // Audio thread: requests for processing scratch that a pool refused
    // during a buffer (its record of heap fallbacks was full). Counted
    // whether or not the profiler is active: a refusal is a fault to see.
    void addRefusedAllocations(std::uint64_t count) noexcept {
        if (count != 0)
            m_refusedAllocations.store(m_refusedAllocations.load(std::memory_order_relaxed) + count,
                                       std::memory_order_relaxed);
    }
    // Any thread: the refusals counted since construction.
    std::uint64_t refusedAllocations() const noexcept {
        return m_refusedAllocations.load(std::memory_order_relaxed);
    }

    const String& name() const { return m_name; }
    checked_value<unsigned int> group() const { return m_group; }
    checked_value<String> parent() const { return m_parent; }
    checked_value<float> sampleRate() const;
    checked_value<float> secondsPerFrame() const;
    bool isActive() const { return m_active.load(std::memory_order_relaxed); }
    float dropoutThreshold() const { return m_dropoutThreshold.load(std::memory_order_relaxed); }
    bool dropoutAlerts() const { return m_dropoutAlerts.load(std::memory_order_relaxed); }
    // 0 when logging was off at construction.
    std::uint32_t capacity() const { return m_capacity; }

    // The first buffer that reached the threshold since alerts were last
    // reset; absent while none has.
    struct Dropout {
        double elapsed = 0.0;
        std::uint32_t frames = 0;
        bool operator==(const Dropout&) const = default;
    };
    checked_value<Dropout> recordedDropout() const;

private:
    friend class BufferProfilerRegistry;

    // The registry's side, under its lock.
    void setActive(bool active) { m_active.store(active, std::memory_order_relaxed); }
    void takeGlobalSettings(float threshold, bool alerts);
    void setDropoutThresholdFromRegistry(float threshold);
    void requestClear() { m_clearRequested.store(true, std::memory_order_release); }

    static std::uint64_t pack(const Result& result) noexcept;
    static Result unpack(std::uint64_t word) noexcept;

    BufferProfilerRegistry& m_registry;
    const String m_name;
    const checked_value<unsigned int> m_group;
    const checked_value<String> m_parent;

    std::atomic<bool> m_active{false};
    // The rate (low half) and its reciprocal (high half) as float bits, so
    // the audio thread always reads a matching pair; valid once m_hasRate.
    std::atomic<std::uint64_t> m_rates{0};
    std::atomic<bool> m_hasRate{false};

    const std::uint32_t m_capacity;
    const std::unique_ptr<std::atomic<std::uint64_t>[]> m_log;
    // Generation (high half) and size (low half) of the log.
    std::atomic<std::uint64_t> m_logState{0};
    std::atomic<bool> m_clearRequested{false};

    std::atomic<float> m_dropoutThreshold{BufferProfilerRegistry::defaultDropoutThreshold};
    std::atomic<bool> m_dropoutAlerts{false};
    std::atomic<bool> m_alertRaised{false};
    std::atomic<double> m_dropoutElapsed{0.0};
    std::atomic<std::uint32_t> m_dropoutFrames{0};
    // Written by the audio thread only.
    std::atomic<std::uint64_t> m_refusedAllocations{0};

    // The audio thread's own.
    Util::Stopwatch m_stopwatch;
    double m_counterFrequency = 0.0;
    double m_counterPeriod = 0.0;
    std::uint32_t m_frames = 0;
    bool m_open = false;
    Result m_current;
};

} // namespace DSP
