#include "platform/linux/WriteBehindQueue.h"

#include "platform/ReplaceFile.h"
#include "platform/ThreadControl.h"
#include "platform/linux/NeverDestroyed.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace Platform {

namespace {

// A document that could not be stored is tried again after this pause,
// doubled at each failure up to the longest: a full disk or a lock held for
// long costs a try now and then, not a busy loop.
constexpr std::chrono::milliseconds kFirstRetryPause{1000};
constexpr std::chrono::milliseconds kLongestRetryPause{30000};

std::atomic<OwnFileReplacer> g_ownFileReplacer{nullptr};

SettingsFiles::ChangeOutcome writeDocumentChanges(const SettingsFiles::DocumentFiles& files,
                                                  std::chrono::milliseconds lockWait,
                                                  const std::vector<SettingsFiles::ValueChange>& changes) {
    try {
        return SettingsFiles::changeDocumentOutcome(files, lockWait,
                                                    [&](std::unique_ptr<SettingsFiles::Key>& top) {
                                                        return SettingsFiles::applyChanges(changes, top);
                                                    });
    } catch (const std::exception&) {
        return SettingsFiles::ChangeOutcome::Failed;
    }
}

long long millisecondsOf(std::chrono::milliseconds duration) {
    return static_cast<long long>(duration.count());
}

} // namespace

bool replaceOwnFile(const std::string& path, std::string_view bytes) {
    if (const OwnFileReplacer replacer = g_ownFileReplacer.load(std::memory_order_acquire))
        return replacer(path, bytes);
    return replaceFile(path, bytes, FileMode::Private);
}

WriteBehindQueue& WriteBehindQueue::process() noexcept {
    static NeverDestroyed<WriteBehindQueue> queue;
    return queue.get();
}

WriteBehindQueue::Item& WriteBehindQueue::itemFor(const std::string& path, bool isDocument) {
    auto [it, added] = m_items.try_emplace(path);
    Item& item = it->second;
    if (added)
        item.isDocument = isDocument;
    if (!item.pending())
        item.order = ++m_nextOrder;
    return item;
}

void WriteBehindQueue::change(const SettingsFiles::DocumentFiles& files, std::chrono::milliseconds lockWait,
                              std::vector<SettingsFiles::ValueChange> changes) {
    using Kind = SettingsFiles::ValueChange::Kind;
    if (changes.empty())
        return;
    registerProcessHooks();
    const std::string path = files.document();
    std::unique_lock<std::mutex> lock(m_mutex);
    Item& item = itemFor(path, true);
    item.files = files;
    item.lockWait = lockWait;
    // Copied, not changed in place: a reader may be applying the list it
    // took, and the writer writing its first changes.
    auto next = item.changes ? std::make_shared<Changes>(*item.changes) : std::make_shared<Changes>();
    for (SettingsFiles::ValueChange& change : changes) {
        // A later value of one still waiting takes its place, keeping the
        // spelling the first setting gave it: a drag's steps are not each
        // written. A deletion on the way keeps the order.
        bool merged = false;
        for (std::size_t i = next->size(); change.kind == Kind::Set && i-- > item.inFlight;) {
            SettingsFiles::ValueChange& earlier = (*next)[i];
            if (earlier.kind != Kind::Set)
                break;
            if (earlier.sameValueAs(change)) {
                earlier.value = std::move(change.value);
                merged = true;
                break;
            }
        }
        if (!merged)
            next->push_back(std::move(change));
    }
    item.changes = std::move(next);
    changed(lock, path);
}

std::shared_ptr<const SettingsFiles::Key>
WriteBehindQueue::document(const SettingsFiles::DocumentFiles& files,
                           const std::function<std::shared_ptr<const SettingsFiles::Key>()>& read) {
    const std::string path = files.document();
    std::shared_ptr<const Changes> changes;
    std::shared_ptr<const SettingsFiles::Key> viewBase;
    std::shared_ptr<const SettingsFiles::Key> view;
    bool haveView = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_items.find(path);
        if (it != m_items.end() && it->second.pending()) {
            changes = it->second.changes;
            haveView = it->second.viewChanges == changes;
            if (haveView) {
                viewBase = it->second.viewBase;
                view = it->second.view;
            }
        }
    }
    std::shared_ptr<const SettingsFiles::Key> base = read();
    if (!changes)
        return base;
    if (haveView && viewBase == base)
        return view;
    std::shared_ptr<const SettingsFiles::Key> made = SettingsFiles::documentWithChanges(base, *changes);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_items.find(path);
    if (it != m_items.end() && it->second.changes == changes) {
        it->second.viewBase = std::move(base);
        it->second.viewChanges = changes;
        it->second.view = made;
    }
    return made;
}

std::vector<std::string> WriteBehindQueue::pendingDocuments(const std::string& folder) {
    std::vector<std::string> bases;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [path, item] : m_items) {
        if (item.isDocument && item.pending() && item.files.folder == folder)
            bases.push_back(item.files.base);
    }
    return bases;
}

void WriteBehindQueue::settle(const std::string& document, std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto it = m_items.find(document);
    if (it == m_items.end() || !it->second.pending())
        return;
    waitForRound(lock, deadline, [&](const std::string& path) { return path == document; });
}

void WriteBehindQueue::replace(const std::string& path, std::string bytes) {
    registerProcessHooks();
    auto content = std::make_shared<const std::string>(std::move(bytes));
    std::unique_lock<std::mutex> lock(m_mutex);
    Item& item = itemFor(path, false);
    item.content = std::move(content);
    changed(lock, path);
}

std::optional<std::string> WriteBehindQueue::pendingContent(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_items.find(path);
    if (it == m_items.end() || it->second.isDocument)
        return std::nullopt;
    if (it->second.content)
        return *it->second.content;
    if (it->second.writing)
        return *it->second.writing;
    return std::nullopt;
}

bool WriteBehindQueue::flush(std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_items.empty())
        return true;
    waitForRound(lock, deadline, [](const std::string&) { return true; });
    return std::none_of(m_items.begin(), m_items.end(),
                        [](const auto& entry) { return entry.second.pending() || entry.second.busy; });
}

bool WriteBehindQueue::end(std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    std::unique_lock<std::mutex> lock(m_mutex);
    // After the exit handler, which waited already: the process is ending,
    // and the core with it.
    if (m_closedForGood)
        return !m_threadStarted || m_threadEnded;
    drain(lock, deadline);
    if (!stopWriter(lock, deadline))
        return false;
    // The code goes now, and with it what it could not write, and the books
    // its never-destroyed statics hold on the heap.
    reportUnsaved("the plug-in was unloaded", bound);
    m_items.clear();
    SettingsFiles::releaseBooks();
    return true;
}

void WriteBehindQueue::setExitBound(std::chrono::milliseconds bound) noexcept {
    m_exitBoundMs.store(bound.count());
}

void WriteBehindQueue::changed(std::unique_lock<std::mutex>& lock, const std::string& path) {
    Item& item = m_items.at(path);
    if (item.lastOutcome == LastTry::Locked || item.lastOutcome == LastTry::Failed)
        item.retryAt = std::min(item.retryAt, item.lastTry + kFirstRetryPause);
    if (!m_closedForGood && startWriter(lock)) {
        m_wake.notify_one();
        return;
    }
    // No writer can run: after the exit handler (a static's destructor
    // storing its value), or without a thread. Written here, then.
    if (!item.busy)
        attempt(lock, path);
}

bool WriteBehindQueue::startWriter(std::unique_lock<std::mutex>& lock) {
    if (m_threadStarted && !m_threadEnded) {
        // Asked to end by an unload that found it busy; there is work again.
        m_stopAsked = false;
        return true;
    }
    joinEndedWriter(lock);
    if (m_threadStarted)
        return true;
    // The host's signals go to the host's threads.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    const bool made = pthread_create(&m_thread, nullptr, &WriteBehindQueue::threadMain, this) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (!made)
        return false;
    m_threadStarted = true;
    m_threadEnded = false;
    m_stopAsked = false;
    return true;
}

void WriteBehindQueue::joinEndedWriter(std::unique_lock<std::mutex>& lock) {
    while (m_threadStarted && m_threadEnded) {
        if (m_joining) {
            m_settled.wait(lock);
            continue;
        }
        // It has left its loop: the join waits for its last instructions.
        m_joining = true;
        const pthread_t thread = m_thread;
        lock.unlock();
        pthread_join(thread, nullptr);
        lock.lock();
        m_joining = false;
        m_threadStarted = false;
        m_threadEnded = false;
        m_settled.notify_all();
    }
}

void* WriteBehindQueue::threadMain(void* queue) noexcept {
    systemThreadControl().setThreadName(std::nullopt, "kv-writer");
    static_cast<WriteBehindQueue*>(queue)->run();
    return nullptr;
}

void WriteBehindQueue::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    recordWriterStack();
    while (!m_stopAsked) {
        Clock::time_point wakeAt = Clock::time_point::max();
        std::optional<std::string> due;
        try {
            due = nextDue(Clock::now(), wakeAt);
        } catch (const std::exception&) {
            // No memory for a path: the next change or flush tries again.
        }
        if (due) {
            attempt(lock, *due);
            continue;
        }
        if (wakeAt == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, wakeAt);
    }
    m_threadEnded = true;
    m_settled.notify_all();
}

void WriteBehindQueue::recordWriterStack() noexcept {
    m_writerStack = nullptr;
    m_writerStackBytes = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* low = nullptr;
    std::size_t bytes = 0;
    if (pthread_attr_getstack(&attributes, &low, &bytes) == 0) {
        m_writerStack = low;
        m_writerStackBytes = bytes;
    }
    pthread_attr_destroy(&attributes);
}

std::optional<std::string> WriteBehindQueue::nextDue(Clock::time_point now, Clock::time_point& wakeAt) const {
    const std::pair<const std::string, Item>* first = nullptr;
    for (const auto& entry : m_items) {
        const Item& item = entry.second;
        if (item.busy || !item.pending())
            continue;
        const bool failed = item.lastOutcome == LastTry::Locked || item.lastOutcome == LastTry::Failed;
        if (failed && item.triedInRound >= m_round && item.retryAt > now) {
            wakeAt = std::min(wakeAt, item.retryAt);
            continue;
        }
        if (!first || item.order < first->second.order)
            first = &entry;
    }
    if (!first)
        return std::nullopt;
    return first->first;
}

void WriteBehindQueue::attempt(std::unique_lock<std::mutex>& lock, const std::string& path) {
    const auto found = m_items.find(path);
    if (found == m_items.end() || found->second.busy || !found->second.pending())
        return;
    // Only this try changes or removes a busy item, so the reference holds
    // while the mutex is released.
    Item& item = found->second;
    item.busy = true;
    item.triedInRound = m_round;
    item.lastTry = Clock::now();
    if (item.isDocument) {
        const std::shared_ptr<const Changes> batch = item.changes;
        item.inFlight = batch->size();
        const SettingsFiles::DocumentFiles files = item.files;
        const std::chrono::milliseconds lockWait = item.lockWait;
        lock.unlock();
        const SettingsFiles::ChangeOutcome outcome = writeDocumentChanges(files, lockWait, *batch);
        lock.lock();
        settleAttempt(item, outcome, batch->size());
    } else {
        const std::shared_ptr<const std::string> content = std::move(item.content);
        item.writing = content;
        lock.unlock();
        try {
            // A file that cannot be written keeps its previous content.
            replaceOwnFile(path, *content);
        } catch (const std::exception&) {
        }
        lock.lock();
        item.writing.reset();
        item.lastOutcome = LastTry::Stored;
    }
    item.busy = false;
    if (!item.pending())
        m_items.erase(found);
    m_settled.notify_all();
}

void WriteBehindQueue::settleAttempt(Item& item, SettingsFiles::ChangeOutcome outcome, std::size_t written) {
    using SettingsFiles::ChangeOutcome;
    item.inFlight = 0;
    if (outcome == ChangeOutcome::Stored || outcome == ChangeOutcome::Unchanged) {
        item.lastOutcome = LastTry::Stored;
        item.retryPause = Clock::duration::zero();
        try {
            if (item.changes->size() == written)
                item.changes.reset();
            else
                item.changes = std::make_shared<const Changes>(
                    item.changes->begin() + static_cast<long>(written), item.changes->end());
        } catch (const std::exception&) {
            // Kept whole: written again with the rest, to the same effect.
        }
        // What came meanwhile waits behind the others.
        item.order = ++m_nextOrder;
        item.view.reset();
        item.viewBase.reset();
        item.viewChanges.reset();
        return;
    }
    item.lastOutcome = outcome == ChangeOutcome::Locked ? LastTry::Locked : LastTry::Failed;
    item.retryPause = item.retryPause == Clock::duration::zero()
                          ? Clock::duration(kFirstRetryPause)
                          : std::min<Clock::duration>(item.retryPause * 2, kLongestRetryPause);
    item.retryAt = Clock::now() + item.retryPause;
}

bool WriteBehindQueue::waitForRound(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                                    const std::function<bool(const std::string&)>& concerned) {
    const std::uint64_t round = ++m_round;
    const auto settled = [&] {
        return std::none_of(m_items.begin(), m_items.end(), [&](const auto& entry) {
            const Item& item = entry.second;
            return concerned(entry.first) && (item.busy || (item.pending() && item.triedInRound < round));
        });
    };
    if (m_closedForGood || !m_threadStarted || m_threadEnded || m_stopAsked) {
        // No writer to ask: the caller, who is willing to wait, writes.
        std::vector<std::string> paths;
        for (const auto& [path, item] : m_items) {
            if (concerned(path) && item.pending())
                paths.push_back(path);
        }
        for (const std::string& path : paths) {
            if (Clock::now() >= deadline)
                break;
            attempt(lock, path);
        }
    } else {
        m_wake.notify_one();
    }
    return m_settled.wait_until(lock, deadline, settled);
}

void WriteBehindQueue::drain(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
    const auto everything = [](const std::string&) {
        return true;
    };
    const auto lockedByAnother = [&] {
        return std::any_of(m_items.begin(), m_items.end(), [](const auto& entry) {
            return entry.second.pending() && !entry.second.busy &&
                   entry.second.lastOutcome == LastTry::Locked;
        });
    };
    if (m_items.empty())
        return;
    waitForRound(lock, deadline, everything);
    while (Clock::now() < deadline && lockedByAnother())
        waitForRound(lock, deadline, everything);
}

bool WriteBehindQueue::stopWriter(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
    if (!m_threadStarted)
        return true;
    m_stopAsked = true;
    m_wake.notify_all();
    if (!m_settled.wait_until(lock, deadline, [&] { return m_threadEnded; }))
        return false;
    joinEndedWriter(lock);
    return true;
}

void WriteBehindQueue::reportUnsaved(const char* when, std::chrono::milliseconds waited) const {
    for (const auto& [path, item] : m_items) {
        if (!item.pending() && !item.busy)
            continue;
        std::string why;
        if (item.busy)
            why = "its writing had not ended after " + std::to_string(millisecondsOf(waited)) + " ms";
        else if (item.lastOutcome == LastTry::Locked)
            why = "it stayed locked by another process";
        else if (item.lastOutcome == LastTry::Failed)
            why = "it could not be written";
        else
            why = "its writing had not begun after " + std::to_string(millisecondsOf(waited)) + " ms";
        std::fprintf(stderr, "%s \"%s\": changes to it could not be saved before %s (%s).\n",
                     item.isDocument ? "Settings file" : "File", path.c_str(), when, why.c_str());
    }
}

void WriteBehindQueue::closeForGood() noexcept {
    try {
        const std::chrono::milliseconds bound(m_exitBoundMs.load());
        const Clock::time_point deadline = Clock::now() + bound;
        // A host may exit from a signal handler, on a thread that holds the
        // mutex: the exit waits for it a while, never for good.
        std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
        while (!lock.try_lock()) {
            if (Clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        drain(lock, deadline);
        m_closedForGood = true;
        // A writer still busy at the bound is left to run on: what it uses
        // is never destroyed, and it leaves its loop once its write is over.
        stopWriter(lock, deadline);
        reportUnsaved("the process ended", bound);
    } catch (...) {
    }
}

void WriteBehindQueue::registerProcessHooks() noexcept {
    static std::atomic<bool> registered{false};
    if (registered.exchange(true))
        return;
    callAroundFork(&WriteBehindQueue::beforeFork, &WriteBehindQueue::afterForkInParent,
                   &WriteBehindQueue::afterForkInChild);
    // Registered before the writer can first run: the statics it makes on
    // its way (the document cache, the reports, the account tables) are
    // never destroyed, and those it finds made are destroyed after this.
    std::atexit(&WriteBehindQueue::atExit);
}

void WriteBehindQueue::atExit() noexcept {
    process().closeForGood();
}

// The books are whole across the fork: the child starts from them.
void WriteBehindQueue::beforeFork() noexcept {
    process().m_mutex.lock();
}

void WriteBehindQueue::afterForkInParent() noexcept {
    process().m_mutex.unlock();
}

// None of the parent's threads runs here, and what the parent had pending is
// the parent's to write: the child starts with nothing, and a writer of its
// own at its first change. The condition variables may count the parent's
// waiters, who will never leave them, so they are made anew.
void WriteBehindQueue::afterForkInChild() noexcept {
    WriteBehindQueue& queue = process();
#if defined(__SANITIZE_ADDRESS__)
    // The parent's writer may have been amid a write: what it held then stays
    // in this copy of its stack, never freed here, as a thread the child
    // does not have can free nothing. LeakSanitizer cannot scan a thread
    // that is not there, and would call it a leak at the child's exit: the
    // stack counts as a root instead.
    if (queue.m_threadStarted && !queue.m_threadEnded && queue.m_writerStackBytes > 0)
        __lsan_register_root_region(queue.m_writerStack, queue.m_writerStackBytes);
#endif
    queue.m_items.clear();
    queue.m_threadStarted = false;
    queue.m_threadEnded = false;
    queue.m_stopAsked = false;
    queue.m_joining = false;
    new (&queue.m_wake) std::condition_variable();
    new (&queue.m_settled) std::condition_variable();
    queue.m_mutex.unlock();
}

void replaceFileBehind(const std::string& path, std::string bytes) {
    WriteBehindQueue::process().replace(path, std::move(bytes));
}

std::optional<std::string> contentWrittenBehind(const std::string& path) {
    return WriteBehindQueue::process().pendingContent(path);
}

bool flushWritesBehind(std::chrono::milliseconds bound) {
    return WriteBehindQueue::process().flush(bound);
}

bool endWritesBehind(std::chrono::milliseconds bound) {
    return WriteBehindQueue::process().end(bound);
}

OwnFileReplacer setOwnFileReplacer(OwnFileReplacer replacer) noexcept {
    return g_ownFileReplacer.exchange(replacer, std::memory_order_acq_rel);
}

void setWritesBehindExitBound(std::chrono::milliseconds bound) noexcept {
    WriteBehindQueue::process().setExitBound(bound);
}

} // namespace Platform
