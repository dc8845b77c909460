#include "plugincore/Plugin.h"

#include "console/profiler/BufferProfiler.h"
#include "dsp/commands/DSPCommand.h"
#include "dsp/element/ChannelConfig.h"
#include "dsp/element/Element.h"
#include "dsp/set/DSPSetBase.h"
#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/ScopeExit.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/ThreadController.h"
#include "plugincore/TransformBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool usableRate(float rate) noexcept {
    return std::isfinite(rate) && rate > 0.0f;
}

} // namespace

void Plugin::setSampleRateAndConfiguration(float sampleRate, std::int32_t channelConfiguration) {
    // A rate that is not a positive finite number carries no new rate: the
    // host may change only the configuration with it.
    const float rate = usableRate(sampleRate) ? sampleRate : m_sampleRate;
    if (rate == m_sampleRate && channelConfiguration == m_channelConfiguration)
        return;
    if (m_constructing.load())
        return;
    m_constructing.store(true);
    Util::ScopeExit constructed([this] { m_constructing.store(false); });
    reconfigure(rate, channelConfiguration, false);
}

void Plugin::resetup() {
    if (m_constructing.load())
        return;
    m_constructing.store(true);
    Util::ScopeExit constructed([this] { m_constructing.store(false); });
    reconfigure(m_sampleRate, m_channelConfiguration, true);
}

void Plugin::reconfigure(float sampleRate, std::int32_t channelConfiguration, bool force) {
    const float rate = usableRate(sampleRate) ? sampleRate : m_sampleRate;
    if (!force && rate == m_sampleRate && channelConfiguration == m_channelConfiguration)
        return;

    Atomic::CriticalSection::ScopedLock processingLock(threadController().get(0));
    Atomic::CriticalSection::ScopedLock userInterfaceLock(threadController().get(1));
    m_busy.store(true);
    m_reconfiguring = true;
    Util::ScopeExit rebuilt([this] {
        m_reconfiguring = false;
        m_busy.store(false);
    });

    m_inBlock.store(false);
    m_lastBlockTick.store(0);

    std::vector<std::uint8_t> saved;
    try {
        const std::int32_t size = stateSize();
        if (size > 0) {
            saved.resize(static_cast<std::size_t>(size));
            if (!saveState(size, saved.data()))
                saved.clear();
        }
    } catch (...) {
        // The rebuild runs on with the elements' defaults and settings.
        saved.clear();
    }

    saveElementSettings();
    m_transform->beforeReconfigure();

    const bool editorOpen = m_editor != nullptr;
    // An editor that is drawing (the host re-sets up from its drawing
    // notification) stays open too: its windows are on this stack.
    const bool editorOnThisThread =
        editorOpen && onThisThread(m_userInterfaceThread) && !editorPaintingHere();
    void* reopenParent = nullptr;
    PluginEditor::Placement reopenPlacement;
    // An editor whose windows went with the display's server is only
    // closed: its parent was a window of that server.
    bool reopen = false;
    if (editorOnThisThread) {
        reopenParent = m_editorParentWindow;
        reopenPlacement = m_editor->placement();
        reopen = !m_editor->windowSystemLost();
        closeEditor(false);
    } else if (editorOpen) {
        // The editor keeps running on the old elements until the timer
        // reopens it on its own thread; what it posted is cut loose.
        if (m_elementKeepAlive.empty()) {
            for (const auto& entry : dspSet().GetElements())
                m_elementKeepAlive.push_back(entry.second);
        }
        for (const InFlightCommand& pair : m_inFlightCommands) {
            if (pair.second)
                pair.second->Finish();
        }
    }
    const bool editorStaysOpen = editorOpen && !editorOnThisThread;

    m_sampleRate = rate;
    m_channelConfiguration = channelConfiguration;
    m_channelCount = static_cast<std::int32_t>(std::min<std::uint32_t>(
        DSP::channelCount(static_cast<std::uint32_t>(channelConfiguration)), kMaxChannels));
    if (m_profiler)
        m_profiler->setSampleRate(rate);

    try {
        m_transform->setup(rate, channelConfiguration);
    } catch (...) {
        // The set may already have replaced its elements (the monitor's new
        // element is in place when its connection fails) or dropped one that
        // could not be rebuilt; the list's handles would then reach into
        // destroyed elements on the next host call, and the latency would
        // still count the old ones.
        rebuildElementParameterList();
        ElementLatencyChanged(0);
        throw;
    }

    rebuildElementParameterList();
    ElementLatencyChanged(0);

    if (!editorStaysOpen) {
        loadElementSettings();
        if (!saved.empty())
            restoreState(static_cast<std::int32_t>(saved.size()), saved.data(), definition().versionNumber());
    } else if (m_pendingRestore.empty()) {
        m_pendingRestore = saved;
    }

    m_transform->afterReconfigure();

    if (reopen)
        openEditor(reopenParent, reopenPlacement.x, reopenPlacement.y, 0, reopenPlacement.hostWindowState,
                   reopenPlacement.takeKeyboardFocus, reopenPlacement.frameObject, false);
    else if (editorStaysOpen)
        m_reopenRequested = true;
}

std::int32_t Plugin::latency(std::int32_t context) {
    return context == 0 || context == 1 ? m_reportedLatency[context].load() : 0;
}

void Plugin::updateLatency(std::int32_t context, bool notify) {
    if ((context != 0 && context != 1) || !m_transform)
        return;
    std::int64_t sum = 0;
    for (const auto& [key, element] : m_transform->dspSet(context).GetElements()) {
        if (element && m_transform->countsLatency(context, key))
            sum += element->GetLatency(static_cast<unsigned>(context));
    }
    // Element latencies are unsigned; a sum past the int32 the host takes is
    // held at the largest one instead of wrapping negative.
    const std::int32_t computed =
        static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
    std::int32_t reported = computed;
    if (!m_delayCompensation)
        reported = 0;
    else if (m_frozenSystemDelay.valid)
        reported = m_frozenSystemDelay.value;
    if (m_reportedLatency[context].exchange(reported) != reported && notify)
        sendLatency(context, reported);
    m_computedLatency[context].store(computed);
}

void Plugin::scheduleLatencyUpdate(std::int32_t context) {
    std::int32_t pending = 1;
    if (context == 1) {
        if (m_latencyPending[1].compare_exchange_strong(pending, 0)) {
            dspSet().UpdateControllers();
            updateLatency(1, true);
        }
    } else if (context == 0) {
        if (m_latencyPending[0].compare_exchange_strong(pending, 0))
            updateLatency(0, true);
    }
}

void Plugin::ElementLatencyChanged(int context) {
    if (!m_transform)
        return;
    if (context == 0) {
        m_latencyPending[1].exchange(1);
        updateLatency(0, true);
        if (!m_constructing.load() && IsProcessingActive()) {
            m_hostParameterChanged.store(true);
        } else {
            dspSet().UpdateControllers();
            std::int32_t pending = 1;
            if (m_latencyPending[1].compare_exchange_strong(pending, 0)) {
                dspSet().UpdateControllers();
                updateLatency(1, true);
            }
        }
    } else {
        m_latencyPending[0].exchange(1);
        updateLatency(context, true);
        if (m_constructing.load() || !IsProcessingActive()) {
            std::int32_t pending = 1;
            if (m_latencyPending[0].compare_exchange_strong(pending, 0))
                updateLatency(0, true);
        }
    }
}
