#pragma once

#include "dsp/commands/CommandMailboxPair.h"
#include "dsp/element/Element.h"
#include "dsp/set/DSPSetBase.h"
#include "dsp/set/MeterSet.h"

#include "params/PersistentParamsHolder.h"

#include "kvbase/util/Signal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace DSP {

class ElementHost;

// The framework's DSP set: elements by name, one persistent-parameter holder
// per element name that outlives element replacement (so widgets and key
// paths stay bound when an element is rebuilt for a new rate or layout), and
// the meter set. Products derive from it and implement Prepare with
// CreateElement.
//
//     void Prepare(float rate, unsigned config) override {
//         CreateElement("Monitor", monitor, rate, config);
//     }
//
// Control thread only. Prepare runs while the plug-in core keeps audio away
// (under the processing and then the user-interface lock), so no block runs
// while elements are replaced; Idle and UpdateControllers take no lock of
// their own beyond what the mailbox service tries.
class DSPSetImpl : public DSPSetBase {
public:
    using ElementSignal = Signal<const String&, std::shared_ptr<Element>>;
    using MailboxId = std::uint32_t;
    // Answers the ids of the mailbox pairs to service on this idle pass.
    using MailboxRegistry = std::function<std::vector<MailboxId>()>;

    explicit DSPSetImpl(ElementHost* host);
    ~DSPSetImpl() override;

    // The holder of the element name, as a Controller::KeyValueCoding*
    // (owned by the set); empty for an unknown name.
    boost::any valueForKey(const String& key) override;
    // The element names that have a holder, in String order.
    std::set<String> allKeys() override;

    // Hooks, then the registered mailbox pairs, then every element's
    // mailbox in name order.
    void Idle() override;
    void UpdateControllers() override;
    std::shared_ptr<Element> FindElement(const String& name) override;
    const ElementMap& GetElements() override;
    Meter::MeterSet* GetMeterSet() const noexcept { return meterSet.get(); }

    // Fired with the old element just before it is replaced, with the new
    // one as soon as it is stored, and once its parameters are attached.
    ElementSignal elementRemovingSignal;
    ElementSignal elementAddedSignal;
    ElementSignal elementReadySignal;

    // Mailboxes without an element of their own, serviced on every idle pass
    // when the registry names them. The FIFOs must outlive the registration.
    void SetMailboxRegistry(MailboxRegistry registry);
    void RegisterMailboxPair(MailboxId id, CommandMailboxPair pair);
    void UnregisterMailboxPair(MailboxId id);

protected:
    // Builds the element of that name for the rate and configuration, or
    // reconfigures the existing one when it can. T derives from
    // DSP::ElementDispatcher and is constructible from (host, rate, config).
    // True when a new element was made. The new element exists before the
    // old one is released, and the persistent parameters move from the old
    // one's controllers to the new one's. When the new element cannot be
    // built the exception passes on and the name has no element at all, in
    // the set or in target: the old one was built for another rate or layout,
    // and its parameters have already left it.
    template <typename T>
    bool CreateElement(const String& name, std::shared_ptr<T>& target, float sampleRate,
                       unsigned channelConfig) {
        const auto found = elements.find(name);
        if (found != elements.end() && found->second &&
            found->second->CanReconfigure(sampleRate, channelConfig)) {
            target = std::dynamic_pointer_cast<T>(found->second);
            found->second->Reconfigure(sampleRate, channelConfig);
            return false;
        }
        if (found != elements.end() && found->second) {
            elementRemovingSignal.emit(name, found->second);
            DetachPersistentParams(name, found->second);
        }
        std::shared_ptr<T> built;
        try {
            built = std::make_shared<T>(host, sampleRate, channelConfig);
        } catch (...) {
            elements.erase(name);
            target.reset();
            throw;
        }
        target = built;
        AddElement(name, target);
        return true;
    }

    void AddElement(const String& name, const std::shared_ptr<Element>& element);
    void AttachPersistentParams(const String& name, const std::shared_ptr<Element>& element);
    void DetachPersistentParams(const String& name, const std::shared_ptr<Element>& element);
    void serviceRegisteredMailboxes();

    virtual void OnIdleBegin() {}
    virtual void OnIdleEnd() {}

    ElementHost* GetElementHost() const noexcept { return host; }

private:
    // Declared in the reverse of the order they are released in: the meter
    // set first, then the holders (while the elements still exist), then the
    // elements, then the signals.
    ElementMap elements;
    ElementHost* host;
    std::map<String, std::shared_ptr<Controller::PersistentParamsHolder>> persistentHolders;
    std::shared_ptr<Meter::MeterSet> meterSet;
    MailboxRegistry mailboxRegistry;
    std::map<MailboxId, CommandMailboxPair> mailboxPairs;
};

} // namespace DSP
