#pragma once

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace DSP {

class DSPCommand;

// A ring of command pointers between the control and the processing side:
// each element has a "%1 Process FIFO" (growable) towards the processing
// thread and a "%1 UI FIFO" (fixed) back to the control thread. A ring of n
// slots holds n - 1 commands. The FIFO does not own what it holds.
//
// Threads: pushes hold the write lock ("%1 Write Lock"); pops take no lock,
// and there is one popper at a time (the processing lock serialises the
// Process FIFO's, the control thread pops the UI FIFO), so one pusher and one
// popper run side by side. The slot is written before the write index is
// published (release) and read before the read index moves on; the other end
// reads the index with acquire. A push into a full growable FIFO doubles it,
// which allocates: only the control thread may push into a growable FIFO.
// The growth keeps a pop out while it moves the slots: the pop announces
// itself, the growth announces itself, each then looks at the other's flag
// (both sequentially consistent), and a pop that meets a growth answers
// "empty" at once while a growth that meets a pop waits for it to finish.
// So the popper never waits; the pusher waits at most for one pop. Pushing
// into a fixed FIFO and popping never allocate, lock or make a system call,
// and may run on the audio thread.
class CommandFifo : noncopyable {
public:
    static constexpr std::uint32_t kInitialSlots = 512;

    CommandFifo(const String& name, std::uint32_t slots, bool growable);
    ~CommandFifo();

    // True when stored. A growable FIFO always stores (it grows when full);
    // a fixed one refuses when full and the command stays with the caller.
    bool Push(DSPCommand* command);
    // True when a command was taken; out is untouched otherwise. False also
    // while a growth is moving the slots: the commands wait for the next pop.
    bool Pop(DSPCommand*& out) noexcept;

    // Snapshots for the thread that owns the corresponding end.
    bool IsEmpty() const noexcept;
    bool IsFull() const noexcept;
    std::uint32_t GetSlotCount() const noexcept { return m_slotCount; }
    std::uint32_t GetReadIndex() const noexcept { return m_readIndex.load(std::memory_order_acquire); }
    std::uint32_t GetWriteIndex() const noexcept { return m_writeIndex.load(std::memory_order_acquire); }

    const String& GetName() const noexcept { return m_name; }
    bool IsGrowable() const noexcept { return m_growable; }
    // The write lock, for a caller that must check for room and push as one
    // step (it is re-entrant, so Push may take it again).
    Atomic::CriticalSection& GetWriteLock() noexcept { return m_writeLock; }

private:
    std::uint32_t Successor(std::uint32_t index) const noexcept {
        return index + 1 == m_slotCount ? 0 : index + 1;
    }
    void Grow();

    String m_name;
    bool m_growable;
    std::atomic<std::uint32_t> m_readIndex{0};
    std::atomic<std::uint32_t> m_writeIndex{0};
    std::unique_ptr<DSPCommand*[]> m_slots;
    std::uint32_t m_slotCount;
    std::atomic<bool> m_popping{false};
    std::atomic<bool> m_growing{false};
    Atomic::CriticalSection m_writeLock;
};

} // namespace DSP
