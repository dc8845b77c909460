#pragma once

#include "platform/ReplaceFile.h"
#include "platform/WriteBehind.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace TestSupport {

// Storage as slow as a network home or a busy disk, put in the place where
// the plug-in replaces its own files (Platform::setOwnFileReplacer): every
// replacement waits at a gate until the test opens it, as a sync of slow
// storage keeps its caller, and is then made for real. It counts the
// replacements begun of each file, and those made on each thread: one made
// on a host's calling thread is a call that waited for the disk. A
// replacement that finds the gate shut for a minute goes through all the
// same, so that a test of code that waits fails rather than hangs. One at a
// time per process; the end opens the gate and waits for what is pending.
//
// Threads: the replacements run on the process's writer (or on a caller
// that writes on its own thread); the test's thread opens the gate and asks.
class SlowDisk {
public:
    SlowDisk() {
        {
            Gate& gate = theGate();
            std::lock_guard<std::mutex> lock(gate.mutex);
            gate.open = false;
            gate.begun.clear();
            gate.byThread.clear();
        }
        m_previous = Platform::setOwnFileReplacer(&SlowDisk::replace);
    }
    ~SlowDisk() {
        open();
        Platform::flushWritesBehind(std::chrono::seconds(30));
        Platform::setOwnFileReplacer(m_previous);
    }
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    // Lets every waiting replacement, and every later one, through.
    void open() {
        Gate& gate = theGate();
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    }

    // Closes the gate again for the replacements begun from now on.
    void close() {
        Gate& gate = theGate();
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = false;
    }

    // The replacements of the file begun so far.
    int replacementsOf(const std::string& path) const {
        Gate& gate = theGate();
        std::lock_guard<std::mutex> lock(gate.mutex);
        const auto it = gate.begun.find(path);
        return it == gate.begun.end() ? 0 : it->second;
    }

    // The replacements made on the thread so far.
    int replacementsOnThread(std::thread::id thread) const {
        Gate& gate = theGate();
        std::lock_guard<std::mutex> lock(gate.mutex);
        const auto it = gate.byThread.find(thread);
        return it == gate.byThread.end() ? 0 : it->second;
    }

    // Waits until a replacement of the file is waiting at the closed gate
    // (or went through), at most the bound.
    bool waitUntilWriting(const std::string& path, std::chrono::milliseconds bound) const {
        Gate& gate = theGate();
        std::unique_lock<std::mutex> lock(gate.mutex);
        return gate.changed.wait_for(lock, bound, [&] { return gate.begun.count(path) > 0; });
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::map<std::string, int> begun;
        std::map<std::thread::id, int> byThread;
    };

    static Gate& theGate() {
        static Gate gate;
        return gate;
    }

    static bool replace(const std::string& path, std::string_view bytes) {
        Gate& gate = theGate();
        {
            std::unique_lock<std::mutex> lock(gate.mutex);
            ++gate.begun[path];
            ++gate.byThread[std::this_thread::get_id()];
            gate.changed.notify_all();
            gate.changed.wait_for(lock, std::chrono::minutes(1), [&] { return gate.open; });
        }
        return Platform::replaceFile(path, bytes, Platform::FileMode::Private);
    }

    Platform::OwnFileReplacer m_previous = nullptr;
};

} // namespace TestSupport
