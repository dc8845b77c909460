#pragma once

#include "dsp/commands/DSPCommandMailbox.h"
#include "dsp/element/Element.h"
#include "dsp/primitives/MultichannelBufferView.h"

#include <map>
#include <memory>

namespace DSP {

class BlockRebuffer;
class ElementHost;
struct ElementState;

// The framework's element: it owns the element state (rate, channels,
// instances, the two command FIFOs, a block rebuffer per instance, the
// soft-bypass path) and implements the mailbox and the real-time entry.
// DSP::ElementDispatcher derives from it and adds parameters; products
// implement ProcessBlock and Idle.
//
// Threads: construction, destruction, Reconfigure, PostCommand,
// ServiceMailbox and the parameter walks run on the control thread, while
// the host keeps processing away from the element for construction,
// destruction and Reconfigure. Process (the real-time entry), DrainMailbox,
// ProcessBlock and Idle run with the host's processing lock held, normally
// on the audio thread: they neither allocate nor take a lock other than the
// processing lock, the UI FIFO's write lock when a command goes back, and
// the host's scratch pool's lock with soft bypass on. Popping the Process
// FIFO and the pool allocator take none. Reset,
// ResetAndClear, ClearBuffers and ProcessRegion take the processing lock
// themselves and may be called from any thread.
class ElementImpl : public Element, public DSPCommandMailbox {
public:
    ElementImpl(ElementHost* host, String name, float sampleRate, unsigned channelConfig,
                unsigned auxInputBuses, unsigned auxOutputBuses, unsigned instanceCount);
    ~ElementImpl() override;

    String GetName() const override;
    bool FirstBoolQuery() override { return true; }
    bool SecondBoolQuery() override { return true; }
    void ServiceMailbox() override;
    unsigned GetChildCount() const override;
    Element* GetChild(unsigned index) override;
    const Element* GetChild(unsigned index) const override;
    bool CanReconfigure(float sampleRate, unsigned channelConfig) override;
    bool Reconfigure(float sampleRate, unsigned channelConfig) override;
    float GetSampleRate() const override;
    unsigned GetChannelConfiguration() const override;
    unsigned GetChannelCount() const override;
    unsigned GetLatency(unsigned which) override { return DoGetLatency(which); }
    unsigned GetMaxLatency() override { return DoGetMaxLatency(); }
    bool WantsFullBlocks(const checked_value<unsigned>& endMarker, unsigned frames) override {
        return DoWantsFullBlocks(endMarker, frames);
    }
    void SetTag(unsigned tag) override;
    unsigned GetTag() const override;
    unsigned GetInstanceCount() const override;
    void BeginParamChanges() override;
    void EndParamChanges() override;
    checked_value<String> GetFirstOptionalText() override { return {}; }
    checked_value<String> GetSecondOptionalText() override { return {}; }
    void Reset() override;
    void Process(unsigned frames, float** buffers) override;
    void Process(unsigned instance, unsigned frames, float** buffers) override;
    bool ProcessRegion(RegionContext& context) override;
    void PostCommand(std::unique_ptr<DSPCommand> command) override;
    void ForwardedAction(unsigned action, const boost::any& argument) override {
        DoForwardedAction(action, argument);
    }
    void SetSoftBypassEnabled(bool enabled) override;
    void OnWetOutput(unsigned frames, float** buffers) override;
    void OnDryOutput(unsigned frames, float** buffers) override;
    void ResetAndClear() override;

    // Scratch the real-time entry needs from the host's processing memory
    // per call: the children's largest need, the soft-bypass dry buffer and
    // its pointers when enabled, and the element's own extra need.
    virtual unsigned GetProcessingMemoryBytes();
    virtual void ClearBuffers();
    // The view arrives by value and is released on return.
    virtual void OnSourceView(MultichannelBufferView<float> view);
    // Fills the maps with the session parameters whose control-side value
    // differs from the default (enum values by their display names).
    virtual void VisitNonDefaultParams(std::map<String, float>& floats, std::map<String, bool>& bools,
                                       std::map<String, String>& enums);
    // The host's largest block (its GetMaxBlockSize, 0 when it answers less).
    virtual unsigned GetHostBlockSize();

    // Processing side (processing lock held): runs the children's drains,
    // then executes the commands queued in the Process FIFO and hands them
    // back through the UI FIFO, then calls Idle(). When the UI FIFO is full
    // the rest stays queued for the next drain; no command is ever dropped.
    void DrainMailbox();

    // Walks GetParameterMap() in name order: floats to VisitFloat, bools to
    // VisitBool, enums to VisitEnum.
    void VisitParams(ParamVisitor& visitor);
    // An unbound float handle for a name that is not registered.
    ElementParamHandle GetParamHandle(const String& name);
    // 0 (0.0, false) for an unknown name or a parameter of another type.
    float GetFloatParamValue(int side, const String& name);
    bool GetBoolParamValue(int side, const String& name);
    unsigned GetEnumParamValue(int side, const String& name);

    ElementHost* GetElementHost() const noexcept;
    // Seconds of the soft-bypass crossfade.
    static constexpr float kBypassFadeSeconds = 0.01f;

protected:
    virtual unsigned DoGetLatency(unsigned which) {
        (void)which;
        return 0;
    }
    virtual unsigned DoGetMaxLatency() { return 0; }
    virtual void OnReset() {}
    // Products override this: one block of frames, in place in buffers. With
    // separate outputs the output pointers are GetCurrentOutputs().
    virtual void ProcessBlock(unsigned frames, float** buffers);
    virtual void ProcessBlock(unsigned instance, unsigned frames, float** buffers);
    // Its answer becomes the answer of Reconfigure.
    virtual bool OnReconfigured() { return true; }
    virtual float** GetAuxInputBuffers() { return nullptr; }
    virtual float** GetAuxOutputBuffers() { return nullptr; }
    virtual void SecondExtensionHook() {}
    virtual bool WritesOutput() { return true; }
    virtual bool ResetsBetweenRegions() { return true; }
    virtual void OnClearBuffers() {}
    virtual bool WantsProcessing() { return true; }
    virtual bool SkipsMailboxDrain() { return false; }
    // Control thread, after every poll of the parameter values.
    virtual void OnParamsPolled(bool anyChanged) { (void)anyChanged; }
    // Control thread, at the end of ServiceMailbox.
    virtual void OnMailboxServiced() {}
    // After every mailbox drain, with the processing lock held (normally on
    // the audio thread; on the control thread when it drains itself).
    virtual void Idle() {}
    virtual void DoForwardedAction(unsigned action, const boost::any& argument) {
        (void)action;
        (void)argument;
    }
    virtual void OnBeginParamChanges() {}
    virtual void OnEndParamChanges() {}
    virtual bool DoWantsFullBlocks(const checked_value<unsigned>& endMarker, unsigned frames) {
        (void)endMarker;
        (void)frames;
        return false;
    }
    virtual void GetRegionBlockInfo(unsigned* size, bool* flag);
    virtual bool ProcessRegionImpl(RegionContext& context);
    // Two seconds of frames plus the latency.
    virtual unsigned GetRegionPadding();
    virtual unsigned GetExtraProcessingMemoryBytes() { return 0; }

    // Children are drained, serviced, reset and updated with the parent; the
    // parent does not own them.
    void AddChild(ElementImpl* child);
    // The output pointers of the block being processed (valid inside
    // ProcessBlock).
    float** GetCurrentOutputs() const noexcept;
    checked_value<unsigned> GetBlockStartMarker() const noexcept;
    checked_value<unsigned> GetBlockEndMarker() const noexcept;
    // An element that wants fixed-size blocks sets the rebuffer's block size.
    BlockRebuffer& GetRebuffer(unsigned instance);
    ElementState& GetState() noexcept { return *m_state; }

private:
    friend class ElementRegionHooks;

    void ProcessInstance(unsigned instance, unsigned frames, float** buffers, float** dry);
    void RetireCommand(DSPCommand* command) noexcept;

    std::unique_ptr<ElementState> m_state;
};

} // namespace DSP
