#pragma once

#include "dsp/parameters/ElementParamHandle.h"
#include "dsp/parameters/ParamInfo.h"
#include "dsp/parameters/ParamValue.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <memory>

namespace Controller {
class ControllerSet;
}

namespace DSP {

class DSPCommand;
class ElementParamData;
class RegionContext;

// The unit of audio processing: an element with a sample rate, a channel
// configuration, registered parameters, a command mailbox and a real-time
// entry. DSP::ElementImpl implements almost all of it; DSP::ElementDispatcher
// adds the parameters; product elements derive from that.
//
// Threads: Process, ProcessRegion, Reset, ResetAndClear (and ClearBuffers
// of ElementImpl) take the host's processing lock and may be called from the
// processing thread or any other. PostCommand, ServiceMailbox,
// UpdateControllers, Reconfigure and the parameter and state operations
// belong to the control thread. The plain accessors (name, rate, channels)
// take no lock: their values change only while the host keeps processing
// away from the element.
class Element : noncopyable {
public:
    using ElementSignal = Signal<const String&, std::shared_ptr<Element>>;
    using NamedMap = std::map<String, boost::any>;

    // Walks an element's registered parameters (ElementImpl::VisitParams).
    class ParamVisitor {
    public:
        virtual ~ParamVisitor() = default;
        virtual void VisitFloat(const String& name, ElementParam<float>& handle);
        virtual void VisitBool(const String& name, ElementParam<bool>& handle);
        virtual void VisitEnum(const String& name, ElementParamEnum& handle);
    };

    virtual ~Element();

    virtual String GetName() const = 0;
    virtual bool FirstBoolQuery() = 0;
    virtual bool SecondBoolQuery() = 0;
    // Control thread: settles the commands the processing side handed back.
    virtual void ServiceMailbox() = 0;
    // Control thread: brings the controllers up to date with values that
    // changed on the processing side.
    virtual void UpdateControllers() = 0;
    virtual unsigned GetChildCount() const = 0;
    // Null when index is not below the child count.
    virtual Element* GetChild(unsigned index) = 0;
    virtual const Element* GetChild(unsigned index) const = 0;
    // True when the element can take a new rate and configuration in place;
    // otherwise its set replaces it.
    virtual bool CanReconfigure(float sampleRate, unsigned channelConfig) = 0;
    virtual bool Reconfigure(float sampleRate, unsigned channelConfig) = 0;
    virtual float GetSampleRate() const = 0;
    virtual unsigned GetChannelConfiguration() const = 0;
    virtual unsigned GetChannelCount() const = 0;
    // which: the execution context (0 processing, 1 user interface).
    virtual unsigned GetLatency(unsigned which) = 0;
    virtual unsigned GetMaxLatency() = 0;
    virtual bool WantsFullBlocks(const checked_value<unsigned>& endMarker, unsigned frames) = 0;
    virtual void SetTag(unsigned tag) = 0;
    virtual unsigned GetTag() const = 0;
    virtual unsigned GetInstanceCount() const = 0;

    // Parameters (DSP::ElementDispatcher implements these).
    virtual unsigned GetParameterCount() const = 0;
    // The version of the element's parameter layout; stored with its state.
    virtual unsigned GetParamVersion() const { return 0; }
    // Called with a stored parameter state of another parameter version
    // before it is applied; the element may rewrite its values.
    virtual void ExtensionHook(ElementParamData& data) { (void)data; }
    // side 0: the processing side, any other the control side. An unknown
    // name gives the float 0.
    virtual ParamValue GetParameterValue(int side, const String& name) = 0;
    virtual void SetParameterValue(int side, const String& name, const ParamValue& value) = 0;
    virtual const ElementParamMap& GetParameterMap() const = 0;
    virtual ElementParamMap& GetParameterMap() = 0;
    virtual const ParamInfo& GetParamInfo(const String& name) = 0;
    virtual Controller::ControllerSet* GetControllerSet() = 0;
    // A nesting counter around a batch of parameter changes; the outermost
    // pair notifies the element and its children.
    virtual void BeginParamChanges() = 0;
    virtual void EndParamChanges() = 0;

    // The element's own bytes in the saved state (none by default).
    virtual bool PrepareExtraBytes() { return false; }
    virtual unsigned GetExtraBytesSize() { return 0; }
    virtual void WriteExtraBytes(std::uint8_t* buffer, unsigned size) {
        (void)buffer;
        (void)size;
    }
    // The size of the default extra bytes: prepares them, then asks the size.
    virtual unsigned PrepareExtraBytesSize() {
        PrepareExtraBytes();
        return GetExtraBytesSize();
    }
    // Writes the default bytes prepared by PrepareExtraBytesSize.
    virtual void WriteExtraBytesUnprepared(std::uint8_t* buffer, unsigned size) {
        (void)buffer;
        (void)size;
    }
    virtual void ReadExtraBytes(const std::uint8_t* data, unsigned size) {
        (void)data;
        (void)size;
    }
    virtual checked_value<String> GetFirstOptionalText() = 0;
    virtual checked_value<String> GetSecondOptionalText() = 0;

    virtual void Reset() = 0;
    // The real-time entry: buffers holds GetChannelCount() channel pointers,
    // processed in place.
    virtual void Process(unsigned frames, float** buffers) = 0;
    virtual void Process(unsigned instance, unsigned frames, float** buffers) = 0;
    virtual bool ProcessRegion(RegionContext& context) = 0;
    // Control thread: the element takes the command over.
    virtual void PostCommand(std::unique_ptr<DSPCommand> command) = 0;
    virtual void ForwardedAction(unsigned action, const boost::any& argument) = 0;
    virtual bool IsActive(unsigned instance) {
        (void)instance;
        return true;
    }
    virtual NamedMap GetMeterEntries() const { return meterEntries; }
    virtual NamedMap* GetNamedMap() { return &namedMap; }
    virtual void SetSoftBypassEnabled(bool enabled) = 0;
    virtual void OnWetOutput(unsigned frames, float** buffers) = 0;
    virtual void OnDryOutput(unsigned frames, float** buffers) = 0;
    virtual void ResetAndClear() = 0;

    ElementSignal& GetElementSignal() noexcept { return elementSignal; }

protected:
    Element();

    ElementSignal elementSignal;
    // The element's meter entries by name; the DSP set's meter set copies
    // them when the element is attached.
    NamedMap meterEntries;
    NamedMap namedMap;
};

} // namespace DSP
