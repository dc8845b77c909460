#include "plugincore/InstanceCalls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// The entry's state word: the passes held on it by every thread, and the
// flag of a delete begun (or of an entry that serves no instance).
constexpr std::uint32_t kClosing = 0x80000000u;
constexpr std::uint32_t kCountMask = ~kClosing;

// One live instance's calls, or a gone one's entry waiting for the next
// instance. Never freed while the library is loaded: a pass may count
// itself on an entry it found just before the entry changed hands. On cache
// lines of its own: the threads calling the instance write its state on
// every call, which must not slow the look-ups of other instances (nor
// theirs this one's) by sharing a line with their entries or the table.
struct alignas(64) Entry {
    // The instance served, null while the entry serves none. Written under
    // the registry's lock; passes read it to check what they counted on.
    std::atomic<const PluginCore*> instance{nullptr};
    std::atomic<std::uint32_t> state{kClosing};

    // Taken only once the entry is closing: by the delete, and by the
    // passes that end meanwhile.
    std::mutex mutex;
    std::condition_variable callEnded;
    // Run by the last pass to end (a delete left to it).
    std::function<void()> finish;

    // The registry's list of entries serving no instance, under its lock.
    Entry* nextFree = nullptr;

    int passes() const noexcept {
        return static_cast<int>(state.load(std::memory_order_acquire) & kCountMask);
    }
};

// A place in a table: the instance it was taken for beside its entry, so
// that probing past the entries of other instances reads the table alone,
// never those entries, whose state the threads calling them keep writing.
// The instance is set before the entry is published and stays when the
// entry gives way to the tombstone.
struct Slot {
    std::atomic<const PluginCore*> instance{nullptr};
    std::atomic<Entry*> entry{nullptr};
};

// One table of the index: open addressing with linear probing. A slot only
// ever goes from empty to an entry, and from an entry to the tombstone, so a
// look-up that races a change never misses a live instance.
struct Slots {
    explicit Slots(unsigned bits)
        : shift(64 - bits)
        , mask((std::size_t{1} << bits) - 1)
        , slot(new Slot[mask + 1]()) {}

    std::size_t home(const PluginCore* instance) const noexcept {
        // The high bits of the product depend on every bit of the address.
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(instance));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift);
    }

    const unsigned shift;
    const std::size_t mask;
    const std::unique_ptr<Slot[]> slot;
};

// A reader counts itself on one of these while it looks an address up; the
// threads are spread over them so that readers on separate threads seldom
// write the same cache line.
constexpr unsigned kReaderStripes = 16;
struct alignas(64) ReaderCount {
    std::atomic<std::uint32_t> readers{0};
};

// What readers find the current table through. Never freed while the
// library is loaded (a reader may count itself on one after it was
// replaced); its table is freed once no reader counts on it, and it then
// waits to carry a later table.
struct Generation {
    ReaderCount counts[kReaderStripes];
    // Null for the first, empty one.
    std::atomic<Slots*> slots{nullptr};
    // The registry's lists of replaced and of unused generations, under its
    // lock.
    Generation* next = nullptr;

    bool unread() const noexcept {
        for (const ReaderCount& count : counts)
            if (count.readers.load(std::memory_order_seq_cst) != 0)
                return false;
        return true;
    }
};

constexpr unsigned kNoStripe = ~0u;
std::atomic<unsigned> g_nextStripe{0};
thread_local unsigned t_stripe = kNoStripe;

unsigned stripeOfThisThread() noexcept {
    if (t_stripe == kNoStripe)
        t_stripe = g_nextStripe.fetch_add(1, std::memory_order_relaxed) % kReaderStripes;
    return t_stripe;
}

// The smallest table: a host's instances fit in it, and it is rebuilt at most
// once per few changes.
constexpr unsigned kMinimumBits = 4;

// The registry's fate at its destruction, in atomics, which have nothing to
// destroy: freed with the library, or left in place for the calls that may
// still come through the exit.
std::atomic<bool> g_releasedWithLibrary{false};
std::atomic<bool> g_leftInPlace{false};

struct Registry {
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    ~Registry() {
        // Freed only when the library is unloaded after it let the tables go
        // (releaseWithLibrary), when no call comes any more. Otherwise the
        // process is exiting, and the host's threads may go on calling
        // through the exit, on live instances or deleted ones' pointers:
        // what those calls read stays, and so does the library
        // (KvCoreBeforeClose), still reaching it; it goes with the process.
        if (!g_releasedWithLibrary.load(std::memory_order_acquire)) {
            g_leftInPlace.store(true, std::memory_order_release);
            return;
        }
        if (Slots* slots = current.load(std::memory_order_relaxed)->slots.load(std::memory_order_relaxed)) {
            for (std::size_t at = 0; at <= slots->mask; ++at) {
                Entry* entry = slots->slot[at].entry.load(std::memory_order_relaxed);
                if (entry && entry != &tombstone)
                    delete entry;
            }
        }
        while (Entry* entry = freeEntries) {
            freeEntries = entry->nextFree;
            delete entry;
        }
        const auto dropAll = [this](Generation* list) {
            while (Generation* generation = list) {
                list = generation->next;
                delete generation->slots.load(std::memory_order_relaxed);
                if (generation != &first)
                    delete generation;
            }
        };
        Generation* const inUse = current.load(std::memory_order_relaxed);
        inUse->next = nullptr;
        dropAll(inUse);
        dropAll(retired);
        dropAll(spare);
    }

    // The entry serving the instance, from any thread without a lock; null
    // when the address is unknown. It may change hands as soon as it is
    // found: the caller checks what it counts itself on.
    Entry* find(const PluginCore* instance) noexcept {
        if (!instance)
            return nullptr;
        std::atomic<std::uint32_t>* readers;
        Generation* generation;
        for (;;) {
            generation = current.load(std::memory_order_seq_cst);
            readers = &generation->counts[stripeOfThisThread()].readers;
            readers->fetch_add(1, std::memory_order_seq_cst);
            // Still current once counted: the table cannot be freed until
            // this reader has gone.
            if (current.load(std::memory_order_seq_cst) == generation)
                break;
            readers->fetch_sub(1, std::memory_order_release);
        }
        Entry* found = nullptr;
        if (const Slots* slots = generation->slots.load(std::memory_order_acquire)) {
            std::size_t at = slots->home(instance);
            for (std::size_t probes = 0; probes <= slots->mask; ++probes, at = (at + 1) & slots->mask) {
                const Slot& slot = slots->slot[at];
                Entry* entry = slot.entry.load(std::memory_order_acquire);
                if (!entry)
                    break;
                if (slot.instance.load(std::memory_order_relaxed) == instance &&
                    entry->instance.load(std::memory_order_acquire) == instance) {
                    found = entry;
                    break;
                }
            }
        }
        readers->fetch_sub(1, std::memory_order_release);
        return found;
    }

    // ---- Under the lock ----

    Slots* table() const noexcept {
        return current.load(std::memory_order_relaxed)->slots.load(std::memory_order_relaxed);
    }

    // The slot holding the instance's entry, or null.
    Slot* slotOf(const PluginCore* instance) const noexcept {
        Slots* slots = table();
        if (!slots || !instance)
            return nullptr;
        for (std::size_t at = slots->home(instance);; at = (at + 1) & slots->mask) {
            Slot& slot = slots->slot[at];
            const Entry* entry = slot.entry.load(std::memory_order_relaxed);
            if (!entry)
                return nullptr;
            if (entry != &tombstone && slot.instance.load(std::memory_order_relaxed) == instance)
                return &slot;
        }
    }

    // A free entry no pass still counts on, else a new one.
    Entry* takeEntry() {
        for (Entry** link = &freeEntries; *link; link = &(*link)->nextFree) {
            Entry* entry = *link;
            if (entry->passes() == 0) {
                *link = entry->nextFree;
                entry->nextFree = nullptr;
                return entry;
            }
        }
        return new Entry;
    }

    void giveBack(Entry* entry) noexcept {
        entry->nextFree = freeEntries;
        freeEntries = entry;
    }

    // Room for one more instance, the table rebuilt when the slots in use
    // (the tombstones of gone instances included) would pass half of it, so
    // that look-ups stay short. Throws std::bad_alloc with nothing changed.
    void makeRoom() {
        const Slots* slots = table();
        if (slots && (used + 1) * 2 <= slots->mask + 1)
            return;
        unsigned bits = kMinimumBits;
        while ((std::size_t{1} << bits) < 4 * (live + 1))
            ++bits;
        rebuild(bits);
    }

    static void place(Slots& slots, Entry* entry) noexcept {
        const PluginCore* const instance = entry->instance.load(std::memory_order_relaxed);
        std::size_t at = slots.home(instance);
        while (slots.slot[at].entry.load(std::memory_order_relaxed))
            at = (at + 1) & slots.mask;
        slots.slot[at].instance.store(instance, std::memory_order_relaxed);
        slots.slot[at].entry.store(entry, std::memory_order_release);
    }

    void rebuild(unsigned bits) {
        auto fresh = std::make_unique<Slots>(bits);
        std::unique_ptr<Generation> made = spare ? nullptr : std::make_unique<Generation>();
        if (const Slots* old = table()) {
            for (std::size_t at = 0; at <= old->mask; ++at) {
                Entry* entry = old->slot[at].entry.load(std::memory_order_relaxed);
                if (entry && entry != &tombstone)
                    place(*fresh, entry);
            }
        }
        Generation* next = spare;
        if (next)
            spare = next->next;
        else
            next = made.release();
        next->next = nullptr;
        next->slots.store(fresh.release(), std::memory_order_release);
        Generation* const replaced = current.load(std::memory_order_relaxed);
        current.store(next, std::memory_order_seq_cst);
        replaced->next = retired;
        retired = replaced;
        used = live;
        freeUnreadTables();
    }

    // The tables that were replaced and that no reader counts on any more.
    void freeUnreadTables() noexcept {
        for (Generation** link = &retired; *link;) {
            Generation* generation = *link;
            if (!generation->unread()) {
                link = &generation->next;
                continue;
            }
            *link = generation->next;
            delete generation->slots.exchange(nullptr, std::memory_order_relaxed);
            generation->next = spare;
            spare = generation;
        }
    }

    // Making and taking apart instances; no call waits for it.
    std::mutex changes;
    Generation first;
    std::atomic<Generation*> current{&first};
    // Where a gone instance's entry was: probing goes on past it.
    Entry tombstone;
    Entry* freeEntries = nullptr;
    Generation* retired = nullptr;
    Generation* spare = nullptr;
    // Instances known, and slots holding an entry or a tombstone.
    std::size_t live = 0;
    std::size_t used = 0;
};

// The registry's count of live instances, for a question asked while the
// exit destroys statics: an atomic has nothing to destroy.
std::atomic<std::size_t> g_liveInstances{0};

Registry& registry() {
    // A static, not a block kept on the heap: the library may be unloaded,
    // and what it kept must go with it. A host makes no call while it
    // unloads the library.
    static Registry instance;
    return instance;
}

// The passes this thread holds, innermost first: each lives on the stack
// and links to the one outside it, so any depth is counted without room
// set aside.
thread_local const InstanceCalls::Pass* t_innermostPass = nullptr;

// One pass ended (or was refused). While the entry is closing, the delete
// may wait for it, or have left its end to the last pass.
void release(Entry& entry) {
    const std::uint32_t after = entry.state.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if ((after & kClosing) == 0)
        return;
    std::function<void()> finish;
    {
        const std::lock_guard<std::mutex> lock(entry.mutex);
        if (entry.passes() == 0 && entry.finish) {
            finish = std::move(entry.finish);
            entry.finish = nullptr;
        }
    }
    entry.callEnded.notify_all();
    if (finish)
        finish();
}

} // namespace

void InstanceCalls::add(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.changes);
    if (all.slotOf(instance))
        return;
    Entry* entry = all.takeEntry();
    try {
        all.makeRoom();
    } catch (...) {
        all.giveBack(entry);
        throw;
    }
    entry->instance.store(instance, std::memory_order_relaxed);
    Registry::place(*all.table(), entry);
    ++all.live;
    ++all.used;
    g_liveInstances.fetch_add(1, std::memory_order_release);
    // Opened last: a pass that found the entry before sees it closed.
    entry->state.fetch_and(kCountMask, std::memory_order_acq_rel);
}

void InstanceCalls::remove(const PluginCore* instance) {
    Registry& all = registry();
    // Dropped outside every lock: what it holds may take time to go.
    std::function<void()> dropped;
    {
        const std::lock_guard<std::mutex> lock(all.changes);
        Slot* slot = all.slotOf(instance);
        if (!slot)
            return;
        Entry* entry = slot->entry.load(std::memory_order_relaxed);
        slot->entry.store(&all.tombstone, std::memory_order_release);
        --all.live;
        g_liveInstances.fetch_sub(1, std::memory_order_release);
        entry->state.fetch_or(kClosing, std::memory_order_acq_rel);
        entry->instance.store(nullptr, std::memory_order_release);
        {
            const std::lock_guard<std::mutex> entryLock(entry->mutex);
            dropped = std::move(entry->finish);
            entry->finish = nullptr;
        }
        all.giveBack(entry);
    }
}

std::size_t InstanceCalls::liveInstances() {
    return g_liveInstances.load(std::memory_order_acquire);
}

bool InstanceCalls::releaseWithLibrary() {
    if (g_leftInPlace.load(std::memory_order_acquire) || liveInstances() != 0)
        return false;
    g_releasedWithLibrary.store(true, std::memory_order_release);
    return true;
}

InstanceCalls::Pass::Pass(const PluginCore* instance) noexcept
    : m_instance(instance) {
    Entry* entry = registry().find(instance);
    if (!entry)
        return;
    const std::uint32_t before = entry->state.fetch_add(1, std::memory_order_acq_rel);
    // Closed, or handed to another instance since it was found.
    if ((before & kClosing) != 0 || entry->instance.load(std::memory_order_acquire) != instance) {
        release(*entry);
        return;
    }
    m_entry = entry;
    m_outer = t_innermostPass;
    t_innermostPass = this;
}

InstanceCalls::Pass::~Pass() {
    if (!m_entry)
        return;
    // Passes end innermost first; one kept on the heap may not.
    for (const Pass** link = &t_innermostPass; *link; link = &(*link)->m_outer) {
        if (*link == this) {
            *link = m_outer;
            break;
        }
    }
    release(*static_cast<Entry*>(m_entry));
}

int InstanceCalls::Pass::heldOnThisThread(const PluginCore* instance) noexcept {
    int held = 0;
    for (const Pass* pass = t_innermostPass; pass; pass = pass->m_outer)
        held += pass->m_instance == instance ? 1 : 0;
    return held;
}

InstanceCalls::Close InstanceCalls::close(const PluginCore* instance) {
    Registry& all = registry();
    // Under the lock, so that a stale pointer's entry cannot change hands
    // between finding and closing it.
    const std::lock_guard<std::mutex> lock(all.changes);
    const Slot* slot = all.slotOf(instance);
    if (!slot)
        return Close::Unknown;
    Entry* entry = slot->entry.load(std::memory_order_relaxed);
    if (entry->state.fetch_or(kClosing, std::memory_order_acq_rel) & kClosing)
        return Close::AlreadyClosing;
    return Close::Closed;
}

bool InstanceCalls::isClosing(const PluginCore* instance) {
    const Entry* entry = registry().find(instance);
    return !entry || (entry->state.load(std::memory_order_acquire) & kClosing) != 0;
}

bool InstanceCalls::isBeingDeleted(const PluginCore* instance) {
    const Entry* entry = registry().find(instance);
    return entry && (entry->state.load(std::memory_order_acquire) & kClosing) != 0;
}

// The functions below serve a delete that closed the instance: its entry
// stays with it until the delete takes it apart.

bool InstanceCalls::waitForOtherCalls(const PluginCore* instance, std::uint32_t boundMs) {
    Entry* entry = registry().find(instance);
    if (!entry)
        return true;
    const int mine = Pass::heldOnThisThread(instance);
    std::unique_lock<std::mutex> lock(entry->mutex);
    return entry->callEnded.wait_for(lock, std::chrono::milliseconds(boundMs),
                                     [&] { return entry->passes() - mine <= 0; });
}

int InstanceCalls::callsInFlight(const PluginCore* instance) {
    const Entry* entry = registry().find(instance);
    return entry ? entry->passes() : 0;
}

bool InstanceCalls::leaveToLastCall(const PluginCore* instance, std::function<void()> finish) {
    Entry* entry = registry().find(instance);
    if (!entry)
        return false;
    const std::lock_guard<std::mutex> lock(entry->mutex);
    if (entry->passes() == 0)
        return false;
    entry->finish = std::move(finish);
    return true;
}
