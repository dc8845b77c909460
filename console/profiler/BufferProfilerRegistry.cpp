/*
 * Keeps a list of raw profiler pointers and works out, under one mutex, which of them measure and
 * by which threshold. The constructor reads the stored settings; from then on a changed threshold
 * or alert switch goes to the field and the ungrouped profilers under the lock, and to the
 * settings store once the lock is released. Active flags are recomputed through activeFor when a
 * profiler is added, on pausing and when alerts change.
 */
#include "console/profiler/BufferProfilerRegistry.h"

#include "console/profiler/BufferProfiler.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace {

float storedThreshold(const Util::ConfigFile& settings) {
    const float value = settings.getFloat(BufferProfilerRegistry::dropoutThresholdValue,
                                          BufferProfilerRegistry::defaultDropoutThreshold);
    // A damaged value would make every buffer, or none, a dropout.
    return std::isfinite(value) ? value : BufferProfilerRegistry::defaultDropoutThreshold;
}

// Applied to both sides of the comparison in findByName, so " Reverb " finds "reverb".
String lookupForm(const String& name) {
    return name.trimmed().toLower();
}

} // namespace

// The local static is built on the first call, and the language makes concurrent first callers
// wait for that one construction.
BufferProfilerRegistry& BufferProfilerRegistry::instance() {
    static BufferProfilerRegistry registry{String(settingsKeyPath)};
    return registry;
}

// m_settings is declared before the fields that read from it, so it is ready when their
// initialisers run.
BufferProfilerRegistry::BufferProfilerRegistry(const String& keyPath)
    : m_settings(keyPath)
    , m_loggingEnabled(m_settings.getBool(perfLoggingValue, false))
    , m_dropoutThreshold(storedThreshold(m_settings))
    , m_dropoutAlerts(m_settings.getBool(dropoutAlertsValue, false)) {}

BufferProfilerRegistry::~BufferProfilerRegistry() = default;

void BufferProfilerRegistry::add(BufferProfiler& profiler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_profilers.begin(), m_profilers.end(), &profiler) != m_profilers.end())
        return;
    m_profilers.push_back(&profiler);
    if (!profiler.group().valid)
        profiler.takeGlobalSettings(m_dropoutThreshold, m_dropoutAlerts);
    // Must follow takeGlobalSettings, because it reads the alert switch just handed over; a
    // grouped profiler is judged by its own switch.
    profiler.setActive(activeFor(profiler.dropoutAlerts()));
}

void BufferProfilerRegistry::remove(BufferProfiler& profiler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find(m_profilers.begin(), m_profilers.end(), &profiler);
    if (found != m_profilers.end())
        m_profilers.erase(found);
}

unsigned int BufferProfilerRegistry::count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<unsigned int>(m_profilers.size());
}

// The lock ends with the call, so an index taken from count() may be out of range or name another
// profiler after a removal.
BufferProfiler* BufferProfilerRegistry::profilerAt(unsigned int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_profilers.size() ? m_profilers[index] : nullptr;
}

BufferProfiler* BufferProfilerRegistry::findByName(const String& name) const {
    const String wanted = lookupForm(name);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (BufferProfiler* profiler : m_profilers) {
        if (lookupForm(profiler->name()) == wanted)
            return profiler;
    }
    return nullptr;
}

bool BufferProfilerRegistry::loggingEnabled() const {
    // Needs no lock, since the field is const after construction.
    return m_loggingEnabled;
}

bool BufferProfilerRegistry::paused() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paused;
}

float BufferProfilerRegistry::dropoutThreshold() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropoutThreshold;
}

bool BufferProfilerRegistry::dropoutAlerts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropoutAlerts;
}

void BufferProfilerRegistry::setPerfLogging(bool enabled) {
    m_settings.setBool(perfLoggingValue, enabled);
}

void BufferProfilerRegistry::setPaused(bool paused) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = paused;
    // Pausing silences only the logging half of activeFor: with alerts on, a profiler stays
    // active, as (true && !true) || true is true.
    for (BufferProfiler* profiler : m_profilers)
        profiler->setActive(activeFor(profiler->dropoutAlerts()));
}

void BufferProfilerRegistry::setDropoutThreshold(float percent) {
    if (!std::isfinite(percent))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (percent == m_dropoutThreshold)
            return;
        m_dropoutThreshold = percent;
        // Grouped profilers keep their own threshold.
        for (BufferProfiler* profiler : m_profilers) {
            if (!profiler->group().valid)
                profiler->setDropoutThresholdFromRegistry(percent);
        }
    }
    m_settings.setFloat(dropoutThresholdValue, percent);
}

void BufferProfilerRegistry::setDropoutAlerts(bool enabled) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (enabled == m_dropoutAlerts)
            return;
        m_dropoutAlerts = enabled;
        for (BufferProfiler* profiler : m_profilers) {
            if (profiler->group().valid)
                continue;
            // Passing back the profiler's own threshold leaves it as it is, so only the alert
            // switch changes.
            profiler->takeGlobalSettings(profiler->dropoutThreshold(), enabled);
            // Switching alerts off still leaves the profiler active while logging is on and not
            // paused.
            profiler->setActive(activeFor(enabled));
        }
    }
    m_settings.setBool(dropoutAlertsValue, enabled);
}

void BufferProfilerRegistry::clearLogs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (BufferProfiler* profiler : m_profilers)
        profiler->requestClear();
}

} // namespace DSP
