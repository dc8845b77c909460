/*
 * Drives a product's DSP set through set-up, block processing and settling, leaving the product's
 * own work to virtual calls. The profiler made by setup measures the blocks that follow; before
 * that, blocks run unmeasured. The sample count builds up from block to block until a settle
 * zeroes it, and a repeated set-up does not restart it by itself.
 */
#include "plugincore/TransformBase.h"

#include "plugincore/ParamSetBase.h"

#include "console/profiler/BufferProfiler.h"
#include "dsp/element/Element.h"
#include "dsp/set/DSPSetBase.h"

#include <algorithm>

namespace DSP {

TransformBase::TransformBase(PluginCore* owner)
    : m_owner(owner) {}

// Releases the recorders before the profiler; plain reverse member order would release the
// profiler first.
TransformBase::~TransformBase() {
    m_valueRecorders.clear();
    m_profiler.reset();
}

void TransformBase::setSettleHook(SettleHook function, void* userData, bool fullReset) noexcept {
    m_settleHook = function;
    m_settleHookUserData = userData;
    m_settleHookFullReset = fullReset;
}

void TransformBase::setup(float sampleRate, std::int32_t channelConfiguration) {
    // The new profiler registers itself before the old one leaves, so the
    // profiler list never shows a gap during a re-setup.
    auto profiler =
        std::make_unique<BufferProfiler>(String("Plugin"), checked_value<unsigned int>(0u),
                                         checked_value<float>(sampleRate), checked_value<String>());
    m_profiler = std::move(profiler);
    paramSet(0).clear();
    m_beforeSetup.emit();
    setupSet(sampleRate, channelConfiguration);
    m_afterSetup.emit();
}

void TransformBase::processBlock(std::uint32_t frames, float** buffers) {
    BufferProfiler* const profiler = m_profiler.get();
    if (profiler) {
        profiler->beginBuffer(frames, true);
    }
    try {
        processSet(frames, buffers);
    } catch (...) {
        // Left open, the profiler would ignore every later buffer.
        if (profiler) {
            profiler->endBuffer();
        }
        // The next block must start at offset 0 even after a failure, while the sample count
        // leaves the failed block out.
        m_blockOffset = 0;
        throw;
    }
    // Grows only after processSet, so during a second block of 64 frames sampleCount still reads
    // 64.
    m_sampleCount += frames;
    m_blockOffset = 0;
    if (profiler) {
        profiler->endBuffer();
    }
}

void TransformBase::onSettle() {
    for (const auto& entry : dspSet(0).GetElements()) {
        Element* const element = entry.second.get();
        if (!element) {
            continue;
        }
        if (m_settleHook) {
            m_settleHook(m_settleHookUserData, element, 1);
            if (m_settleHookFullReset) {
                element->ResetAndClear();
            } else {
                element->Reset();
            }
            m_settleHook(m_settleHookUserData, element, 0);
        } else {
            element->Reset();
        }
    }
    // Filling in place keeps each recorder's size; disabled recorders keep their old values.
    for (const auto& recorder : m_valueRecorders) {
        if (recorder && recorder->enabled) {
            std::fill(recorder->values.begin(), recorder->values.end(), 0.0f);
            recorder->count = 0;
        }
    }
    // Runs before the count is zeroed, so an override still reads the samples processed since the
    // previous settle.
    afterSettle();
    m_sampleCount = 0;
}

} // namespace DSP
