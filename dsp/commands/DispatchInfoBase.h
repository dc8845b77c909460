#pragma once

#include <atomic>
#include <cstdint>

namespace DSP {

// The type-independent part of a parameter's dispatch record (see
// DispatchInfo): the passes that the dispatch table runs over all records,
// and the count of commands that the control side has posted and the
// processing side has not executed yet.
//
// Threads: the in-flight count is the one member both threads write. The
// control thread raises it before a command is posted, the processing side
// lowers it (release) after it has stored the command's value; Poll reads it
// with acquire, so once it reads 0 it also sees every value those commands
// stored. Poll and Notify run on the control thread; Invoke on the thread
// that finishes registration.
class DispatchInfoBase {
public:
    DispatchInfoBase() = default;
    // A copy is a new record: nothing of it is in flight.
    DispatchInfoBase(const DispatchInfoBase&) {}
    DispatchInfoBase& operator=(const DispatchInfoBase&) = delete;
    virtual ~DispatchInfoBase() = default;

    // Control side: picks up a value that the processing side changed;
    // true when there was one.
    virtual bool Poll() = 0;
    // Control side: announces what Poll picked up.
    virtual void Notify() = 0;
    // Hands the current value to the processing-side callback once.
    virtual void Invoke() = 0;

    std::int32_t GetInFlightCount() const noexcept { return inFlight.load(std::memory_order_acquire); }

protected:
    void RaiseInFlight() noexcept { inFlight.fetch_add(1, std::memory_order_acq_rel); }
    void LowerInFlight() noexcept { inFlight.fetch_sub(1, std::memory_order_release); }

private:
    std::atomic<std::int32_t> inFlight{0};
};

} // namespace DSP
