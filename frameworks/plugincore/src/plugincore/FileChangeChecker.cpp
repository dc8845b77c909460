/*
 * Compares each watched file's modification time with the one stored at the same index of a
 * parallel list, and emits the path when they differ. The constructor records the starting times,
 * so only later changes are reported.
 */
#include "plugincore/FileChangeChecker.h"

#include "kvbase/util/File.h"
#include "kvbase/util/Path.h"

#include <algorithm>
#include <utility>

namespace UI {

FileChangeChecker::FileChangeChecker(std::uint32_t periodMs, std::vector<String> paths,
                                     SimpleTimer::Services services)
    : m_paths(std::move(paths)) {
    m_timer = std::make_unique<SimpleTimer>(
        [this] { poll(); }, periodMs, false, std::shared_ptr<CanvasUICodeToken>(),
        SimpleTimer::WindowTimerTicks, checked_value<unsigned int>(), std::move(services));
    // Pruned before the times are read, so both lists share their indexes.
    m_paths.erase(std::remove_if(m_paths.begin(), m_paths.end(),
                                 [](const String& path) { return !Util::Path::exists(path); }),
                  m_paths.end());
    m_lastTimes.reserve(m_paths.size());
    for (const String& path : m_paths)
        m_lastTimes.push_back(fileTime(path));
}

FileChangeChecker::~FileChangeChecker() {
    // Set when a slot deletes the checker during poll(); the flag lives on that poll's stack, so
    // it outlasts the members.
    if (m_pollDestroyed)
        *m_pollDestroyed = true;
    m_lastTimes.clear();
    // Stops the polling before the paths go.
    m_timer.reset();
}

void FileChangeChecker::poll() {
    bool destroyed = false;
    bool* const outer = m_pollDestroyed;
    m_pollDestroyed = &destroyed;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        const std::int32_t time = fileTime(m_paths[i]);
        if (time == m_lastTimes[i])
            continue;
        // Recorded before the slots run: one of them may poll again.
        m_lastTimes[i] = time;
        // Copied because the slot may destroy m_paths.
        const String path = m_paths[i];
        m_changed.emit(path);
        if (destroyed) {
            // The destructor reaches only the innermost poll's flag, so a nested poll passes it
            // outward.
            if (outer)
                *outer = true;
            return;
        }
    }
    m_pollDestroyed = outer;
}

std::int32_t FileChangeChecker::fileTime(const String& path) {
    const auto times = Util::File(path).modificationTime();
    if (!times.ok())
        return -1;
    return static_cast<std::int32_t>(times.value().lastModification);
}

} // namespace UI
