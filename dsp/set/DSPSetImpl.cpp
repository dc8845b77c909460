/*
 * Holds a set's elements by name, with a persistent parameter holder per name and one meter set
 * shared by them. AddElement stores an element and attaches its meters and parameters, after which
 * valueForKey can hand out its holder. Idle services the registered mailbox pairs first and then
 * each element's own mailbox, between two hooks.
 */
#include "dsp/set/DSPSetImpl.h"

#include "dsp/element/ElementImpl.h"
#include "dsp/set/PersistentRegistrationVisitor.h"

#include <utility>

namespace DSP {

DSPSetImpl::DSPSetImpl(ElementHost* elementHost)
    : host(elementHost)
    , meterSet(std::make_shared<Meter::MeterSet>()) {}

DSPSetImpl::~DSPSetImpl() = default;

boost::any DSPSetImpl::valueForKey(const String& key) {
    const auto found = persistentHolders.find(key);
    if (found == persistentHolders.end() || !found->second) {
        return {};
    }
    // The cast matters because boost::any yields only the exact type it was given. The pointer
    // does not own the holder, so it is good only while the map keeps that holder alive.
    return boost::any(static_cast<Controller::KeyValueCoding*>(found->second.get()));
}

std::set<String> DSPSetImpl::allKeys() {
    std::set<String> keys;
    for (const auto& entry : persistentHolders) {
        keys.insert(entry.first);
    }
    return keys;
}

void DSPSetImpl::Idle() {
    OnIdleBegin();
    serviceRegisteredMailboxes();
    for (const auto& entry : elements) {
        if (entry.second) {
            entry.second->ServiceMailbox();
        }
    }
    OnIdleEnd();
}

void DSPSetImpl::UpdateControllers() {
    for (const auto& entry : elements) {
        if (entry.second) {
            entry.second->UpdateControllers();
        }
    }
}

std::shared_ptr<Element> DSPSetImpl::FindElement(const String& name) {
    const auto found = elements.find(name);
    return found == elements.end() ? std::shared_ptr<Element>() : found->second;
}

const DSPSetBase::ElementMap& DSPSetImpl::GetElements() {
    return elements;
}

// The order counts: listeners to the added signal run before the parameters are attached, those to
// the ready signal after it. A null element is stored and signalled too, but nothing is attached
// for it.
void DSPSetImpl::AddElement(const String& name, const std::shared_ptr<Element>& element) {
    elements[name] = element;
    elementAddedSignal.emit(name, element);
    AttachPersistentParams(name, element);
    elementReadySignal.emit(name, element);
}

void DSPSetImpl::AttachPersistentParams(const String& name, const std::shared_ptr<Element>& element) {
    if (!element) {
        return;
    }
    meterSet->AddElementMeters(*element);
    auto& holder = persistentHolders[name];
    // Adding an element under a known name reuses the holder, so pointers already given out by
    // valueForKey stay valid.
    if (!holder) {
        holder = std::make_shared<Controller::PersistentParamsHolder>();
    }
    // Only the framework's elements keep a parameter map to walk.
    if (auto* impl = dynamic_cast<ElementImpl*>(element.get())) {
        PersistentRegistrationVisitor visitor(holder.get(), impl, false);
        impl->VisitParams(visitor);
    }
}

// Runs the same visitor as attaching, with its last argument true. The emptied-out name keeps its
// holder, so allKeys still lists it.
void DSPSetImpl::DetachPersistentParams(const String& name, const std::shared_ptr<Element>& element) {
    if (!element) {
        return;
    }
    const auto found = persistentHolders.find(name);
    if (found == persistentHolders.end() || !found->second) {
        return;
    }
    if (auto* impl = dynamic_cast<ElementImpl*>(element.get())) {
        PersistentRegistrationVisitor visitor(found->second.get(), impl, true);
        impl->VisitParams(visitor);
    }
}

void DSPSetImpl::SetMailboxRegistry(MailboxRegistry registry) {
    mailboxRegistry = std::move(registry);
}

void DSPSetImpl::RegisterMailboxPair(MailboxId id, CommandMailboxPair pair) {
    mailboxPairs.insert_or_assign(id, pair);
}

void DSPSetImpl::UnregisterMailboxPair(MailboxId id) {
    mailboxPairs.erase(id);
}

void DSPSetImpl::serviceRegisteredMailboxes() {
    if (!mailboxRegistry) {
        return;
    }
    // The registry callback decides which ids are serviced in this pass. Ids without a registered
    // pair are skipped, and a pair whose id is not returned waits.
    for (MailboxId id : mailboxRegistry()) {
        const auto found = mailboxPairs.find(id);
        if (found != mailboxPairs.end()) {
            found->second.Service();
        }
    }
}

} // namespace DSP
