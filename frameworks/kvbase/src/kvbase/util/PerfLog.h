#pragma once

#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"
#include "platform/DebugOutput.h"

namespace Util {

class ConfigFile;

// The developer's timing log. The unsigned setting "PerfLogLevel" under
// "SOFTWARE/Quorlan" switches it on: 0 or missing is off, 1 gives level 0,
// 2 level 1, anything higher level 2. It is read once per loaded library;
// a change takes effect at the next load. A ScopedTimer whose required level
// is at most the configured one writes
//   [PerfLog] <name>: <milliseconds, six decimals> ms
// to the debug output when it ends.
//
// Threads: instance() and timers from any thread; the level never changes
// once read. With the log off a timer costs two tests and no clock read.
class PerfLog : noncopyable {
public:
    class ScopedTimer;

    // The process's log, made on first use from the settings store.
    static PerfLog& instance();

    // The level a stored "PerfLogLevel" gives; absent means off.
    static checked_value<int> levelFromSetting(unsigned int stored) noexcept;
    // The level the settings store on "SOFTWARE/Quorlan" holds now.
    static checked_value<int> readLevel(const ConfigFile& settings);

    explicit PerfLog(checked_value<int> level,
                     Platform::DebugOutput& output = Platform::debugOutput()) noexcept;

    bool isOn() const noexcept { return m_level.valid; }
    const checked_value<int>& level() const noexcept { return m_level; }

private:
    friend class ScopedTimer;

    checked_value<int> m_level;
    Platform::DebugOutput& m_output;
};

// Times its own scope. The name must outlive the timer (a literal, usually).
class PerfLog::ScopedTimer : noncopyable {
public:
    ScopedTimer(const PerfLog& log, int requiredLevel, const char* name) noexcept;
    ~ScopedTimer();

private:
    const PerfLog& m_log;
    int m_requiredLevel;
    const char* m_name;
    double m_start;
};

} // namespace Util
