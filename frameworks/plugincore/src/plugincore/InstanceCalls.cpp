#include "plugincore/InstanceCalls.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Entry {
    // Closed by a delete, or gone: passes are refused.
    bool closing = false;
    // Passes held, per thread.
    std::vector<std::pair<std::thread::id, int>> calls;
    // Run by the last pass to end (a delete left to it).
    std::function<void()> finish;

    int total() const {
        int sum = 0;
        for (const auto& [thread, count] : calls)
            sum += count;
        return sum;
    }
    int on(std::thread::id thread) const {
        for (const auto& [holder, count] : calls)
            if (holder == thread)
                return count;
        return 0;
    }
};

struct Registry {
    std::mutex mutex;
    std::condition_variable callEnded;
    // Gone instances stay as closed entries, so that a call with a stale
    // address is refused; an address used again for a new instance
    // replaces its entry.
    std::unordered_map<const PluginCore*, Entry> entries;
};

Registry& registry() {
    // A static, not a block kept on the heap: the library may be unloaded,
    // and what it kept must go with it. A host makes no call while it
    // unloads the library.
    static Registry instance;
    return instance;
}

Entry* find(Registry& all, const PluginCore* instance) {
    const auto found = all.entries.find(instance);
    return found == all.entries.end() ? nullptr : &found->second;
}

} // namespace

void InstanceCalls::add(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.entries[instance] = Entry{};
}

void InstanceCalls::remove(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    if (Entry* entry = find(all, instance)) {
        entry->closing = true;
        entry->calls.clear();
        entry->finish = nullptr;
    }
}

InstanceCalls::Pass::Pass(const PluginCore* instance)
    : m_instance(instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    Entry* entry = find(all, instance);
    if (!entry)
        return;
    if (entry->closing) {
        m_admitted = false;
        return;
    }
    m_counted = true;
    const std::thread::id self = std::this_thread::get_id();
    for (auto& [thread, count] : entry->calls)
        if (thread == self) {
            ++count;
            return;
        }
    entry->calls.emplace_back(self, 1);
}

InstanceCalls::Pass::~Pass() {
    if (!m_counted)
        return;
    Registry& all = registry();
    std::function<void()> finish;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        Entry* entry = find(all, m_instance);
        if (!entry)
            return;
        const std::thread::id self = std::this_thread::get_id();
        const auto mine = std::find_if(entry->calls.begin(), entry->calls.end(),
                                       [&](const auto& held) { return held.first == self; });
        if (mine != entry->calls.end() && --mine->second == 0)
            entry->calls.erase(mine);
        if (entry->calls.empty()) {
            finish = std::move(entry->finish);
            entry->finish = nullptr;
        }
    }
    all.callEnded.notify_all();
    if (finish)
        finish();
}

InstanceCalls::Close InstanceCalls::close(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    Entry* entry = find(all, instance);
    if (!entry)
        return Close::Unknown;
    if (entry->closing)
        return Close::AlreadyClosing;
    entry->closing = true;
    return Close::Closed;
}

void InstanceCalls::reopen(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    if (Entry* entry = find(all, instance))
        entry->closing = false;
}

bool InstanceCalls::isClosing(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const Entry* entry = find(all, instance);
    return entry && entry->closing;
}

bool InstanceCalls::waitForOtherCalls(const PluginCore* instance, std::thread::id alsoExcept,
                                      std::uint32_t boundMs) {
    Registry& all = registry();
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(all.mutex);
    return all.callEnded.wait_for(lock, std::chrono::milliseconds(boundMs), [&] {
        const Entry* entry = find(all, instance);
        if (!entry)
            return true;
        int others = entry->total() - entry->on(self);
        if (alsoExcept != self)
            others -= entry->on(alsoExcept);
        return others == 0;
    });
}

int InstanceCalls::callsInFlight(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const Entry* entry = find(all, instance);
    return entry ? entry->total() : 0;
}

int InstanceCalls::callsOnThisThread(const PluginCore* instance) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const Entry* entry = find(all, instance);
    return entry ? entry->on(std::this_thread::get_id()) : 0;
}

bool InstanceCalls::leaveToLastCall(const PluginCore* instance, std::function<void()> finish) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    Entry* entry = find(all, instance);
    if (!entry || entry->calls.empty())
        return false;
    entry->finish = std::move(finish);
    return true;
}
