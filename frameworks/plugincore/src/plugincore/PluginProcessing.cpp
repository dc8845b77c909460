/*
 * Carries the host's audio callback to the transform and keeps the marks that tell other code
 * whether a block is running. process() stamps the flags, tick and thread, copies the transport
 * record and hands the buffer to processSubBlocks(), which cuts it into lengths the transform
 * accepts. The bus accessors answer from tables that exist only while those sub-blocks run. Scope
 * guards undo the marks on every exit, but the tick and the last thread stay behind, which is how
 * lastBlockIsRecent() can answer between blocks. Settling, mode switches and flushing share the
 * same elements, marks and latency state.
 */
#include "plugincore/Plugin.h"

#include "console/profiler/BufferProfiler.h"
#include "dsp/element/Element.h"
#include "dsp/set/DSPSetBase.h"
#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/FloatingPoint.h"
#include "kvbase/util/PerfLog.h"
#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/Time.h"
#include "plugincore/ProcessingThreadMark.h"
#include "plugincore/ThreadController.h"
#include "plugincore/TransformBase.h"

#include <algorithm>
#include <cstring>

namespace {

// The last-block tick uses 0 for "no block yet", so a counter that happens to
// read 0 is stored as 1.
std::uint32_t blockTick() noexcept {
    const std::uint32_t now = Util::tickCount();
    return now == 0 ? 1 : now;
}

} // namespace

// The mark is loaded once, so both tests see the same value even if another thread changes it
// meanwhile. A default id stands for no thread and never matches.
bool Plugin::onThisThread(const std::atomic<std::thread::id>& mark) noexcept {
    const std::thread::id id = mark.load();
    return id != std::thread::id() && id == std::this_thread::get_id();
}

void Plugin::beginBlock(std::int32_t count, void* area) {
    m_transform->beginBlock(count, area);
}

void Plugin::endBlock() {
    m_transform->endBlock();
}

std::int32_t Plugin::mainChannelCount() const noexcept {
    return m_channelCount;
}

std::int32_t Plugin::auxiliaryBusCount() const noexcept {
    return m_blockBusCount;
}

// The bus count is published before the tables, so the table pointer is tested as well as the
// index. A call made during the element pass that precedes the first sub-block gets null here and
// 0 channels below.
float* const* Plugin::auxiliaryBus(std::int32_t bus) const noexcept {
    return bus >= 0 && bus < m_blockBusCount && m_blockBusTable ? m_blockBusTable[bus] : nullptr;
}

std::int32_t Plugin::auxiliaryBusChannelCount(std::int32_t bus) const noexcept {
    return bus >= 0 && bus < m_blockBusCount && m_blockBusChannelCounts ? m_blockBusChannelCounts[bus] : 0;
}

void Plugin::process(std::int32_t frames, float** channels, void* transport, bool flagA, bool flagB,
                     std::int32_t auxiliaryBusCount, float** const* auxiliaryBuses,
                     const std::int32_t* auxiliaryChannelCounts) {
    DSP::BufferProfiler* profiler = m_profiler.get();
    if (profiler)
        profiler->beginBuffer(frames > 0 ? static_cast<unsigned int>(frames) : 0u, true);

    // Everything the block marks is unmarked on the way out, also when the
    // transform throws to the host callback's barrier: a block left "running"
    // would keep the element host's liveness answers wrong for good. The
    // scratch the pool refused during the block shows in the profiler.
    const std::uint64_t refusalsBefore = GetPoolAllocator().refusals();
    // Declared ahead of the other guards, so it runs last and the measured buffer also covers the
    // latency update. The refusal counter is a running total: 5 before and 8 after adds 3.
    Util::ScopeExit profilerEnd([this, profiler, refusalsBefore] {
        if (profiler) {
            profiler->addRefusedAllocations(GetPoolAllocator().refusals() - refusalsBefore);
            profiler->endBuffer();
        }
    });
    Util::FloatingPoint::DenormalGuard denormals;

    m_blockFlagA.store(flagA);
    m_blockFlagB.store(flagB);
    m_lastBlockTick.exchange(blockTick());
    m_inBlock.store(true);
    ProcessingThreadMark processingMark(m_processingThread);
    m_lastProcessingThread.store(std::this_thread::get_id());
    {
        // The inner scope ends the block before the latency step below, so updateLatency() runs
        // with the block marks already cleared.
        Util::ScopeExit blockEnd([this] { clearBlockMarks(); });

        // Two copies are kept because processSubBlocks() advances the first one's sample position,
        // while the second stays as the host sent it and remains valid after the block.
        if (transport) {
            std::memcpy(m_transportCopy.get(), transport, sizeof(TransportInfo));
            std::memcpy(m_lastHostTransport.get(), transport, sizeof(TransportInfo));
            m_transportCopyValid = true;
            m_lastHostTransportValid = true;
        } else {
            m_transportCopyValid = false;
            m_lastHostTransportValid = false;
        }

        processSubBlocks(frames, channels, auxiliaryBusCount, auxiliaryBuses, auxiliaryChannelCounts);
    }

    std::int32_t pending = 1;
    // The request is taken down before the update runs, so one raised meanwhile survives for the
    // next block. If the transform throws, this is not reached and the request stays pending.
    if (m_latencyPending[0].compare_exchange_strong(pending, 0))
        updateLatency(0, true);
}

// The bus tables point into arrays on processSubBlocks()'s stack, so they must not outlive the
// block. The tick is left alone on purpose of isBetweenBlocks(), which needs it afterwards.
void Plugin::clearBlockMarks() noexcept {
    m_blockBusTable = nullptr;
    m_blockBusChannelCounts = nullptr;
    m_blockBusCount = 0;
    m_inBlock.store(false);
    m_blockFlagA.store(false);
    m_blockFlagB.store(false);
    m_transportCopyValid = false;
}

void Plugin::processSubBlocks(std::int32_t frames, float** channels, std::int32_t auxiliaryBusCount,
                              float** const* auxiliaryBuses, const std::int32_t* auxiliaryChannelCounts) {
    // Bus counts and channel counts beyond the record's tables are cut to
    // what the tables hold.
    const std::int32_t busCount = std::clamp(auxiliaryBusCount, 0, kMaxAuxiliaryBuses);
    m_blockBusCount = busCount;

    DSP::DSPSetBase& set = dspSet();
    // Elements get one pass without frames or buffers per host block, ahead of the audio, and not
    // one per sub-block.
    for (const auto& entry : set.GetElements()) {
        if (entry.second)
            entry.second->Process(0u, nullptr);
    }

    const int maxBlockSize = GetMaxBlockSize();
    // The length must be positive: with 0 the loop below would never shrink the remainder. With a
    // limit of 512, 1200 frames run as 512, 512 and 176.
    const std::int32_t longest = maxBlockSize > 0 ? maxBlockSize : DSP::ElementHost::kDefaultMaxBlockSize;
    const std::int32_t mainChannels = std::clamp(m_channelCount, 0, kMaxChannels);

    float* mainPointers[kMaxChannels] = {};
    float* busPointers[kMaxAuxiliaryBuses][kMaxChannels];
    float** busTables[kMaxAuxiliaryBuses] = {};
    std::int32_t busChannelCounts[kMaxAuxiliaryBuses] = {};

    std::int32_t offset = 0;
    std::int32_t remaining = frames > 0 ? frames : 0;
    while (remaining != 0) {
        const std::int32_t length = std::min(remaining, longest);
        for (std::int32_t i = 0; i < mainChannels; ++i)
            mainPointers[i] = channels && channels[i] ? channels[i] + offset : nullptr;

        for (std::int32_t bus = 0; bus < busCount; ++bus) {
            float** table = busPointers[bus];
            std::fill(table, table + kMaxChannels, nullptr);
            std::int32_t count =
                auxiliaryChannelCounts ? std::clamp(auxiliaryChannelCounts[bus], 0, kMaxChannels) : 0;
            float** source = auxiliaryBuses ? auxiliaryBuses[bus] : nullptr;
            if (source) {
                // A bus is passed on whole only if each counted channel has a pointer. With two
                // channels and the second null, it shrinks to one channel; with the first null, or
                // no bus at all, the count stays and the pointers are null.
                bool complete = true;
                for (std::int32_t k = 0; k < count; ++k) {
                    if (!source[k]) {
                        complete = false;
                        break;
                    }
                }
                if (complete) {
                    for (std::int32_t k = 0; k < count; ++k)
                        table[k] = source[k] + offset;
                } else if (source[0]) {
                    table[0] = source[0] + offset;
                    count = 1;
                }
            }
            busTables[bus] = table;
            busChannelCounts[bus] = count;
        }
        m_blockBusTable = busTables;
        m_blockBusChannelCounts = busChannelCounts;

        m_transform->processBlock(static_cast<std::uint32_t>(length), mainPointers);

        remaining -= length;
        offset += length;
        // Each sub-block sees its own start position: 48000 becomes 48512 after 512 frames.
        if (m_transportCopyValid && m_transportCopy->samplePositionValid != 0)
            m_transportCopy->samplePosition += static_cast<double>(length);
    }
}

void Plugin::processAuxiliary(std::int32_t value, std::uintptr_t wordB, std::uintptr_t wordC) {
    Util::FloatingPoint::DenormalGuard denormals;
    m_lastBlockTick.exchange(blockTick());
    m_inBlock.store(true);
    Util::ScopeExit blockEnd([this] { m_inBlock.store(false); });
    ProcessingThreadMark processingMark(m_processingThread);
    m_lastProcessingThread.store(std::this_thread::get_id());
    m_transform->processAuxiliary(value, wordB, wordC);
}

void Plugin::onSettle() {
    Util::PerfLog::ScopedTimer timer(Util::PerfLog::instance(), 0, "void __cdecl Plugin::onSettle(void)");
    ProcessingThreadMark processingMark(m_processingThread);
    m_transform->onSettle();
}

void Plugin::setProcessingModes(std::int32_t context, bool flagA, bool flagB) {
    if (flagA && !flagB) {
        if (context == 0) {
            onSettle();
        } else {
            Atomic::CriticalSection::ScopedLock lock(threadController().get(0));
            m_busy.store(true);
            // Declared after the lock, so the busy mark drops before the lock is released.
            Util::ScopeExit notBusy([this] { m_busy.store(false); });
            onSettle();
        }
    }
    // With both flags off, a zero tick makes lastBlockIsRecent() false at once instead of after
    // the time window.
    if (!flagA && !flagB) {
        m_inBlock.store(false);
        m_lastBlockTick.store(0);
    }
    if (context == 0) {
        m_transform->onProcessingContextMode(flagA);
    } else {
        m_transform->onUserInterfaceContextMode(flagA);
        if (m_editor)
            m_editor->modeSwitchDirect(flagA, !flagB);
    }
}

// Both latencies are refreshed whichever context is asked for, but only that context's elements
// are run.
std::int32_t Plugin::flush(std::int32_t context) {
    for (const auto& entry : m_transform->dspSet(context).GetElements()) {
        if (entry.second)
            entry.second->Process(0u, nullptr);
    }
    updateLatency(0, false);
    updateLatency(1, false);
    return latency(context);
}

bool Plugin::lastBlockIsRecent() const noexcept {
    const std::uint32_t last = m_lastBlockTick.load();
    // Unsigned difference: the 32-bit tick wraps after 49.7 days. "Now" is
    // read the way the block stored it, so a block stamped when the counter
    // read 0 counts from 1 too.
    return last != 0 && blockTick() - last < kProcessingActiveMs;
}

// The tick is taken when a block starts, so the time spent inside the block counts against the
// window too.
bool Plugin::isBetweenBlocks() {
    return !m_inBlock.load() && lastBlockIsRecent();
}
