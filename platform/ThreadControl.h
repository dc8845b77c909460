#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Platform {

// The kernel's id of the calling thread: the number process lists, debuggers
// and /proc/self/task show.
unsigned int currentThreadId() noexcept;

// Scheduling and naming of threads. Behind an interface so that tests can see
// what a thread asked for without needing the rights to get it.
//
// Threads: any thread may call; the priority operations act on the calling
// thread only. Implementations keep no state between calls.
class ThreadControl {
public:
    virtual ~ThreadControl() = default;

    // Asks for the first-in-first-out real-time class at an audio priority.
    // False when the system refuses (no rights, or a real-time budget of 0);
    // the thread's scheduling is unchanged then.
    virtual bool requestRealTimeAudio() noexcept = 0;

    // Sets a priority on the scale -15 (idle) .. 0 (normal) .. 15 (time
    // critical). Raising a thread above normal needs rights the process may
    // not have: a refusal is quiet and leaves the priority as it was.
    virtual void setRelativePriority(int level) noexcept = 0;

    // Names a thread of this process for debuggers and process lists: the
    // calling thread when no id is given. The system keeps 15 bytes, so a
    // longer name is cut there (never inside a UTF-8 sequence). False when
    // the name could not be set, e.g. for an id that is not one of ours.
    virtual bool setThreadName(std::optional<unsigned int> threadId, const std::string& name) noexcept = 0;
};

// The real one.
ThreadControl& systemThreadControl() noexcept;

// Gives the calling thread a descriptor table of its own that holds the
// standard streams only. What the thread, and the threads it starts, open
// from then on is in no other thread's table: a program the host starts
// (from any other thread) inherits none of it, whether or not it is
// close-on-exec, and a forked child has none of it. Nothing else of the
// process's table stays open through it. For a thread of the plug-in's own
// that drives a library that opens descriptors without close-on-exec and
// offers no way to change that (the HTTP library's wake-up and resolver
// socket pairs); such a thread hands no descriptor to another thread, and
// what it opens goes with its last thread. False when the system refuses:
// the thread then shares the process's table as before.
bool useOwnDescriptorTable() noexcept;

// Has the three functions run at every fork of the process: before, in the
// forking thread, then after, in the parent and in the child (whose only
// thread is the forking one's copy). For books of threads that a child must
// not inherit. False when the system refuses.
bool callAroundFork(void (*before)(), void (*inParent)(), void (*inChild)()) noexcept;

// The longest name the system keeps, in bytes, and the cut that fits it.
inline constexpr std::size_t kMaxThreadNameBytes = 15;
std::string threadNameFitting(const std::string& name);

} // namespace Platform
