/*
 * Drives an audio element between a control thread and the host's processing. Commands go through
 * a Process FIFO to whoever holds the processing lock, run there, and return through a UI FIFO to
 * be settled, queued again or deleted. Process drains that mailbox under the lock, then has a
 * rebuffer per instance cut the host's buffers into blocks for the virtual ProcessBlock, and fades
 * against a delayed dry copy when soft bypass is on. Region rendering reaches the same Process
 * through hooks. The paths share one ElementState: the hooks write its markers and transport, and
 * block processing reads them.
 */
#include "dsp/element/ElementImpl.h"

#include "dsp/commands/DSPCommand.h"
#include "dsp/element/ChannelConfig.h"
#include "dsp/element/ElementState.h"
#include "dsp/host/ElementHost.h"
#include "dsp/region/RegionContext.h"
#include "dsp/region/RegionProcessingContext.h"
#include "dsp/region/RegionProcessingHooks.h"
#include "dsp/region/RegionProcessor.h"

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/PoolAllocator.h"
#include "kvbase/util/ScopeExit.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace DSP {

namespace {

// Rewinds the host's pool allocator to where it stood, also when the work in
// between throws; a pass that took nothing leaves it alone.
class PoolScope {
public:
    explicit PoolScope(ElementHost* host)
        : m_pool(host ? &host->GetPoolAllocator() : nullptr) {
        if (m_pool) {
            m_mark = m_pool->mark();
        }
    }
    ~PoolScope() {
        if (m_pool && m_pool->mark() != m_mark) {
            m_pool->rewind(m_mark);
        }
    }
    // A copy would rewind the pool a second time, to a mark that may no longer fit what was taken
    // since.
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

private:
    Util::PoolAllocator* m_pool;
    // Set only when there is a pool; the destructor checks m_pool before reading it.
    Util::PoolAllocator::Mark m_mark;
};

// Holds the processing lock for a scope; nothing when the host has none.
class ProcessingLockScope {
public:
    explicit ProcessingLockScope(ElementHost* host)
        : m_lock(host ? host->GetProcessingLock() : nullptr) {
        if (m_lock) {
            // The scopes nest on one thread: ResetAndClear holds the lock while Reset takes it
            // again, and ProcessRegion holds it while the hooks call Process. The host's lock
            // therefore has to be re-entrant.
            m_lock->lock();
        }
    }
    ~ProcessingLockScope() {
        if (m_lock) {
            m_lock->unlock();
        }
    }
    ProcessingLockScope(const ProcessingLockScope&) = delete;
    ProcessingLockScope& operator=(const ProcessingLockScope&) = delete;

private:
    Atomic::CriticalSection* m_lock;
};

// Scratch from the host's processing memory for one call: the dry signal and
// the pointers into it, given back after the lock in reverse order.
class BypassScratch {
public:
    BypassScratch(ElementHost* host, unsigned channels, unsigned frames)
        : m_host(host) {
        if (!host || channels == 0 || frames == 0) {
            return;
        }
        // For 2 channels and 512 frames with 8-byte pointers this is 4096 bytes of samples and 16
        // bytes of pointers, the amount GetProcessingMemoryBytes asks the host to reserve.
        m_floatBytes = unsigned(sizeof(float)) * channels * frames;
        m_pointerBytes = unsigned(sizeof(float*)) * channels;
        m_floats = static_cast<float*>(host->AllocateMemory(m_floatBytes));
        m_pointers = static_cast<float**>(host->AllocateMemory(m_pointerBytes));
        // Pointers are filled in only when both allocations succeeded. Otherwise Pointers()
        // answers null and the call runs without the bypass crossfade.
        if (m_floats && m_pointers) {
            for (unsigned c = 0; c < channels; ++c) {
                m_pointers[c] = m_floats + std::size_t(c) * frames;
            }
        }
    }
    ~BypassScratch() {
        // The two blocks are checked separately because one allocation can fail alone. The host
        // wants the size back with the pointer, so the byte counts are kept from the constructor.
        if (m_pointers) {
            m_host->FreeMemory(m_pointers, m_pointerBytes);
        }
        if (m_floats) {
            m_host->FreeMemory(m_floats, m_floatBytes);
        }
    }
    BypassScratch(const BypassScratch&) = delete;
    BypassScratch& operator=(const BypassScratch&) = delete;

    float** Pointers() const noexcept { return m_floats && m_pointers ? m_pointers : nullptr; }

private:
    ElementHost* m_host;
    unsigned m_floatBytes = 0;
    unsigned m_pointerBytes = 0;
    float* m_floats = nullptr;
    float** m_pointers = nullptr;
};

// Writes the enum names, floats and bools of session parameters whose
// control-side value differs from the default.
class HumanReadableParamVisitor : public Element::ParamVisitor {
public:
    HumanReadableParamVisitor(std::map<String, float>& floats, std::map<String, bool>& bools,
                              std::map<String, String>& enums)
        : m_floats(floats)
        , m_bools(bools)
        , m_enums(enums) {}

    void VisitFloat(const String& name, ElementParam<float>& handle) override {
        if (IsSession(handle) && handle.GetValue(1) != handle.GetDefault()) {
            m_floats[name] = handle.GetValue(1);
        }
    }
    void VisitBool(const String& name, ElementParam<bool>& handle) override {
        if (IsSession(handle) && handle.GetValue(1) != handle.GetDefault()) {
            m_bools[name] = handle.GetValue(1);
        }
    }
    void VisitEnum(const String& name, ElementParamEnum& handle) override {
        const unsigned value = handle.GetValue(1);
        if (IsSession(handle) && value != handle.GetDefault()) {
            m_enums[name] = handle.GetValueName(value);
        }
    }

private:
    template <typename Handle>
    static bool IsSession(const Handle& handle) {
        // Only serialization type 0 counts as a session parameter; the others are left out of the
        // maps even when changed.
        return handle.GetRegistrationInfo()->serializationType == 0;
    }

    // The maps belong to the caller. Entries are added or overwritten, and what was in them before
    // stays.
    std::map<String, float>& m_floats;
    std::map<String, bool>& m_bools;
    std::map<String, String>& m_enums;
};

// Turns the type held by a parameter handle variant into the matching visitor call. It keeps only
// references, so it must not outlive the single apply_visitor call it is made for.
class VisitDispatch : public boost::static_visitor<void> {
public:
    VisitDispatch(Element::ParamVisitor& visitor, const String& name)
        : m_visitor(visitor)
        , m_name(name) {}
    void operator()(ElementParam<float>& handle) const { m_visitor.VisitFloat(m_name, handle); }
    void operator()(ElementParam<bool>& handle) const { m_visitor.VisitBool(m_name, handle); }
    void operator()(ElementParamEnum& handle) const { m_visitor.VisitEnum(m_name, handle); }

private:
    Element::ParamVisitor& m_visitor;
    const String& m_name;
};

// Takes its pointer counts from the state as it stands, so a reconfiguration has to store the new
// channel layout before calling this.
std::unique_ptr<BlockRebuffer> makeRebuffer(const ElementState& state) {
    return std::make_unique<BlockRebuffer>(state.InputPointerCount(), state.OutputPointerCount());
}

} // namespace

ElementImpl::ElementImpl(ElementHost* host, String name, float sampleRate, unsigned channelConfig,
                         unsigned auxInputBuses, unsigned auxOutputBuses, unsigned instanceCount)
    : m_state(std::make_unique<ElementState>(host, std::move(name), sampleRate, channelConfig, auxInputBuses,
                                             auxOutputBuses, instanceCount)) {
    // The host's block size is asked through the virtual, which in a
    // constructor reaches this class's own answer.
    const unsigned hostBlock = GetHostBlockSize();
    for (unsigned i = 0; i < instanceCount; ++i) {
        auto rebuffer = makeRebuffer(*m_state);
        // Room for calls up to the host's block, with no fixed block size reserved. As long as the
        // block size is 0, ProcessInstance cuts blocks by the host's maximum instead.
        rebuffer->SetCapacity(hostBlock, 0);
        m_state->rebuffers.push_back(std::move(rebuffer));
    }
}

// Commands still queued are retired without being settled, and those in the Process FIFO may not
// have run at all. The derived parts are already destroyed here, so a virtual call the host makes
// on the element reaches this class's own version.
ElementImpl::~ElementImpl() {
    DSPCommand* command = nullptr;
    while (m_state->processFifo.Pop(command)) {
        RetireCommand(command);
    }
    while (m_state->uiFifo.Pop(command)) {
        RetireCommand(command);
    }
}

void ElementImpl::RetireCommand(DSPCommand* command) noexcept {
    if (m_state->host) {
        // The host is told while the pointer is still valid, and the delete follows. As this runs
        // from scope guards during unwinding, it is noexcept: an exception from the host would end
        // the program.
        m_state->host->CommandRetired(this, command);
    }
    delete command;
}

String ElementImpl::GetName() const {
    return m_state->name;
}

unsigned ElementImpl::GetChildCount() const {
    return unsigned(m_state->children.size());
}

// An index past the last child gives null, so callers can walk until null as well as by count.
Element* ElementImpl::GetChild(unsigned index) {
    return index < m_state->children.size() ? m_state->children[index] : nullptr;
}

const Element* ElementImpl::GetChild(unsigned index) const {
    return index < m_state->children.size() ? m_state->children[index] : nullptr;
}

void ElementImpl::AddChild(ElementImpl* child) {
    if (child) {
        m_state->children.push_back(child);
    }
}

// Refuses by default, which makes Reconfigure return false without touching the state. An element
// that can change rate or channels has to override this.
bool ElementImpl::CanReconfigure(float, unsigned) {
    return false;
}

bool ElementImpl::Reconfigure(float sampleRate, unsigned channelConfig) {
    if (!CanReconfigure(sampleRate, channelConfig)) {
        return false;
    }
    ElementState& state = *m_state;
    // Unchanged values succeed at once: nothing is rebuilt and OnReconfigured is not called.
    if (sampleRate == state.sampleRate && channelConfig == state.channelConfig) {
        return true;
    }
    const unsigned newChannelCount = DSP::channelCount(channelConfig);
    // The crossfader is built for a fixed channel count. A new rate alone only changes its ramp
    // length and keeps the object; a new count needs a new one. A different configuration with the
    // same count takes the first branch.
    if (newChannelCount == state.channelCount) {
        state.bypassCrossfader->SetLength(ElementState::BypassRampFrames(sampleRate, false));
    } else {
        state.bypassCrossfader = std::make_unique<BypassCrossfader>(
            newChannelCount, ElementState::BypassRampFrames(sampleRate, true));
    }
    state.sampleRate = sampleRate;
    state.channelConfig = channelConfig;
    state.channelCount = newChannelCount;
    // The replacements read the channel count stored just above. Capacity, reserved size and block
    // size carry over, so a fixed block size set by a derived element survives, while audio still
    // held in the old rebuffer is dropped.
    for (auto& rebuffer : state.rebuffers) {
        auto replacement = makeRebuffer(state);
        replacement->SetCapacity(rebuffer->GetMaxCallFrames(), rebuffer->GetReservedBlockSize());
        replacement->SetBlockSize(rebuffer->GetBlockSize());
        rebuffer = std::move(replacement);
    }
    // ProcessInstance copies channel pointers into these arrays without checking their size, so
    // they have to follow the new channel count before the next call. OnReconfigured comes last
    // and sees the finished state.
    state.SizePointerArrays();
    return OnReconfigured();
}

float ElementImpl::GetSampleRate() const {
    return m_state->sampleRate;
}

unsigned ElementImpl::GetChannelConfiguration() const {
    return m_state->channelConfig;
}

unsigned ElementImpl::GetChannelCount() const {
    return m_state->channelCount;
}

void ElementImpl::SetTag(unsigned tag) {
    m_state->tag = tag;
}

unsigned ElementImpl::GetTag() const {
    return m_state->tag;
}

unsigned ElementImpl::GetInstanceCount() const {
    return m_state->instanceCount;
}

// Calls nest, and only the outermost pair notifies. Begin, Begin, End, End moves the depth through
// 1, 2, 1, 0: the begin hook runs at the first call and the end hook at the last. Each child keeps
// its own depth, so a child already inside a change just goes one level deeper.
void ElementImpl::BeginParamChanges() {
    if (++m_state->updateDepth == 1) {
        OnBeginParamChanges();
        for (ElementImpl* child : m_state->children) {
            child->BeginParamChanges();
        }
    }
}

void ElementImpl::EndParamChanges() {
    // An End without a Begin is treated as closing one level: the depth goes to 1 and back to 0,
    // so it never drops below zero, and the end hooks still run.
    if (m_state->updateDepth == 0) {
        m_state->updateDepth = 1;
    }
    if (--m_state->updateDepth == 0) {
        OnEndParamChanges();
        for (ElementImpl* child : m_state->children) {
            child->EndParamChanges();
        }
    }
}

ElementHost* ElementImpl::GetElementHost() const noexcept {
    return m_state->host;
}

unsigned ElementImpl::GetHostBlockSize() {
    if (!m_state->host) {
        return unsigned(ElementHost::kDefaultMaxBlockSize);
    }
    // A negative answer from the host becomes 0, which ProcessInstance takes as no limit on the
    // block length.
    return unsigned(std::max(0, m_state->host->GetMaxBlockSize()));
}

unsigned ElementImpl::GetProcessingMemoryBytes() {
    unsigned bytes = 0;
    for (ElementImpl* child : m_state->children) {
        // The largest child counts and not the sum, since bypass scratch is given back at the end
        // of each call and the next child can use it again.
        bytes = std::max(bytes, child->GetProcessingMemoryBytes());
    }
    if (m_state->softBypassEnabled) {
        // The two extra floats per channel pay for one 8-byte pointer. With 2 channels and a block
        // of 512 this is 2 * 514 * 4 = 4112 bytes: 4096 for samples and 16 for the pointer array
        // of BypassScratch.
        bytes += m_state->channelCount * (GetHostBlockSize() + 2) * unsigned(sizeof(float));
    }
    return bytes + GetExtraProcessingMemoryBytes();
}

// ---------------------------------------------------------------------------
// Mailbox

void ElementImpl::PostCommand(std::unique_ptr<DSPCommand> command) {
    if (!command) {
        return;
    }
    ElementState& state = *m_state;
    ElementHost* host = state.host;
    // The host hears of the command before it can be queued. After a push another thread may run
    // it, and CommandRetired must not arrive before CommandPosted.
    if (host) {
        host->CommandPosted(this, command.get());
    }
    // While the host is processing, the next Process call drains the FIFO, so the command is left
    // there and the control thread does not compete for the lock.
    if (host && host->IsProcessingActive()) {
        state.processFifo.Push(command.release());
        return;
    }
    Atomic::CriticalSection* lock = host ? host->GetProcessingLock() : nullptr;
    // Somebody else is inside the element, so the command is queued instead of waiting for them.
    // Without a host, or with a host that has no lock, the command runs right here with nothing to
    // take.
    if (lock && !lock->tryLock()) {
        state.processFifo.Push(command.release());
        return;
    }
    Util::ScopeExit unlock([lock] {
        if (lock) {
            lock->unlock();
        }
    });

    // The host tells of every posted command once more when it is gone, also
    // when executing it throws.
    Util::ScopeExit retireOnThrow([this, &command] {
        // This also covers the normal return: a command that was not pushed back is still held
        // here and gets retired. The guard was declared after the unlock guard, so it runs first
        // and the lock is still held.
        if (command) {
            RetireCommand(command.release());
        }
    });

    // Commands queued earlier run ahead of this one, as far as the UI FIFO has room for them.
    DrainMailbox();
    // A false answer withdraws the wish to be queued again. Settle runs in either case, and the
    // repost flag is read only after it.
    if (!command->Execute()) {
        command->ClearRepost();
    }
    command->Settle();
    if (command->ShouldRepost()) {
        state.processFifo.Push(command.release());
    }
}

// Works depth first: the children have run their commands and their Idle before this element's own
// commands execute. The caller must hold the processing lock.
void ElementImpl::DrainMailbox() {
    ElementState& state = *m_state;
    for (ElementImpl* child : state.children) {
        child->DrainMailbox();
    }
    // Only drains push into the UI FIFO, and every drain holds the
    // processing lock, so room seen here is still there at the push. When it
    // is full the rest stays in the Process FIFO for the next drain: a
    // command is never dropped, and nothing is allocated here.
    for (;;) {
        if (state.uiFifo.IsFull()) {
            break;
        }
        DSPCommand* command = nullptr;
        if (!state.processFifo.Pop(command)) {
            break;
        }
        // Runs at the end of each turn and also when Execute throws, so each popped command
        // reaches the UI FIFO exactly once, including one that no longer asks to run and is passed
        // on unexecuted.
        Util::ScopeExit handBack([&state, command] { state.uiFifo.Push(command); });
        if (command->ShouldRepost()) {
            if (!command->Execute()) {
                command->ClearRepost();
            }
        }
    }
    // Called once per drain, also when no command was waiting, which gives derived elements a
    // regular moment under the lock.
    Idle();
}

// Works in two steps: it first finishes commands that a drain has already run, then, with the host
// not processing, runs the waiting ones itself. The children follow, and OnMailboxServiced comes
// at the very end.
void ElementImpl::ServiceMailbox() {
    ElementState& state = *m_state;
    ElementHost* host = state.host;

    DSPCommand* popped = nullptr;
    while (state.uiFifo.Pop(popped)) {
        popped->Settle();
        // A repeating command circles here: a drain executes it, this loop settles it and queues
        // it again for the next drain. The circle ends when Execute answers false or the command
        // stops asking for a repost.
        if (popped->ShouldRepost()) {
            state.processFifo.Push(popped);
        } else {
            RetireCommand(popped);
        }
    }

    // With processing inactive there may be no Process call to drain the FIFO, so it is emptied
    // here. If the lock is taken the commands simply wait for the next service.
    if (host && !host->IsProcessingActive()) {
        Atomic::CriticalSection* lock = host->GetProcessingLock();
        if (lock && lock->tryLock()) {
            Util::ScopeExit unlock([lock] { lock->unlock(); });
            // Commands that want another run are set aside. Pushed straight back, they would be
            // popped again by the same loop, which might then never end. They return to the FIFO
            // before the lock is released.
            std::vector<DSPCommand*> kept;
            // Whatever happens to one command, the ones taken out with it
            // go back into the Process FIFO in their order.
            Util::ScopeExit putBack([&state, &kept] {
                for (DSPCommand* command : kept) {
                    state.processFifo.Push(command);
                }
            });
            while (state.processFifo.Pop(popped)) {
                // The host hears of every command before it is deleted, also
                // when executing it throws: it keeps a pointer to each one in
                // flight.
                Util::ScopeExit retire([this, command = popped] { RetireCommand(command); });
                if (popped->ShouldRepost()) {
                    if (!popped->Execute()) {
                        popped->ClearRepost();
                    }
                }
                popped->Settle();
                if (popped->ShouldRepost()) {
                    // The retire guard is released only after push_back has succeeded. If it
                    // throws, the command is not in the list and the guard still retires it; after
                    // it, the list alone holds the command.
                    kept.push_back(popped);
                    retire.release();
                }
            }
        }
    }

    for (ElementImpl* child : state.children) {
        child->ServiceMailbox();
    }
    OnMailboxServiced();
}

// ---------------------------------------------------------------------------
// Real-time entry

void ElementImpl::Process(unsigned frames, float** buffers) {
    Process(0, frames, buffers);
}

void ElementImpl::Process(unsigned instance, unsigned frames, float** buffers) {
    ElementState& state = *m_state;
    if (instance >= state.instanceCount) {
        return;
    }
    ElementHost* host = state.host;
    // Declared ahead of the lock: the memory is taken before locking and, as destructors run in
    // reverse, given back after unlocking.
    std::optional<BypassScratch> scratch;
    if (state.softBypassEnabled) {
        scratch.emplace(host, state.channelCount, frames);
    }
    ProcessingLockScope lock(host);
    {
        // Whatever the commands take from the pool is returned before audio is processed.
        PoolScope pool(host);
        if (!SkipsMailboxDrain()) {
            DrainMailbox();
        }
    }
    // Checked after the drain, so an empty call still runs the queued commands.
    if (frames == 0 || buffers == nullptr) {
        return;
    }
    ProcessInstance(instance, frames, buffers, scratch ? scratch->Pointers() : nullptr);
}

// Processes one instance with the processing lock held: it gathers channel pointers, saves the dry
// signal, runs the blocks and then crossfades. A null dry turns the bypass part off for this call.
void ElementImpl::ProcessInstance(unsigned instance, unsigned frames, float** buffers, float** dry) {
    ElementState& state = *m_state;
    ElementHost* host = state.host;

    // Asked once and kept for the whole call, so the blocks of one call are either all processed
    // or all skipped. Clearing the flag makes the next Reset call OnReset.
    const bool wants = WantsProcessing();
    if (wants) {
        state.cleanSinceReset = false;
    }
    // Both markers become valid at position 0, replacing whatever Reset or the region hooks left
    // there.
    if (host && host->GetBlockFlagB()) {
        state.startMarker = {0, true};
        state.endMarker = {0, true};
    }

    const unsigned channels = state.channelCount;
    float** inputs = buffers;
    if (state.auxInputBuses > 0) {
        // The host's array holds only the main channels, while the rebuffer
        // reads the element's whole input layout: without auxiliary buffers
        // in this call, their channels are null.
        float** auxInputs = GetAuxInputBuffers();
        // With 2 channels and one auxiliary bus the merged array holds main 0, main 1, aux 0, aux
        // 1, so bus b starts at channels * (b + 1), counting b from 0.
        const auto auxBegin = std::copy(buffers, buffers + channels, state.mergedInputs.begin());
        const std::size_t auxCount = std::size_t(channels) * state.auxInputBuses;
        if (auxInputs) {
            std::copy(auxInputs, auxInputs + auxCount, auxBegin);
        } else {
            std::fill(auxBegin, auxBegin + std::ptrdiff_t(auxCount), nullptr);
        }
        inputs = state.mergedInputs.data();
    }
    // Null outputs mean in-place processing. That is also the result when the element has
    // auxiliary output buses but supplies no buffers for them in this call.
    float** outputs = nullptr;
    float** blockOutputArray = nullptr;
    float** auxOutputs = state.auxOutputBuses > 0 ? GetAuxOutputBuffers() : nullptr;
    if (auxOutputs) {
        std::copy(buffers, buffers + channels, state.mergedOutputs.begin());
        std::copy(auxOutputs, auxOutputs + std::size_t(channels) * state.auxOutputBuses,
                  state.mergedOutputs.begin() + channels);
        outputs = state.mergedOutputs.data();
        blockOutputArray = state.blockOutputs.data();
    }

    const bool bypass = state.softBypassEnabled && dry != nullptr;
    if (bypass) {
        // The dry copy has to be taken before the block loop, which may overwrite buffers in
        // place. It is delayed by the element's latency so that it lines up with the processed
        // signal in the crossfade.
        const unsigned latency = GetLatency(0);
        auto& lines = state.bypassDelayLines[instance];
        for (unsigned c = 0; c < channels; ++c) {
            if (!buffers[c]) {
                std::fill(dry[c], dry[c] + frames, 0.0f);
            } else if (c < lines.size()) {
                lines[c]->SetDelay(latency);
                lines[c]->Process(buffers[c], dry[c], frames);
            } else {
                // A channel added by a reconfiguration has no delay line
                // yet; its dry signal is the undelayed input.
                std::copy(buffers[c], buffers[c] + frames, dry[c]);
            }
        }
    }

    BlockRebuffer& rebuffer = *state.rebuffers[instance];
    rebuffer.BeginCall(frames, inputs, outputs, state.startMarker, state.endMarker);
    const unsigned maxSub = GetHostBlockSize();
    // Only a rebuffer without a fixed block size may have its blocks split; a fixed-size block
    // reaches ProcessBlock whole, even above the host's maximum.
    const bool passThrough = rebuffer.GetBlockSize() == 0;
    std::int64_t offset = 0;
    if (host) {
        host->SetBlockOffset(0);
    }

    Util::ScopeExit endCall([&state, &rebuffer] {
        // Covers an exception from ProcessBlock: no stale output pointers remain, and the
        // rebuffer's call is closed with false in place of the WritesOutput answer.
        state.currentOutputs = nullptr;
        state.framesDoneInBlock = 0;
        rebuffer.EndCall(false);
    });

    unsigned n = 0;
    float** blockInputs = state.blockInputs.data();
    while (
        rebuffer.NextBlock(n, blockInputs, blockOutputArray, state.blockStartMarker, state.blockEndMarker)) {
        state.framesDoneInBlock = 0;
        const unsigned inputChannels = rebuffer.GetCallInputChannels();
        const unsigned outputChannels = rebuffer.GetCallOutputChannels();
        while (n > 0) {
            // A pass-through block of 1000 frames with a host maximum of 512 runs as 512 and then
            // 488 frames. The second turn starts with pointers moved by 512 and framesDoneInBlock
            // at 512.
            const unsigned m = passThrough && maxSub != 0 ? std::min(n, maxSub) : n;
            state.currentOutputs = blockOutputArray;
            // When processing is not wanted only this call is left out; transport, offsets and
            // pointers still advance. The pool scope returns each sub-block's allocations, so
            // nothing taken from the pool lasts into the next one.
            if (wants) {
                PoolScope pool(host);
                ProcessBlock(instance, m, blockInputs);
            }
            // Keeps the region's position on the first frame of the next sub-block.
            if (state.regionTransport.inUse && state.regionTransport.samplePosition.valid) {
                state.regionTransport.samplePosition.value += m;
            }
            // A sub-block as long as the whole call leaves the host's offset at 0. For the 512 and
            // 488 split the host sees 0, then 512, then 1000.
            if (m != frames) {
                offset += m;
                if (host) {
                    host->SetBlockOffset(offset);
                }
            }
            state.currentOutputs = nullptr;
            for (unsigned c = 0; c < inputChannels; ++c) {
                // Unconnected channels are null and must stay null, because ProcessBlock could not
                // tell a moved null pointer from a real one.
                if (blockInputs[c]) {
                    blockInputs[c] += m;
                }
            }
            if (blockOutputArray) {
                for (unsigned c = 0; c < outputChannels; ++c) {
                    if (blockOutputArray[c]) {
                        blockOutputArray[c] += m;
                    }
                }
            }
            n -= m;
            state.framesDoneInBlock += m;
        }
    }
    // Each sub-block has cleared the output pointers already.
    state.framesDoneInBlock = 0;
    // From here the call ends normally, so the guard must not close the rebuffer a second time.
    endCall.release();
    rebuffer.EndCall(WritesOutput());

    if (bypass) {
        // Both hooks get their signal before the crossfader runs.
        OnWetOutput(frames, buffers);
        OnDryOutput(frames, dry);
        const bool active = IsActive(0);
        // The crossfader is told only of a change. It keeps its direction between calls, and the
        // fade can stretch over several of them.
        if (active != state.active) {
            state.active = active;
            state.bypassCrossfader->SetBypass(!active);
        }
        state.bypassCrossfader->Process(frames, dry, buffers);
    }
}

void ElementImpl::ProcessBlock(unsigned, float**) {}

// The default serves elements that know only one instance: instance 0 goes to the simpler
// overload, and the others are left as they came. Multi-instance elements override this one.
void ElementImpl::ProcessBlock(unsigned instance, unsigned frames, float** buffers) {
    if (instance == 0) {
        ProcessBlock(frames, buffers);
    }
}

void ElementImpl::OnWetOutput(unsigned, float**) {}

void ElementImpl::OnDryOutput(unsigned, float**) {}

// Rebuffers, markers, delay lines and crossfader are reset every time, but OnReset runs only if
// processing was wanted since the last reset. Two resets in a row therefore call it at most once.
void ElementImpl::Reset() {
    ElementState& state = *m_state;
    ProcessingLockScope lock(state.host);
    for (auto& rebuffer : state.rebuffers) {
        rebuffer->Reset();
    }
    state.startMarker = {0, false};
    state.endMarker = {0, false};
    if (!state.cleanSinceReset) {
        OnReset();
    }
    for (auto& lines : state.bypassDelayLines) {
        for (auto& line : lines) {
            line->Reset();
        }
    }
    // Read after OnReset, so the crossfader starts from the current state. Jump goes there without
    // a ramp, where ProcessInstance would fade.
    state.active = IsActive(0);
    state.bypassCrossfader->SetBypass(!state.active);
    state.bypassCrossfader->Jump();
    state.cleanSinceReset = true;
}

void ElementImpl::ResetAndClear() {
    ElementState& state = *m_state;
    ProcessingLockScope lock(state.host);
    // Forces a full reset: with this flag still set, Reset would leave out OnReset. The outer lock
    // keeps a Process call from coming between the marking and the reset.
    state.cleanSinceReset = false;
    for (auto& rebuffer : state.rebuffers) {
        rebuffer->MarkNotCleared();
    }
    Reset();
}

// Lighter than Reset: the bypass delay lines, the crossfader and cleanSinceReset stay as they are,
// and OnClearBuffers is called instead of OnReset.
void ElementImpl::ClearBuffers() {
    ElementState& state = *m_state;
    ProcessingLockScope lock(state.host);
    for (auto& rebuffer : state.rebuffers) {
        rebuffer->Reset();
    }
    state.startMarker = {0, false};
    state.endMarker = {0, false};
    OnClearBuffers();
}

// Holds the lock for the whole region, so no other caller's Process gets in between its blocks.
// The block information must be in the context before processing starts.
bool ElementImpl::ProcessRegion(RegionContext& context) {
    ElementState& state = *m_state;
    ProcessingLockScope lock(state.host);
    DrainMailbox();
    unsigned size = 0;
    bool flag = false;
    GetRegionBlockInfo(&size, &flag);
    context.SetBlockInfo(size, flag);
    if (WantsProcessing()) {
        state.cleanSinceReset = false;
    }
    // Dropped on every way out, also on an exception; otherwise later real-time calls would go on
    // moving the region's sample position.
    Util::ScopeExit endRegion([&state] { state.regionTransport.inUse = false; });
    return ProcessRegionImpl(context);
}

void ElementImpl::GetRegionBlockInfo(unsigned* size, bool* flag) {
    // Either pointer may be null when the caller wants just one of the answers.
    if (size) {
        *size = 32;
    }
    if (flag) {
        *flag = true;
    }
}

// Lets the region processor drive an element through its own hooks.
class ElementRegionHooks final : public RegionProcessingHooks {
public:
    explicit ElementRegionHooks(ElementImpl& element)
        : m_element(element)
        , m_state(*element.m_state) {}

    float GetSampleRate() override { return m_element.GetSampleRate(); }
    unsigned GetChannelCount() override { return m_element.GetChannelCount(); }
    unsigned GetLatency() override { return m_element.GetLatency(0); }
    unsigned GetHostBlockSize() override { return m_element.GetHostBlockSize(); }
    unsigned GetRegionPadding() override { return m_element.GetRegionPadding(); }
    String GetRunningName() override { return m_state.displayName.valueOr(m_element.GetName()); }
    bool WritesOutput() override { return m_element.WritesOutput(); }
    bool ResetsBetweenRegions() override { return m_element.ResetsBetweenRegions(); }
    void Reset() override { m_element.Reset(); }
    void ClearBuffers() override { m_element.ClearBuffers(); }
    bool WantsFullBlocks(const checked_value<unsigned>& endMarker, unsigned frames) override {
        return m_element.WantsFullBlocks(endMarker, frames);
    }
    void OnSourceView(MultichannelBufferView<float> view) override { m_element.OnSourceView(view); }
    void SetRegionMarkers(checked_value<std::uint32_t> start, checked_value<std::uint32_t> end) override {
        // Stored in the element's state, where the next Process call hands them to the rebuffer.
        m_state.startMarker = start;
        m_state.endMarker = end;
    }
    void SetRegionTransport(std::uint64_t samplePosition) override {
        ElementState::RegionTransport& transport = m_state.regionTransport;
        // Position and state are marked valid and the tempo is not, so readers have to check each
        // value's flag. Setting inUse lets ProcessInstance advance the position on its own.
        transport.state = {1, true};
        transport.samplePosition = {samplePosition, true};
        transport.tempo = {0.0f, false};
        transport.inUse = true;
    }
    // Regions run through the ordinary entry on instance 0, with its mailbox drain and soft
    // bypass.
    void Process(unsigned frames, float** buffers) override { m_element.Process(frames, buffers); }

private:
    ElementImpl& m_element;
    ElementState& m_state;
};

bool ElementImpl::ProcessRegionImpl(RegionContext& context) {
    // A context of another kind is refused with false before any audio is processed.
    auto* full = dynamic_cast<RegionProcessingContext*>(&context);
    if (!full) {
        return false;
    }
    // Declared before the processor, which is built on the hooks, so that they outlive it.
    ElementRegionHooks hooks(*this);
    RegionProcessor processor(hooks);
    return processor.ProcessRegionImpl(*full);
}

unsigned ElementImpl::GetRegionPadding() {
    const float padding = m_state->sampleRate * 2.0f + float(GetLatency(0));
    // Written as a negation so that NaN, which fails every comparison, also ends in 0. A normal
    // case is 48000 Hz with a latency of 256: 96000 + 256 = 96256 frames.
    if (!(padding > 0.0f)) {
        return 0;
    }
    // Also catches infinity, whose conversion would be undefined.
    if (padding >= 4294967040.0f) {
        return std::numeric_limits<unsigned>::max();
    }
    return unsigned(padding);
}

void ElementImpl::SetSoftBypassEnabled(bool enabled) {
    ElementState& state = *m_state;
    // Set before the memory is reserved below, because GetProcessingMemoryBytes counts the bypass
    // scratch only while this flag is on.
    state.softBypassEnabled = enabled;
    if (!enabled) {
        return;
    }
    if (!state.bypassDelayLines.empty() && state.bypassDelayLines[0].size() == state.channelCount) {
        return;
    }
    // The lines are built for the largest latency, so GetLatency must stay within what
    // GetMaxLatency answers here.
    const unsigned maxLatency = GetMaxLatency();
    for (auto& lines : state.bypassDelayLines) {
        for (unsigned c = 0; c < state.channelCount; ++c) {
            lines.push_back(std::make_unique<BypassDelayLine>(maxLatency));
        }
    }
    if (state.host) {
        // Reserves the scratch now, on the control side, ahead of the Process calls that will ask
        // for it.
        state.host->ReserveMemory(GetProcessingMemoryBytes());
    }
}

void ElementImpl::OnSourceView(MultichannelBufferView<float>) {}

// ---------------------------------------------------------------------------
// Parameters by name

void ElementImpl::VisitParams(ParamVisitor& visitor) {
    for (auto& [name, handle] : GetParameterMap()) {
        boost::apply_visitor(VisitDispatch(visitor, name), handle);
    }
}

void ElementImpl::VisitNonDefaultParams(std::map<String, float>& floats, std::map<String, bool>& bools,
                                        std::map<String, String>& enums) {
    HumanReadableParamVisitor visitor(floats, bools, enums);
    VisitParams(visitor);
}

ElementParamHandle ElementImpl::GetParamHandle(const String& name) {
    const ElementParamMap& map = GetParameterMap();
    const auto found = map.find(name);
    if (found == map.end()) {
        return ElementParam<float>();
    }
    return found->second;
}

float ElementImpl::GetFloatParamValue(int side, const String& name) {
    const ParamValue value = GetParameterValue(side, name);
    // The pointer form of boost::get gives null for a value of another type instead of throwing;
    // the bool and enum getters rely on the same.
    const float* result = boost::get<float>(&value);
    return result ? *result : 0.0f;
}

bool ElementImpl::GetBoolParamValue(int side, const String& name) {
    const ParamValue value = GetParameterValue(side, name);
    const bool* result = boost::get<bool>(&value);
    return result ? *result : false;
}

unsigned ElementImpl::GetEnumParamValue(int side, const String& name) {
    const ParamValue value = GetParameterValue(side, name);
    const unsigned* result = boost::get<unsigned>(&value);
    return result ? *result : 0u;
}

// ---------------------------------------------------------------------------
// Block access for derived elements

float** ElementImpl::GetCurrentOutputs() const noexcept {
    // Null outside ProcessBlock, and inside it when the element works in place.
    return m_state->currentOutputs;
}

checked_value<unsigned> ElementImpl::GetBlockStartMarker() const noexcept {
    // Belongs to the whole block from the rebuffer and does not move when that block is split into
    // sub-blocks.
    return m_state->blockStartMarker;
}

checked_value<unsigned> ElementImpl::GetBlockEndMarker() const noexcept {
    return m_state->blockEndMarker;
}

BlockRebuffer& ElementImpl::GetRebuffer(unsigned instance) {
    // An instance out of range throws here, while Process quietly returns for one.
    return *m_state->rebuffers.at(instance);
}

} // namespace DSP
