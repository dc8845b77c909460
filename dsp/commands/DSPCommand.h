#pragma once

#include <atomic>

namespace DSP {

// A change carried from the control side to the processing side through an
// element's mailbox, executed there and handed back to the control side,
// which then deletes it or posts it again.
//
// Threads: the poster creates the command on the control thread; from
// PostCommand on it belongs to the mailbox. Execute() runs on the processing
// thread inside the processing lock (or on the control thread holding that
// lock when no audio is running). Settling and deletion happen on the control
// thread. Finish() may be called from either side while the command is in
// flight: the finished flag is the one member both threads may write, so it
// is atomic; the repost flag belongs to whichever side holds the command.
class DSPCommand {
public:
    DSPCommand() = default;
    virtual ~DSPCommand() = default;
    DSPCommand(const DSPCommand&) = delete;
    DSPCommand& operator=(const DSPCommand&) = delete;

    // The command's work. True keeps it posted (it runs again on a later
    // drain), false when it is done.
    virtual bool Execute() = 0;
    // A command that answers true keeps its repost flag when it comes back to
    // the control side and is posted again.
    virtual bool IsRecurring() { return false; }
    virtual bool ShouldRepost() { return repost; }
    // A finished command is never posted again.
    virtual void Finish() { finished.store(true, std::memory_order_release); }

    bool IsFinished() const noexcept { return finished.load(std::memory_order_acquire); }
    void ClearRepost() noexcept { repost = false; }

    // The control side's rule for a command that came back: a finished
    // command loses its repost flag, and so does one that still wants
    // reposting but is not recurring. Afterwards ShouldRepost() tells whether
    // it goes back into the Process FIFO.
    void Settle() {
        if (IsFinished()) {
            repost = false;
        }
        if (ShouldRepost() && !IsRecurring()) {
            repost = false;
        }
    }

private:
    bool repost = true;
    std::atomic<bool> finished{false};
};

} // namespace DSP
