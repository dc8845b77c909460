#pragma once

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <mutex>
#include <vector>

namespace DSP {

class BufferProfiler;

// The profilers of every instance of the loaded plug-in library, and the
// developer settings that switch their logging and dropout alerts: logging is
// read once when the registry is made, the threshold and the alert switch are
// pushed into every profiler without a group whenever they change.
//
// Threads: none of this is for the audio thread. Profilers add and remove
// themselves on the threads that build and destroy their owners (host
// instances may be made on different threads), and the perf command reads and
// changes the registry on the user-interface thread; a mutex keeps the list
// and the settings fields whole. What the audio thread needs reaches it only
// through the profilers' own atomic fields. A pointer handed out by
// profilerAt() or findByName() stays valid while the profiler's owner lives;
// owners are destroyed on the user-interface thread, where such pointers are
// used.
class BufferProfilerRegistry : noncopyable {
public:
    static constexpr const char* settingsKeyPath = "SOFTWARE/Quorlan";
    static constexpr const char* perfLoggingValue = "EnablePerfLogging";
    static constexpr const char* dropoutThresholdValue = "DropoutThreshold";
    static constexpr const char* dropoutAlertsValue = "DropoutAlerts";
    static constexpr float defaultDropoutThreshold = 85.0f;

    // The registry of this library, made with the stored settings on first
    // use and destroyed when the library is unloaded.
    static BufferProfilerRegistry& instance();

    // Reads the settings under keyPath once. The library has one, from
    // instance(); tests make their own on a settings store of their own.
    explicit BufferProfilerRegistry(const String& keyPath);
    ~BufferProfilerRegistry();

    // A profiler already registered is ignored. One without a group takes
    // the global threshold and alert switch and loses a recorded dropout.
    void add(BufferProfiler& profiler);
    // The first matching entry goes; the others keep their order.
    void remove(BufferProfiler& profiler);

    unsigned int count() const;
    // Null when index is out of range.
    BufferProfiler* profilerAt(unsigned int index) const;
    // The first registered profiler whose name, trimmed and with ASCII
    // lowered, equals name trimmed and lowered; null when none.
    BufferProfiler* findByName(const String& name) const;

    bool loggingEnabled() const;
    bool paused() const;
    float dropoutThreshold() const;
    bool dropoutAlerts() const;

    // Stores the switch only: this registry keeps what it read at creation,
    // and existing profilers keep their log capacity, until the library is
    // loaded again.
    void setPerfLogging(bool enabled);
    // Not stored; applies to grouped profilers too.
    void setPaused(bool paused);
    // A threshold that is not a finite number is refused.
    void setDropoutThreshold(float percent);
    void setDropoutAlerts(bool enabled);
    // Each profiler empties its log at the end of its next buffer.
    void clearLogs();

private:
    // Under m_mutex.
    bool activeFor(bool profilerAlerts) const { return (m_loggingEnabled && !m_paused) || profilerAlerts; }

    Util::ConfigFile m_settings;
    const bool m_loggingEnabled;
    mutable std::mutex m_mutex;
    bool m_paused = false;
    std::vector<BufferProfiler*> m_profilers;
    float m_dropoutThreshold;
    bool m_dropoutAlerts;
};

} // namespace DSP
