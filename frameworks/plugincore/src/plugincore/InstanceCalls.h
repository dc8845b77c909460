#pragma once

#include <cstdint>
#include <functional>

class PluginCore;

// The host callback's calls in flight on each instance, so that a delete
// never takes an instance apart under a call that another thread is still
// making on it (the host's fault, but never a crash). Every call on an
// instance made by selector 1 holds a Pass for its length; a delete first
// closes the instance (each later Pass is refused, and a call queued for
// the instance's thread is withdrawn while it waits), then waits for the
// passes of other threads to end. When they do not end within the bound
// (a call stuck in the wrapper on a lock that the deleting thread holds),
// the delete leaves the rest to the last of them: the instance is taken
// apart when that call has returned.
//
// Instances the host callback did not make (tests build some directly) are
// not known here: their calls pass and are not counted.
//
// Threads: any. A call on an instance takes no lock: it finds the
// instance's entry without one and counts itself there with one atomic
// operation each way, so that calls on separate instances never wait for
// each other, and the audio thread's blocks make no system call. Only a
// delete, and a call that ends while one runs, take the entry's own lock;
// making and taking apart instances takes one process-wide lock, which
// calls never wait for.
class InstanceCalls {
public:
    // Selector 1 made the instance.
    static void add(const PluginCore* instance);
    // A new instance, however it was made: when it took the address of a
    // gone one, that one's closed entry is opened again for it, so that
    // its calls are not refused as stale.
    static void renew(const PluginCore* instance);
    // The instance is gone: its passes are refused from now on, as for
    // a closed one, until the address is used for another instance.
    static void remove(const PluginCore* instance);

    // One call on the instance, for the scope it lives in. False when the
    // instance is being deleted: the call must not reach it.
    class Pass {
    public:
        explicit Pass(const PluginCore* instance);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        explicit operator bool() const noexcept { return m_admitted; }

    private:
        // The instance's entry while the pass is counted there.
        void* m_entry = nullptr;
        bool m_admitted = true;
    };

    // Begins the delete: from now on passes are refused. Unknown: not made
    // by selector 1 (the delete goes on as for any instance, without the
    // count); AlreadyClosing: another delete of it began first.
    enum class Close { Unknown, Closed, AlreadyClosing };
    static Close close(const PluginCore* instance);
    // The delete that closed it was refused after all: calls pass again.
    static void reopen(const PluginCore* instance);
    static bool isClosing(const PluginCore* instance);

    // Waits until no pass of a thread other than the calling one is left,
    // or boundMs passed (false then).
    static bool waitForOtherCalls(const PluginCore* instance, std::uint32_t boundMs);
    // Passes left on the instance, from any thread.
    static int callsInFlight(const PluginCore* instance);
    // Passes left on the instance from the calling thread.
    static int callsOnThisThread(const PluginCore* instance);

    // Leaves `finish` to the last pass left on the instance, which runs it
    // once it has ended; false, with finish not kept, when none is left.
    static bool leaveToLastCall(const PluginCore* instance, std::function<void()> finish);
};
