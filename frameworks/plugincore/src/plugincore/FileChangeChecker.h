#pragma once

#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

// Watches a short list of files by polling their modification times on a
// user-interface timer, and reports each file whose time changed through
// changed(). Files missing at construction are dropped for good; a watched
// file that is deleted reports once, and again once it is back with a
// readable time. Times have a resolution of one second, so a rewrite within
// the same second goes unseen.
//
// Threads: the user-interface thread only (construction, polling, signal
// delivery, destruction); no lock.
class FileChangeChecker : noncopyable {
public:
    FileChangeChecker(std::uint32_t periodMs, std::vector<String> paths,
                      SimpleTimer::Services services = SimpleTimer::Services());
    ~FileChangeChecker();

    // Gets the path of each changed file, once per poll that sees the change.
    // A slot may delete the checker; the poll then ends there.
    Signal<const String&>& changed() { return m_changed; }

    // The files that are watched, in the order given.
    const std::vector<String>& paths() const { return m_paths; }

    // What the timer does every period.
    void poll();

private:
    // The low 32 bits of the last-modification time in seconds; -1 when the
    // file cannot be examined.
    static std::int32_t fileTime(const String& path);

    Signal<const String&> m_changed;
    std::vector<String> m_paths;
    std::unique_ptr<SimpleTimer> m_timer;
    std::vector<std::int32_t> m_lastTimes;
    // Points at the running poll's flag, which the destructor sets.
    bool* m_pollDestroyed = nullptr;
};

} // namespace UI
