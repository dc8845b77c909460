#pragma once

#include "plugincore/HostCallbackRecords.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PluginCore;

namespace DSP {

class BufferProfiler;
class DSPSetBase;
class ParamSetBase;

// The framework's base of a product's DSP transform: what the plug-in
// instance drives (set-up, block processing, settling, state hooks and the
// host selectors it forwards) between itself and the product's DSP set.
// The product overrides dspSet, paramSet, countsLatency, setupSet and
// processSet; every other hook does nothing by default.
//
// Threads: processBlock, processSet, setBlockOffset, blockOffset, beginBlock
// and endBlock run on the host's audio thread under the instance's
// processing lock. onSettle runs under the processing lock (selector 21).
// setup (and so setupSet and the two set-up signals) runs under both locks
// during a re-setup, and once from the product transform's constructor.
// The state, idle and editor hooks run on the user-interface thread under
// its lock; the forwarded selectors run under the lock of their context.
// Construction and destruction belong to the instance, with no block in
// flight.
class TransformBase : noncopyable {
public:
    // Installed by selector 37 query 2: called with (user data, element, 1)
    // before and (user data, element, 0) after each element's reset.
    using SettleHook = InfoQueryRecord::SettleHook;

    // owner: the instance that creates the transform (observed, may be null
    // in tests).
    explicit TransformBase(PluginCore* owner);
    virtual ~TransformBase();

    virtual void initialise() {}
    virtual DSPSetBase& dspSet(std::int32_t context) = 0;
    virtual ParamSetBase& paramSet(std::int32_t context) = 0;
    // Whether the element's latency counts towards the context's latency.
    virtual bool countsLatency(std::int32_t context, const String& elementName) = 0;
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    virtual void onIdle() {}
    virtual void beforeSaveState(std::int32_t size, std::uint8_t* bytes) {}
    virtual void afterStateChange() {}
    virtual void beforeReconfigure() {}
    virtual void afterReconfigure() {}
    virtual void onProcessingContextMode(bool flag) {}
    virtual void onUserInterfaceContextMode(bool flag) {}
    // Resets every element of dspSet(0) in the set's order, zeroes the value
    // recorders, calls afterSettle and zeroes the sample count.
    virtual void onSettle();
    virtual void afterSettle() {}
    virtual void beginBlock(std::int32_t count, void* area) {}
    virtual void endBlock() {}
    virtual std::int32_t fixedLatency() { return 0; }
    virtual bool restoreLegacyState(std::int32_t size, const std::uint8_t* bytes, std::int32_t version) {
        return false;
    }
    virtual bool command(std::int32_t value, std::uintptr_t word) { return false; }                  // 32
    virtual void processAuxiliary(std::int32_t value, std::uintptr_t wordB, std::uintptr_t wordC) {} // 23
    virtual std::int32_t query(std::int32_t value) { return 0; }                                     // 24
    virtual void setValue(float value) {}                                                            // 25
    virtual void reset() {}                                                                          // 26
    virtual bool exchange(std::int32_t a, std::int32_t b, std::int32_t c, std::uintptr_t word, void* areaA,
                          bool& flag, void* areaB) {
        return false;
    } // 27
    // Selector 40; false declines.
    virtual bool customData(std::int32_t context, std::int32_t code, std::int32_t size,
                            const std::uint8_t* data) {
        return false;
    }
    // A new profiler named "Plugin", the parameter set cleared, then
    // setupSet between the before-setup and after-setup signals.
    virtual void setup(float sampleRate, std::int32_t channelConfiguration);
    virtual void setupSet(float sampleRate, std::int32_t channelConfiguration) {}
    // Audio thread: one sub-block of the host's buffers, processed in place.
    virtual void processSet(std::uint32_t frames, float** buffers) {}

    // Audio thread, once per sub-block: processSet inside the profiler's
    // measured section, then the sample count grows by frames and the
    // in-block offset returns to 0. Exceptions pass through to the host
    // callback's barrier.
    void processBlock(std::uint32_t frames, float** buffers);

    void setBlockOffset(std::uint32_t samples) noexcept { m_blockOffset = samples; }
    std::uint32_t blockOffset() const noexcept { return static_cast<std::uint32_t>(m_blockOffset); }
    // Samples processed since the last settle, not counting the current block.
    std::uint64_t sampleCount() const noexcept { return m_sampleCount; }

    // A null function counts as no hook. fullReset picks the element's full
    // reset (ResetAndClear) instead of its ordinary Reset.
    void setSettleHook(SettleHook function, void* userData, bool fullReset) noexcept;

    Signal<>& beforeSetupSignal() noexcept { return m_beforeSetup; }
    Signal<>& afterSetupSignal() noexcept { return m_afterSetup; }
    // Null before the first set-up.
    BufferProfiler* profiler() const noexcept { return m_profiler.get(); }
    PluginCore* owner() const noexcept { return m_owner; }

private:
    // A diagnostic recorder of values; no product code records any yet, so
    // the list stays empty, but a settle still zeroes whatever is there.
    struct ValueRecorder {
        bool enabled = false;
        std::vector<float> values;
        std::size_t count = 0;
    };

    Signal<> m_beforeSetup;
    Signal<> m_afterSetup;
    SettleHook m_settleHook = nullptr;
    void* m_settleHookUserData = nullptr;
    bool m_settleHookFullReset = false;
    std::vector<std::unique_ptr<ValueRecorder>> m_valueRecorders;
    std::unique_ptr<BufferProfiler> m_profiler;
    PluginCore* m_owner;
    std::uint64_t m_sampleCount = 0;
    std::uint64_t m_blockOffset = 0;
};

} // namespace DSP
