#pragma once

#include "dsp/host/ElementHost.h"

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/FFTPool.h"
#include "kvbase/util/ScratchPool.h"
#include "kvbase/util/String.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace DSPTest {

// An element host for tests. It plays the plug-in instance's part as far as
// elements can see it:
// - a re-entrant processing lock;
// - IsProcessingActive(): true inside a process call (BeginProcessCall /
//   EndProcessCall), or while less than 2500 ms of the injected millisecond
//   clock have passed since the last call started (0 meaning none yet);
// - a processing scratch pool, an FFT pool and the base's pool allocator;
// - a settable largest block size and the two block flags;
// - records of posted and retired commands, gestures, value changes, block
//   offsets and controller-refresh requests.
//
// Threads: the clock, the flags and the counters are atomics; the records
// take a mutex of their own (tests only) except the block offsets, which the
// processing thread appends into storage reserved ahead, so a steady block
// never allocates.
class FakeElementHost : public DSP::ElementHost {
public:
    static constexpr std::uint32_t kActiveAfterLastBlockMs = 2500;

    enum class Event { BeginGesture, EndGesture, ValueChanged };
    struct Record {
        Event event;
        DSP::Element* element;
        String name;
    };

    explicit FakeElementHost(std::uint32_t poolAllocatorBytes = 64 * 1024)
        : DSP::ElementHost(poolAllocatorBytes)
        , processingLock("Fake Processing Lock")
        , scratch("Fake Processing Memory", 0)
        , fftPool("Fake FFT Pool") {
        offsets.reserve(kMaxRecordedOffsets);
    }

    // The injected clock (milliseconds since some start; 0 is avoided by the
    // start value so that "no block yet" stays distinguishable).
    void SetNowMs(std::uint32_t ms) { nowMs.store(ms); }
    void AdvanceMs(std::uint32_t ms) { nowMs.fetch_add(ms); }

    // What the plug-in's process call does around the element calls.
    void BeginProcessCall(bool flagA = false, bool flagB = false) {
        lastBlockTick.store(nowMs.load());
        blockFlagA.store(flagA);
        blockFlagB.store(flagB);
        inBlock.store(true);
    }
    void EndProcessCall() {
        inBlock.store(false);
        blockFlagA.store(false);
        blockFlagB.store(false);
    }
    // Makes the host report no audio at all (as after a long stop).
    void StopProcessing() {
        inBlock.store(false);
        lastBlockTick.store(0);
    }

    void SetMaxBlockSize(int frames) { maxBlockSize.store(frames); }
    void SetBlockSizeHint(int frames) { blockSizeHint.store(frames); }

    // ProcessingMemoryPool
    void ReserveMemory(unsigned bytes) override {
        reservedBytes.store(std::max(reservedBytes.load(), bytes));
        scratch.resize(bytes);
    }
    void* AllocateMemory(unsigned bytes) override { return scratch.allocate(bytes); }
    void FreeMemory(void* block, unsigned bytes) override { scratch.free(block, bytes); }
    unsigned GetMemoryInUse() override { return scratch.used(); }

    // ProcessingFFTPool
    void PrepareFFTOrder(unsigned order, unsigned) override { fftPool.prepare(order); }
    const Platform::RealFFT* GetFFTSpec(unsigned order) override { return fftPool.get(order); }
    void* GetFFTBuffer() override { return fftPool.workBuffer(); }

    // ElementHost
    bool IsProcessingActive() override {
        if (inBlock.load()) {
            return true;
        }
        const std::uint32_t last = lastBlockTick.load();
        return last != 0 && nowMs.load() < last + kActiveAfterLastBlockMs;
    }
    Atomic::CriticalSection* GetProcessingLock() override { return &processingLock; }
    bool GetBlockFlagA() override { return blockFlagA.load(); }
    bool GetBlockFlagB() override { return blockFlagB.load(); }
    void ElementLatencyChanged(int) override { latencyChanges.fetch_add(1); }
    bool IsConstructing() override { return false; }
    bool IsOffProcessingThread() override { return !inBlock.load(); }
    bool CanTouchProcessingState() override { return true; }
    bool IsBusy() override { return false; }
    void CommandPosted(DSP::Element* element, DSP::DSPCommand* command) override {
        std::lock_guard<std::mutex> guard(recordMutex);
        postedCount += 1;
        inFlight.emplace_back(element, command);
    }
    void CommandRetired(DSP::Element* element, DSP::DSPCommand* command) override {
        std::lock_guard<std::mutex> guard(recordMutex);
        retiredCount += 1;
        const auto found = std::find(inFlight.begin(), inFlight.end(), std::make_pair(element, command));
        if (found != inFlight.end()) {
            inFlight.erase(found);
        }
    }
    void RequestControllerRefresh() override { refreshRequests.fetch_add(1); }
    Util::TaskQueue* GetTaskQueue() override { return nullptr; }
    int GetMaxBlockSize() override { return maxBlockSize.load(); }
    int GetBlockSizeHint() override { return blockSizeHint.load(); }
    void SetBlockOffset(std::int64_t samples) override {
        blockOffset.store(samples);
        if (offsets.size() < offsets.capacity()) {
            offsets.push_back(samples);
        }
    }
    std::int64_t GetBlockOffset() override { return blockOffset.load(); }
    bool HasEditor() override { return false; }
    void BeginParamGesture(DSP::Element* element, const String& name) override {
        record(Event::BeginGesture, element, name);
    }
    void EndParamGesture(DSP::Element* element, const String& name) override {
        record(Event::EndGesture, element, name);
    }
    void ParamChanged(DSP::Element* element, const String& name) override {
        record(Event::ValueChanged, element, name);
    }

    // Records (read them from the test thread once the other threads are done).
    std::vector<Record> Records() {
        std::lock_guard<std::mutex> guard(recordMutex);
        return records;
    }
    std::size_t CountRecords(Event event, const String& name) {
        std::lock_guard<std::mutex> guard(recordMutex);
        return std::size_t(std::count_if(records.begin(), records.end(), [&](const Record& r) {
            return r.event == event && r.name == name;
        }));
    }
    void ClearRecords() {
        std::lock_guard<std::mutex> guard(recordMutex);
        records.clear();
    }
    unsigned PostedCount() {
        std::lock_guard<std::mutex> guard(recordMutex);
        return postedCount;
    }
    unsigned RetiredCount() {
        std::lock_guard<std::mutex> guard(recordMutex);
        return retiredCount;
    }
    std::size_t InFlightCount() {
        std::lock_guard<std::mutex> guard(recordMutex);
        return inFlight.size();
    }
    // The offsets the element reported, in order; cleared by the caller.
    std::vector<std::int64_t>& BlockOffsets() { return offsets; }

    Atomic::CriticalSection processingLock;
    Util::ScratchPool scratch;
    Util::FFTPool fftPool;
    std::atomic<unsigned> reservedBytes{0};
    std::atomic<unsigned> refreshRequests{0};
    std::atomic<unsigned> latencyChanges{0};

private:
    static constexpr std::size_t kMaxRecordedOffsets = 256;

    void record(Event event, DSP::Element* element, const String& name) {
        std::lock_guard<std::mutex> guard(recordMutex);
        records.push_back({event, element, name});
    }

    std::atomic<std::uint32_t> nowMs{1000};
    std::atomic<std::uint32_t> lastBlockTick{0};
    std::atomic<bool> inBlock{false};
    std::atomic<bool> blockFlagA{false};
    std::atomic<bool> blockFlagB{false};
    std::atomic<int> maxBlockSize{DSP::ElementHost::kDefaultMaxBlockSize};
    std::atomic<int> blockSizeHint{0};
    std::atomic<std::int64_t> blockOffset{0};
    std::vector<std::int64_t> offsets;

    std::mutex recordMutex;
    std::vector<Record> records;
    std::vector<std::pair<DSP::Element*, DSP::DSPCommand*>> inFlight;
    unsigned postedCount = 0;
    unsigned retiredCount = 0;
};

} // namespace DSPTest
