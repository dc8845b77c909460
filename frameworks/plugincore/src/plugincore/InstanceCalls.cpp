#include "plugincore/InstanceCalls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace {

// The entry's state word: the passes held on it by every thread, and the
// flag of a delete begun (or of an instance gone).
constexpr std::uint32_t kClosing = 0x80000000u;
constexpr std::uint32_t kCountMask = ~kClosing;

struct Entry {
    explicit Entry(const PluginCore* owner, Entry* following)
        : instance(owner)
        , next(following) {}

    // Both fixed before the entry is published.
    const PluginCore* const instance;
    Entry* const next;

    std::atomic<std::uint32_t> state{0};

    // Taken only once the entry is closing: by the delete, and by the
    // passes that end meanwhile.
    std::mutex mutex;
    std::condition_variable callEnded;
    // Run by the last pass to end (a delete left to it).
    std::function<void()> finish;

    int passes() const noexcept { return static_cast<int>(state.load(std::memory_order_acquire) & kCountMask); }
};

// Entries are found without a lock: each bucket is a chain that only ever
// grows at its head, and an entry stays until the library is unloaded. Gone
// instances stay as closed entries, so that a call with a stale address is
// refused; an address used again for a new instance opens its entry again.
struct Registry {
    static constexpr std::size_t kBuckets = 256;

    // Making and taking apart instances; no call waits for it.
    std::mutex changes;
    std::atomic<Entry*> buckets[kBuckets] = {};

    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry() {
        for (std::atomic<Entry*>& bucket : buckets) {
            Entry* entry = bucket.load(std::memory_order_relaxed);
            while (entry) {
                Entry* const next = entry->next;
                delete entry;
                entry = next;
            }
        }
    }

    static std::size_t bucketOf(const PluginCore* instance) noexcept {
        // Instances are heap blocks: the low bits say little.
        const auto bits = reinterpret_cast<std::uintptr_t>(instance);
        return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 56) % kBuckets;
    }

    Entry* find(const PluginCore* instance) const noexcept {
        for (Entry* entry = buckets[bucketOf(instance)].load(std::memory_order_acquire); entry;
             entry = entry->next)
            if (entry->instance == instance)
                return entry;
        return nullptr;
    }
};

Registry& registry() {
    // A static, not a block kept on the heap: the library may be unloaded,
    // and what it kept must go with it. A host makes no call while it
    // unloads the library.
    static Registry instance;
    return instance;
}

// The passes this thread holds, innermost last. Fixed room, as the audio
// thread holds them too; deeper ones go unrecorded and count as another
// thread's (a delete then leaves the instance to the last of them).
constexpr int kRecordedPasses = 16;
thread_local const PluginCore* t_passes[kRecordedPasses];
thread_local int t_passCount = 0;

int passesOnThisThread(const PluginCore* instance) noexcept {
    int mine = 0;
    const int recorded = t_passCount < kRecordedPasses ? t_passCount : kRecordedPasses;
    for (int i = 0; i < recorded; ++i)
        if (t_passes[i] == instance)
            ++mine;
    return mine;
}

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

namespace {

// The entry of a gone instance serves the new one at its address. The
// registry's change lock is held.
void reopenEntry(Entry& entry) {
    {
        const std::lock_guard<std::mutex> entryLock(entry.mutex);
        entry.finish = nullptr;
    }
    entry.state.fetch_and(kCountMask, std::memory_order_acq_rel);
}

} // namespace

void InstanceCalls::add(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.changes);
    if (Entry* entry = all.find(instance)) {
        reopenEntry(*entry);
        return;
    }
    std::atomic<Entry*>& bucket = all.buckets[Registry::bucketOf(instance)];
    bucket.store(new Entry(instance, bucket.load(std::memory_order_relaxed)), std::memory_order_release);
}

void InstanceCalls::renew(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.changes);
    if (Entry* entry = all.find(instance))
        reopenEntry(*entry);
}

void InstanceCalls::remove(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.changes);
    if (Entry* entry = all.find(instance)) {
        entry->state.fetch_or(kClosing, std::memory_order_acq_rel);
        const std::lock_guard<std::mutex> entryLock(entry->mutex);
        entry->finish = nullptr;
    }
}

InstanceCalls::Pass::Pass(const PluginCore* instance) {
    Entry* entry = registry().find(instance);
    if (!entry)
        return;
    if (entry->state.fetch_add(1, std::memory_order_acq_rel) & kClosing) {
        m_admitted = false;
        release(*entry);
        return;
    }
    m_entry = entry;
    if (t_passCount < kRecordedPasses)
        t_passes[t_passCount] = instance;
    ++t_passCount;
}

InstanceCalls::Pass::~Pass() {
    if (!m_entry)
        return;
    --t_passCount;
    release(*static_cast<Entry*>(m_entry));
}

InstanceCalls::Close InstanceCalls::close(const PluginCore* instance) {
    Entry* entry = registry().find(instance);
    if (!entry)
        return Close::Unknown;
    if (entry->state.fetch_or(kClosing, std::memory_order_acq_rel) & kClosing)
        return Close::AlreadyClosing;
    return Close::Closed;
}

void InstanceCalls::reopen(const PluginCore* instance) {
    if (Entry* entry = registry().find(instance))
        entry->state.fetch_and(kCountMask, std::memory_order_acq_rel);
}

bool InstanceCalls::isClosing(const PluginCore* instance) {
    const Entry* entry = registry().find(instance);
    return entry && (entry->state.load(std::memory_order_acquire) & kClosing) != 0;
}

bool InstanceCalls::waitForOtherCalls(const PluginCore* instance, std::uint32_t boundMs) {
    Entry* entry = registry().find(instance);
    if (!entry)
        return true;
    const int mine = passesOnThisThread(instance);
    std::unique_lock<std::mutex> lock(entry->mutex);
    return entry->callEnded.wait_for(lock, std::chrono::milliseconds(boundMs),
                                     [&] { return entry->passes() - mine <= 0; });
}

int InstanceCalls::callsInFlight(const PluginCore* instance) {
    const Entry* entry = registry().find(instance);
    return entry ? entry->passes() : 0;
}

int InstanceCalls::callsOnThisThread(const PluginCore* instance) {
    return passesOnThisThread(instance);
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
