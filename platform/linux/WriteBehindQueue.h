#pragma once

#include "platform/WriteBehind.h"
#include "platform/linux/SettingsChange.h"
#include "platform/linux/SettingsDocument.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

namespace Platform {

template <typename T>
class NeverDestroyed;

// The process's writer of the plug-in's own files (platform/WriteBehind.h):
// what callers hand over, by path, and the one thread that writes it.
//
// A settings document's pending changes are kept as the callers made them
// and applied, in order, to the document as it is on disk when it is
// written, under its lock (SettingsFiles::changeDocumentOutcome), so that
// other processes' changes to other values stay; changes that come while a
// write is under way go into the next one, and a later value of one that is
// still waiting takes its place there. A document that could not be stored
// keeps its changes and is tried again after a pause that grows from one
// second to half a minute, and a second after its last try when a new change
// comes. A file's content is the newest handed over; a failed write of it is
// not tried again, the file keeping its previous content.
//
// Documents and files are written one at a time, the one whose oldest change
// came first first. The thread starts at the first change, waits without a
// timeout while nothing is due, and is never woken otherwise.
//
// Threads: any thread may call any member; one mutex guards the books, and
// is never held across a write or another call out. Made once and never
// destroyed, since the thread uses it up to its last instruction, past the
// exit's destruction of statics when a write outlasts the exit's bound.
class WriteBehindQueue {
public:
    static WriteBehindQueue& process() noexcept;

    // Takes the changes of the document, after those taken before.
    void change(const SettingsFiles::DocumentFiles& files, std::chrono::milliseconds lockWait,
                std::vector<SettingsFiles::ValueChange> changes);

    // The document as this process sees it: what read gives (the one on
    // disk), with the changes not yet written applied. Null when there is
    // none. The pending changes are looked at before the disk is read, so a
    // write that ends in between is never missed.
    std::shared_ptr<const SettingsFiles::Key>
    document(const SettingsFiles::DocumentFiles& files,
             const std::function<std::shared_ptr<const SettingsFiles::Key>()>& read);

    // The base names of the documents in the folder with changes pending.
    std::vector<std::string> pendingDocuments(const std::string& folder);

    // Has the document's pending changes written now and waits until they
    // have been tried, at most the bound.
    void settle(const std::string& document, std::chrono::milliseconds bound);

    void replace(const std::string& path, std::string bytes);
    std::optional<std::string> pendingContent(const std::string& path);

    bool flush(std::chrono::milliseconds bound);
    bool end(std::chrono::milliseconds bound);

    void setExitBound(std::chrono::milliseconds bound) noexcept;

private:
    using Clock = std::chrono::steady_clock;
    using Changes = std::vector<SettingsFiles::ValueChange>;

    enum class LastTry { None, Stored, Locked, Failed };

    struct Item {
        bool isDocument = false;
        SettingsFiles::DocumentFiles files;
        std::chrono::milliseconds lockWait{0};
        // The document's changes not yet stored, those being written first.
        std::shared_ptr<const Changes> changes;
        std::size_t inFlight = 0;
        // The last document this process saw, made from viewBase and
        // viewChanges.
        std::shared_ptr<const SettingsFiles::Key> viewBase;
        std::shared_ptr<const Changes> viewChanges;
        std::shared_ptr<const SettingsFiles::Key> view;
        // A file's newest content, and the content being written.
        std::shared_ptr<const std::string> content;
        std::shared_ptr<const std::string> writing;

        // When its oldest pending change came, in the queue's count.
        std::uint64_t order = 0;
        Clock::time_point lastTry{};
        Clock::time_point retryAt{};
        Clock::duration retryPause{};
        LastTry lastOutcome = LastTry::None;
        // The flush round in which it was last tried.
        std::uint64_t triedInRound = 0;
        bool busy = false;

        bool pending() const { return isDocument ? changes && !changes->empty() : content != nullptr; }
    };

    friend class NeverDestroyed<WriteBehindQueue>;
    WriteBehindQueue() = default;

    Item& itemFor(const std::string& path, bool isDocument);
    // After a change was taken: the writer is started or woken, or the
    // change written here when there can be no writer.
    void changed(std::unique_lock<std::mutex>& lock, const std::string& path);
    bool startWriter(std::unique_lock<std::mutex>& lock);
    void joinEndedWriter(std::unique_lock<std::mutex>& lock);
    void run();
    // Notes where the writer's stack lies, on the writer's thread.
    void recordWriterStack() noexcept;
    std::optional<std::string> nextDue(Clock::time_point now, Clock::time_point& wakeAt) const;
    // Writes the item once, the mutex released meanwhile.
    void attempt(std::unique_lock<std::mutex>& lock, const std::string& path);
    void settleAttempt(Item& item, SettingsFiles::ChangeOutcome outcome, std::size_t written);
    bool waitForRound(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                      const std::function<bool(const std::string&)>& concerned);
    // At the end: everything tried once, and what another process keeps
    // locked tried again until the deadline, since waiting out the other
    // holders is all that is left to do.
    void drain(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);
    // Ends the writer's thread: joined when it ended by the deadline.
    bool stopWriter(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);
    void reportUnsaved(const char* when, std::chrono::milliseconds waited) const;
    void closeForGood() noexcept;

    static void* threadMain(void* queue) noexcept;
    static void registerProcessHooks() noexcept;
    static void atExit() noexcept;
    static void beforeFork() noexcept;
    static void afterForkInParent() noexcept;
    static void afterForkInChild() noexcept;

    std::mutex m_mutex;
    std::condition_variable m_wake;    // the writer waits for what is due
    std::condition_variable m_settled; // flushes wait for the writer's tries
    std::map<std::string, Item> m_items;
    std::uint64_t m_nextOrder = 0;
    std::uint64_t m_round = 0;
    pthread_t m_thread{};
    bool m_threadStarted = false; // a thread to join
    bool m_threadEnded = false;   // it left its loop
    bool m_stopAsked = false;
    bool m_joining = false;
    // The running writer's stack, for a forked child's leak check.
    void* m_writerStack = nullptr;
    std::size_t m_writerStackBytes = 0;
    // After the exit handler: changes are written on the caller's thread.
    bool m_closedForGood = false;
    std::atomic<long long> m_exitBoundMs{kWritesBehindExitBound.count()};
};

// The replacement of one of the plug-in's own files, through the tests' seam
// (setOwnFileReplacer).
bool replaceOwnFile(const std::string& path, std::string_view bytes);

} // namespace Platform
