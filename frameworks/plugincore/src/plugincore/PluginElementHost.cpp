/*
 * Answers questions about the running plug-in instance: pool memory and FFT tables, which thread
 * may touch processing state, commands in flight, block size, and what the host last said about
 * its transport. The pool, task queue and gesture calls pass straight to other members. The thread
 * and activity answers rest on atomics and thread marks that reconfigure also changes while it
 * holds both controller locks. The transport getters read one host record through hostRecord and
 * return empty values when it is missing or a field is not flagged valid, so callers must test
 * validity before using a result.
 */
#include "plugincore/Plugin.h"

#include "dsp/commands/DSPCommand.h"
#include "kvbase/util/FFTPool.h"
#include "kvbase/util/ScratchPool.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/ThreadController.h"
#include "plugincore/TransformBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The wrapper formats whose hosts may touch processing state from any thread.
constexpr std::int32_t kFormatAudioUnit = 9;
// Both ids index the table in formatName: 9 is "AU" and 4 is "DPM-AS".
constexpr std::int32_t kFormatDpmAudioSuite = 4;

// Flags of the transport record: the element host reads their low byte.
bool flagSet(std::int32_t flag) noexcept {
    // Bits above the low byte are ignored: 0x101 counts as set, 0x100 as clear.
    return (static_cast<std::uint32_t>(flag) & 0xFFu) != 0;
}

} // namespace

// ---- Pools ----

void Plugin::ReserveMemory(unsigned bytes) {
    m_memoryPool->resize(bytes);
}

void* Plugin::AllocateMemory(unsigned bytes) {
    return m_memoryPool->allocate(bytes);
}

void Plugin::FreeMemory(void* block, unsigned bytes) {
    m_memoryPool->free(block, bytes);
}

unsigned Plugin::GetMemoryInUse() {
    return m_memoryPool->used();
}

void Plugin::PrepareFFTOrder(unsigned order, unsigned) {
    m_fftPool->prepare(order);
}

const Platform::RealFFT* Plugin::GetFFTSpec(unsigned order) {
    return m_fftPool->get(order);
}

void* Plugin::GetFFTBuffer() {
    return m_fftPool->workBuffer();
}

// ---- Processing state ----

bool Plugin::IsProcessingActive() {
    // The second test keeps the answer true in the gap between two blocks of a running host.
    // reconfigure clears both m_inBlock and m_lastBlockTick, so a rebuild starts from an idle
    // state.
    return m_inBlock.load() || lastBlockIsRecent();
}

Atomic::CriticalSection* Plugin::GetProcessingLock() {
    // This is lock 0, which reconfigure holds for the whole rebuild, so holding it here keeps the
    // elements from being replaced. reconfigure takes lock 0 before lock 1; code that needs both
    // must keep that order or the two can deadlock.
    return &threadController().get(0);
}

bool Plugin::GetBlockFlagA() {
    return m_blockFlagA.load();
}

bool Plugin::GetBlockFlagB() {
    return m_blockFlagB.load();
}

bool Plugin::IsConstructing() {
    return m_constructing.load();
}

bool Plugin::IsOffProcessingThread() {
    return !onThisThread(m_processingThread);
}

// Each test that passes grants access at once: the thread marks first, then the two formats that
// are exempt, then a rebuild or construction in progress. A thread that matches none of them gets
// access just while processing is idle.
bool Plugin::CanTouchProcessingState() {
    if (onThisThread(m_processingThread))
        return true;
    if (onThisThread(m_lastProcessingThread))
        return true;
    if (format() == kFormatAudioUnit || format() == kFormatDpmAudioSuite)
        return true;
    if (!IsOffProcessingThread())
        return true;
    if (m_busy.load())
        return true;
    if (m_constructing.load())
        return true;
    return !IsProcessingActive();
}

bool Plugin::IsBusy() {
    return m_busy.load();
}

// ---- Commands in flight ----

void Plugin::CommandPosted(DSP::Element* element, DSP::DSPCommand* command) {
    // A pair with a null element or command is not recorded. What is still listed when reconfigure
    // leaves an editor open gets Finish called on its command.
    if (element && command)
        m_inFlightCommands.emplace_back(element, command);
}

void Plugin::CommandRetired(DSP::Element* element, DSP::DSPCommand* command) {
    const auto found =
        std::find(m_inFlightCommands.begin(), m_inFlightCommands.end(), InFlightCommand(element, command));
    // Removes one matching pair, so a command posted twice must be retired twice. A pair that is
    // not listed is ignored.
    if (found != m_inFlightCommands.end())
        m_inFlightCommands.erase(found);
}

void Plugin::RequestControllerRefresh() {
    // Just raises a flag, so the call is cheap. A host change on side 0 and a latency change
    // during active processing raise the same flag.
    m_hostParameterChanged.store(true);
}

Util::TaskQueue* Plugin::GetTaskQueue() {
    return m_taskQueue.get();
}

int Plugin::GetMaxBlockSize() {
    return definition().maximumBlockSize();
}

int Plugin::GetBlockSizeHint() {
    return m_blockSizeHintFrames.load();
}

// The key identifies the watcher. An empty function removes its entry, and a second call with the
// same key replaces the function, so a key has at most one entry. The mutex covers both the search
// and the change, because adding or erasing an entry can invalidate the iterator found.
void Plugin::WatchBlockSizeHint(const void* key, std::function<void()> changed) {
    std::lock_guard<std::mutex> lock(m_blockSizeHintMutex);
    auto found = std::find_if(m_blockSizeHintWatchers.begin(), m_blockSizeHintWatchers.end(),
                              [key](const auto& watcher) { return watcher.first == key; });
    if (!changed) {
        if (found != m_blockSizeHintWatchers.end())
            m_blockSizeHintWatchers.erase(found);
        return;
    }
    if (found != m_blockSizeHintWatchers.end())
        found->second = std::move(changed);
    else
        m_blockSizeHintWatchers.emplace_back(key, std::move(changed));
}

std::int64_t Plugin::GetProcessedSampleCount() {
    if (!m_transform)
        return 0;
    // Adds the position inside the current block to the transform's count: 48000 samples counted
    // and an offset of 128 give 48128.
    return static_cast<std::int64_t>(m_transform->sampleCount() + m_transform->blockOffset());
}

void Plugin::SetBlockOffset(std::int64_t samples) {
    if (m_transform)
        m_transform->setBlockOffset(static_cast<std::uint32_t>(samples));
}

std::int64_t Plugin::GetBlockOffset() {
    return m_transform ? static_cast<std::int64_t>(m_transform->blockOffset()) : 0;
}

bool Plugin::HasEditor() {
    // Judges by the parent window rather than by m_editor, the same test historyChanged starts
    // with.
    return m_editorParentWindow != nullptr;
}

// ---- Gestures ----

void Plugin::BeginParamGesture(DSP::Element* element, const String& paramName) {
    automationBegin(element, paramName);
}

void Plugin::EndParamGesture(DSP::Element* element, const String& paramName) {
    automationEnd(element, paramName);
}

void Plugin::ParamChanged(DSP::Element* element, const String& paramName) {
    // The reported value is read from the parameter itself.
    automationValue(element, paramName, 0.0f);
}

// ---- Transport ----

const TransportInfo* Plugin::hostRecord() const {
    // The result may be null, so each getter below checks it before reading a field.
    return m_lastHostTransportValid ? m_lastHostTransport.get() : nullptr;
}

checked_value<std::int64_t> Plugin::GetSamplePosition() {
    // The transport copy takes precedence while it is valid; the other getters here read the
    // host's record directly.
    const TransportInfo* record = m_transportCopyValid ? m_transportCopy.get() : hostRecord();
    if (!record || !flagSet(record->samplePositionValid))
        return {};
    const double position = record->samplePosition;
    // A position that does not fit a 64-bit count is no position.
    constexpr double kLimit = 9.2e18;
    // The limit lies just under 2 to the 63rd, about 9.223e18, so the llround below cannot
    // overflow. Rounding goes to the nearest sample, halves away from zero: 10.5 becomes 11.
    if (!std::isfinite(position) || std::fabs(position) >= kLimit)
        return {};
    return checked_value<std::int64_t>(static_cast<std::int64_t>(std::llround(position)));
}

void Plugin::GetPlayState(checked_value<bool>& playing, checked_value<std::int64_t>& samplePosition) {
    samplePosition = GetSamplePosition();
    // States 2 and 3 count as playing, 1 and 4 as not playing. State 0, which also stands for a
    // missing record, leaves playing empty instead of claiming the host has stopped.
    switch (GetTransportState()) {
    case 2:
    case 3:
        playing = checked_value<bool>(true);
        break;
    case 1:
    case 4:
        playing = checked_value<bool>(false);
        break;
    case 0:
    case 5:
        playing = {};
        break;
    default:
        break;
    }
}

int Plugin::GetTransportState() {
    const TransportInfo* record = hostRecord();
    if (!record)
        return 0;
    const std::int32_t state = record->transportState;
    // Values outside 1 to 4 fold to 0, so a state of 7 reads the same as no record.
    return state >= 1 && state <= 4 ? state : 0;
}

checked_value<double> Plugin::GetTempo() {
    const TransportInfo* record = hostRecord();
    // Zero, negative, NaN and infinite tempos all give an empty value, so a caller may divide by a
    // valid one.
    if (!record || !(record->tempo > 0.0) || !std::isfinite(record->tempo))
        return {};
    return checked_value<double>(record->tempo);
}

void Plugin::GetTransportRange(checked_value<bool>& flag, checked_value<double>& first,
                               checked_value<double>& second) {
    // The outputs are cleared first because each one is filled on its own flag; without this a
    // caller's old value could pass for a current one.
    flag = {};
    first = {};
    second = {};
    const TransportInfo* record = hostRecord();
    if (!record)
        return;
    if (flagSet(record->rangeFlagValid))
        flag = checked_value<bool>(record->rangeFlag != 0);
    if (flagSet(record->rangeFirstValid))
        first = checked_value<double>(record->rangeFirst);
    if (flagSet(record->rangeSecondValid))
        second = checked_value<double>(record->rangeSecond);
}

void Plugin::GetTimeSignature(checked_value<int>& numerator, checked_value<int>& denominator) {
    numerator = {};
    denominator = {};
    const TransportInfo* record = hostRecord();
    // The two numbers are given together or not at all: 4 over 0 leaves both empty.
    if (!record || record->timeSignatureTop == 0 || record->timeSignatureBottom == 0)
        return;
    numerator = checked_value<int>(record->timeSignatureTop);
    denominator = checked_value<int>(record->timeSignatureBottom);
}

checked_value<std::uint64_t> Plugin::GetTransportValue28() {
    const TransportInfo* record = hostRecord();
    return record && flagSet(record->value28Valid) ? checked_value<std::uint64_t>(record->value28)
                                                   : checked_value<std::uint64_t>();
}

checked_value<std::uint64_t> Plugin::GetTransportValue38() {
    const TransportInfo* record = hostRecord();
    return record && flagSet(record->value38Valid) ? checked_value<std::uint64_t>(record->value38)
                                                   : checked_value<std::uint64_t>();
}

checked_value<std::uint64_t> Plugin::GetTransportValue40() {
    const TransportInfo* record = hostRecord();
    return record && flagSet(record->value40Valid) ? checked_value<std::uint64_t>(record->value40)
                                                   : checked_value<std::uint64_t>();
}

checked_value<std::uint64_t> Plugin::GetTransportValue50() {
    const TransportInfo* record = hostRecord();
    return record && flagSet(record->value50Valid) ? checked_value<std::uint64_t>(record->value50)
                                                   : checked_value<std::uint64_t>();
}

checked_value<double> Plugin::GetSamplesToNextBeat() {
    const TransportInfo* record = hostRecord();
    if (!record)
        return {};
    if (flagSet(record->samplesToNextBeatValid))
        return checked_value<double>(record->samplesToNextBeat);
    if (!flagSet(record->samplePositionValid))
        return {};
    // A tempo or rate that is not a positive finite number has no beat
    // length (it would divide by zero or give NaN).
    const double tempo = record->tempo;
    const double rate = m_sampleRate;
    const double position = record->samplePosition;
    if (!(tempo > 0.0) || !std::isfinite(tempo) || !(rate > 0.0) || !std::isfinite(rate) ||
        !std::isfinite(position))
        return {};
    // Samples per beat: tempo 120 at a rate of 48000 gives 24000. The division can still overflow
    // for a tiny tempo, hence the second finite test below.
    const double beat = 1.0 / tempo * 60.0 * rate;
    if (!std::isfinite(beat) || !(beat > 0.0))
        return {};
    // With a beat of 24000 samples, position 30000 is 6000 into its beat and leaves 18000. A
    // position exactly on a beat gives 0, not a whole beat.
    const double into = std::fmod(position, beat);
    return checked_value<double>(into != 0.0 ? beat - into : 0.0);
}
