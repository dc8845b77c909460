#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class PluginCore;

// The host callback's calls in flight on each instance, so that a delete
// never takes an instance apart under a call that another thread is still
// making on it (the host's fault, but never a crash). Every call on an
// instance holds a Pass for its length; a delete first closes the instance
// (each later Pass is refused, and a call queued for the instance's thread
// is withdrawn while it waits), then waits for the passes of other threads
// to end. When they do not end within the bound (a call stuck in the
// wrapper on a lock that the deleting thread holds), the delete leaves the
// rest to the last of them: the instance is taken apart when that call has
// returned.
//
// Only the addresses of live instances are known here, each from the moment
// selector 1 hands the finished instance back (add) until it is taken apart
// (remove). A pass on any other address is refused: a gone instance, one
// being made (even at the address of a gone one), one whose making failed,
// or an address that never held an instance. Tests that make instances
// directly make them known with add and remove themselves.
//
// Threads: any. A call on an instance takes no lock and makes no system or
// heap call: it finds the instance's entry in an open-addressing table
// without a lock and counts itself there with one atomic operation each
// way, so that calls on separate instances never wait for each other. Only
// a delete, and a call that ends while one runs, take the entry's own lock;
// making and taking apart instances, and closing one, take one process-wide
// lock, which calls never wait for. The table keeps each instance's address
// beside its entry, and an entry has cache lines of its own, so that a
// look-up reads no entry of another instance, which the threads calling it
// keep writing. A call holds the table only while it looks an address up,
// counted on one of a few counters of that table kept apart by thread (and
// checking, once counted, that the table is still the current one); a
// table that was replaced is freed at a later change once its counters are
// all zero, never while a call reads it. Entries are never freed: a gone
// instance's entry waits for the next instance, so a call that found it
// just before it went counts itself on memory that is still there, and then
// sees that the entry serves another instance or none.
//
// Memory: there are about as many entries as the most instances alive at
// once; the table holds the live ones only and is rebuilt, larger or
// smaller, as instances come and go, so that finding an entry costs the
// same however many addresses were used before, and a gone instance keeps
// nothing. A call stopped for good in the middle of a look-up (a fork)
// keeps only the table it held. The process's exit frees nothing of it
// (releaseWithLibrary).
class InstanceCalls {
public:
    // Selector 1 made the instance, which is finished: calls on it pass
    // from now on. Throws std::bad_alloc with nothing changed.
    static void add(const PluginCore* instance);
    // The instance is gone: its address is unknown from now on, and the
    // passes on it are refused.
    static void remove(const PluginCore* instance);
    // Instances made and not yet deleted.
    static std::size_t liveInstances();
    // The library is about to be unloaded: true when what the calls read
    // may go with it, and is then freed as it goes. False while an instance
    // lives, and once the exit has destroyed the statics first: the host's
    // threads may still call through the exit then (on deleted instances'
    // pointers too), and what they read stays until the process is gone,
    // with the library kept loaded. Without this question (a library
    // unloaded by other means) it stays as well.
    static bool releaseWithLibrary();

    // One call on the instance, for the scope it lives in. False when the
    // instance is not known or is being deleted: the call must not reach it.
    // Lives on the stack of the thread that made it.
    class Pass {
    public:
        explicit Pass(const PluginCore* instance) noexcept;
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        explicit operator bool() const noexcept { return m_entry != nullptr; }

        // The passes on the instance that the calling thread holds, at any
        // depth.
        static int heldOnThisThread(const PluginCore* instance) noexcept;

    private:
        const PluginCore* const m_instance;
        // The instance's entry while the pass is counted there.
        void* m_entry = nullptr;
        // The thread's passes form a chain on its stack, innermost first;
        // a pass that ends out of turn relinks the one inside it.
        mutable const Pass* m_outer = nullptr;
    };

    // Begins the delete: from now on passes are refused. Unknown: not a
    // live instance (gone, or never made by selector 1); AlreadyClosing:
    // another delete of it began first. A delete that may still be refused
    // decides that first, holding a pass: closing is not undone.
    enum class Close { Unknown, Closed, AlreadyClosing };
    static Close close(const PluginCore* instance);
    // Being deleted, or not known at all.
    static bool isClosing(const PluginCore* instance);
    // Known, and being deleted.
    static bool isBeingDeleted(const PluginCore* instance);

    // Waits until no pass of a thread other than the calling one is left,
    // or boundMs passed (false then).
    static bool waitForOtherCalls(const PluginCore* instance, std::uint32_t boundMs);
    // Passes left on the instance, from any thread.
    static int callsInFlight(const PluginCore* instance);

    // Leaves `finish` to the last pass left on the instance, which runs it
    // once it has ended; false, with finish not kept, when none is left.
    static bool leaveToLastCall(const PluginCore* instance, std::function<void()> finish);
};
