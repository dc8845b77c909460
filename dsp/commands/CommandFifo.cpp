#include "dsp/commands/CommandFifo.h"

#include <algorithm>
#include <thread>

namespace DSP {

namespace {

String lockName(const char* format, const String& fifoName) {
    return String(format).arg(fifoName);
}

} // namespace

CommandFifo::CommandFifo(const String& name, std::uint32_t slots, bool growable)
    : m_name(name)
    , m_growable(growable)
    , m_slots(new DSPCommand*[std::max<std::uint32_t>(slots, 2)]())
    , m_slotCount(std::max<std::uint32_t>(slots, 2))
    , m_writeLock(lockName("%1 Write Lock", name)) {}

CommandFifo::~CommandFifo() = default;

bool CommandFifo::Push(DSPCommand* command) {
    Atomic::CriticalSection::ScopedLock writeLock(m_writeLock);
    for (;;) {
        const std::uint32_t readIndex = m_readIndex.load(std::memory_order_acquire);
        const std::uint32_t writeIndex = m_writeIndex.load(std::memory_order_relaxed);
        const std::uint32_t next = Successor(writeIndex);
        if (next == readIndex) {
            if (!m_growable) {
                return false;
            }
            Grow();
            continue;
        }
        m_slots[writeIndex] = command;
        m_writeIndex.exchange(next, std::memory_order_acq_rel);
        return true;
    }
}

bool CommandFifo::Pop(DSPCommand*& out) noexcept {
    m_popping.store(true);
    bool taken = false;
    if (!m_growing.load()) {
        // No growth can start moving the slots until m_popping is cleared.
        const std::uint32_t readIndex = m_readIndex.load(std::memory_order_relaxed);
        if (readIndex != m_writeIndex.load(std::memory_order_acquire)) {
            out = m_slots[readIndex];
            m_readIndex.store(Successor(readIndex), std::memory_order_release);
            taken = true;
        }
    }
    m_popping.store(false, std::memory_order_release);
    return taken;
}

bool CommandFifo::IsEmpty() const noexcept {
    return m_readIndex.load(std::memory_order_acquire) == m_writeIndex.load(std::memory_order_acquire);
}

bool CommandFifo::IsFull() const noexcept {
    return Successor(m_writeIndex.load(std::memory_order_acquire)) ==
           m_readIndex.load(std::memory_order_acquire);
}

// Runs with the write lock held, on a full ring. The new array is made before
// the growth announces itself, so that a pop finding the growth under way
// misses its commands only for the time of the copy.
void CommandFifo::Grow() {
    const std::uint32_t oldCount = m_slotCount;
    std::unique_ptr<DSPCommand*[]> grown(new DSPCommand*[std::size_t(oldCount) * 2]());

    m_growing.store(true);
    while (m_popping.load())
        std::this_thread::yield();
    const std::uint32_t readIndex = m_readIndex.load(std::memory_order_relaxed);
    const std::uint32_t writeIndex = m_writeIndex.load(std::memory_order_relaxed);
    std::uint32_t count = 0;
    if (readIndex <= writeIndex) {
        for (std::uint32_t i = readIndex; i < writeIndex; ++i) {
            grown[count++] = m_slots[i];
        }
    } else {
        for (std::uint32_t i = readIndex; i < oldCount; ++i) {
            grown[count++] = m_slots[i];
        }
        for (std::uint32_t i = 0; i < writeIndex; ++i) {
            grown[count++] = m_slots[i];
        }
    }
    m_slots.swap(grown);
    m_slotCount = oldCount * 2;
    m_readIndex.store(0, std::memory_order_relaxed);
    m_writeIndex.store(count, std::memory_order_relaxed);
    m_growing.store(false, std::memory_order_release);
    // grown now holds the old array and is freed here, after the pop may
    // look at the slots again.
}

} // namespace DSP
