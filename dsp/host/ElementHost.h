#pragma once

#include "dsp/host/ProcessingFFTPool.h"
#include "dsp/host/ProcessingMemoryPool.h"

#include "kvbase/util/PoolAllocator.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Atomic {
class CriticalSection;
}
namespace Util {
class TaskQueue;
}

namespace DSP {

class DSPCommand;
class Element;

// Everything an element asks of its surroundings: processing memory and FFTs,
// the processing lock, whether audio is running, command and parameter
// notifications, the block size and the host's transport. The plug-in
// instance implements it; tests use a fake. The base owns the per-block
// scratch allocator "ElementHost PoolAllocator", which the real-time entry
// marks before and rewinds after the mailbox drain and every block.
//
// Threads: AllocateMemory, FreeMemory, GetFFTSpec, GetFFTBuffer,
// GetBlockFlagB, SetBlockOffset and RequestControllerRefresh are used on the
// processing thread and must not block beyond the pools' own locks. The pool
// allocator takes no lock: it belongs to whoever holds the processing lock.
// ReserveMemory and PrepareFFTOrder belong to whatever thread sets an element
// up. IsProcessingActive, CommandPosted, the gesture and ParamChanged reports
// come from the control thread; CommandRetired from the control thread, or
// from a thread holding the processing lock when the control side executed a
// command itself. Implementations lock internally.
class ElementHost : public ProcessingMemoryPool, public ProcessingFFTPool, noncopyable {
public:
    // The longest block an element is handed when the host does not say.
    static constexpr int kDefaultMaxBlockSize = 8192;

    ~ElementHost() override;

    // True while the host delivers audio blocks (an implementation keeps it
    // true for 2.5 s after the last block started). While false, the control
    // side executes commands itself under the processing lock.
    virtual bool IsProcessingActive() = 0;
    // The re-entrant lock every processing call holds.
    virtual Atomic::CriticalSection* GetProcessingLock() = 0;
    // The two flags the host passes with the current block. Flag B marks the
    // start of a host call: the real-time entry then resets its region
    // markers.
    virtual bool GetBlockFlagA() { return false; }
    virtual bool GetBlockFlagB() { return false; }
    // context: 0 processing, 1 user interface.
    virtual void ElementLatencyChanged(int context) = 0;
    virtual bool IsConstructing() = 0;
    // False only on the thread that is inside a processing call right now.
    virtual bool IsOffProcessingThread() = 0;
    virtual bool CanTouchProcessingState() = 0;
    // True while the instance is being reconfigured or deleted.
    virtual bool IsBusy() = 0;
    // Told once for every posted command, before it is queued or executed.
    virtual void CommandPosted(Element* element, DSPCommand* command) = 0;
    // Told before a command that left the mailbox is deleted (also when its
    // element is destroyed with the command still queued).
    virtual void CommandRetired(Element* element, DSPCommand* command) = 0;
    // Processing thread: asks for the set's UpdateControllers on the host's
    // next timer tick. Must only set a flag.
    virtual void RequestControllerRefresh() {}
    virtual Util::TaskQueue* GetTaskQueue() = 0;
    // The largest number of frames an element is handed in one call.
    virtual int GetMaxBlockSize() { return kDefaultMaxBlockSize; }
    // Any thread: the block size the host said it plays (selector 38); 0
    // while it said none.
    virtual int GetBlockSizeHint() { return 0; }
    // Any thread: changed runs, on the thread that gives it, whenever the
    // host announces a block size other than the one before, so that a
    // watcher asleep until then hears of it; it must neither block nor
    // throw. One watcher per key: a later call with the key replaces it, and
    // null removes it; once such a call returns, the watcher before it is
    // not running and runs no more. An element removes its own before it
    // goes.
    virtual void WatchBlockSizeHint(const void* key, std::function<void()> changed) {
        (void)key;
        (void)changed;
    }
    virtual std::int64_t GetProcessedSampleCount() { return 0; }
    // Frames of the current host call processed before the next sub-block.
    virtual void SetBlockOffset(std::int64_t samples) { (void)samples; }
    virtual std::int64_t GetBlockOffset() { return 0; }
    virtual bool HasEditor() = 0;
    // Leaves both as the caller initialised them unless the host knows.
    virtual void GetPlayState(checked_value<bool>& playing, checked_value<std::int64_t>& samplePosition) {
        (void)playing;
        (void)samplePosition;
    }
    virtual checked_value<std::int64_t> GetSamplePosition() { return {}; }
    virtual void BeginParamGesture(Element* element, const String& paramName) = 0;
    virtual void EndParamGesture(Element* element, const String& paramName) = 0;
    // A parameter changed on the control side and the change did not come
    // from the host.
    virtual void ParamChanged(Element* element, const String& paramName) = 0;
    // 1 to 4 from the host's transport; 0 unknown.
    virtual int GetTransportState() { return 0; }
    virtual checked_value<double> GetTempo() { return {}; }
    virtual void GetTransportRange(checked_value<bool>& flag, checked_value<double>& first,
                                   checked_value<double>& second) {
        flag = {};
        first = {};
        second = {};
    }
    virtual void GetTimeSignature(checked_value<int>& numerator, checked_value<int>& denominator) {
        numerator = {};
        denominator = {};
    }
    // Transport fields the wrapper passes through; raw 8-byte values.
    virtual checked_value<std::uint64_t> GetTransportValue28() { return {}; }
    virtual checked_value<std::uint64_t> GetTransportValue38() { return {}; }
    virtual checked_value<std::uint64_t> GetTransportValue40() { return {}; }
    virtual checked_value<double> GetSamplesToNextBeat() { return {}; }
    virtual checked_value<std::uint64_t> GetTransportValue50() { return {}; }

    // The per-block scratch allocator; rewound after every drain and block
    // that took from it. Only with the processing lock held.
    Util::PoolAllocator& GetPoolAllocator() noexcept { return *m_poolAllocator; }

protected:
    // poolAllocatorBytes sizes the scratch allocator's store; with 0 every
    // allocation from it falls back to the heap.
    explicit ElementHost(std::uint32_t poolAllocatorBytes = 0);

private:
    std::unique_ptr<Util::PoolAllocator> m_poolAllocator;
};

} // namespace DSP
