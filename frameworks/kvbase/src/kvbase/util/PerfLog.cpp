/*
 * Turns a stored setting into an optional level, which each scope timer compares with its own when
 * it ends; the clock is read only while a level is present.
 */
#include "kvbase/util/PerfLog.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Time.h"

#include <cstdio>

namespace Util {

PerfLog& PerfLog::instance() {
    static PerfLog log(readLevel(ConfigFile("SOFTWARE/Quorlan")));
    return log;
}

checked_value<int> PerfLog::levelFromSetting(unsigned int stored) noexcept {
    switch (stored) {
    case 0:
        return {};
    case 1:
        return 0;
    case 2:
        return 1;
    default:
        return 2;
    }
}

checked_value<int> PerfLog::readLevel(const ConfigFile& settings) {
    return levelFromSetting(settings.getUInt("PerfLogLevel", 0));
}

PerfLog::PerfLog(checked_value<int> level, Platform::DebugOutput& output) noexcept
    : m_level(level)
    , m_output(output) {}

PerfLog::ScopedTimer::ScopedTimer(const PerfLog& log, int requiredLevel, const char* name) noexcept
    : m_log(log)
    , m_requiredLevel(requiredLevel)
    , m_name(name)
    , m_start(log.isOn() ? currentTimeSeconds() : 0.0) {}

PerfLog::ScopedTimer::~ScopedTimer() {
    // With the log off m_start is only a 0.0 placeholder, so this test has to match the one in the
    // constructor.
    if (!m_log.isOn())
        return;
    // Read before the level test and the formatting, so that neither counts towards the reported
    // time.
    const double now = currentTimeSeconds();
    if (m_log.m_level.value < m_requiredLevel)
        return;
    char line[1024];
    // snprintf cuts a longer line to the buffer and terminates it.
    std::snprintf(line, sizeof line, "[PerfLog] %s: %f ms\n", m_name ? m_name : "", (now - m_start) * 1000.0);
    m_log.m_output.write(line);
}

} // namespace Util
