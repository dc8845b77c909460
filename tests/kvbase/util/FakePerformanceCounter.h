/*
 * Lets tests decide what the process's performance counter returns, so that timing code does not
 * depend on real time. The constructor installs the object and the destructor takes it out again,
 * and copying is deleted because the installed pointer refers to this one object. The fields are
 * atomic so that other threads may read while the test changes them.
 */
#pragma once

#include "kvbase/util/Time.h"
#include "platform/PerformanceCounter.h"

#include <atomic>
#include <cstdint>
#include <optional>

// A counter the test moves by hand, installed as the process's counter for
// the fixture's lifetime.
class FakePerformanceCounter : public Platform::PerformanceCounter {
public:
    FakePerformanceCounter() { Util::setPerformanceCounter(this); }
    ~FakePerformanceCounter() override { Util::setPerformanceCounter(nullptr); }
    FakePerformanceCounter(const FakePerformanceCounter&) = delete;
    FakePerformanceCounter& operator=(const FakePerformanceCounter&) = delete;

    std::optional<std::int64_t> count() const noexcept override {
        // Counted before the failure check, so failed reads count too; frequency() calls do not.
        ++m_reads;
        if (m_failing)
            return std::nullopt;
        return m_count.load();
    }
    std::optional<std::int64_t> frequency() const noexcept override {
        if (m_failing)
            return std::nullopt;
        return m_frequency.load();
    }

    void setCount(std::int64_t count) { m_count = count; }
    // Uses the frequency in force now, so setFrequency must come first: at the default, 2.5
    // seconds gives a count of 2500000.
    void setSeconds(double seconds) { m_count = static_cast<std::int64_t>(seconds * m_frequency.load()); }
    void setFrequency(std::int64_t frequency) { m_frequency = frequency; }
    void setFailing(bool failing) { m_failing = failing; }
    int reads() const { return m_reads.load(); }

private:
    std::atomic<std::int64_t> m_count{0};
    std::atomic<std::int64_t> m_frequency{1'000'000};
    std::atomic<bool> m_failing{false};
    mutable std::atomic<int> m_reads{0};
};
