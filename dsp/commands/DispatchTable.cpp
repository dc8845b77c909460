#include "dsp/commands/DispatchTable.h"

#include <boost/variant/get.hpp>

namespace DSP {

DispatchTable::PollResult::~PollResult() {
    if (m_finished)
        return;
    // A destructor must not throw; a failing slot here would otherwise end
    // the program while another exception unwinds. Callers that want to see
    // such failures call notifyPending themselves.
    try {
        notifyPending();
    } catch (...) {
    }
}

void DispatchTable::PollResult::notifyPending() {
    // Marked first, so that a slot that throws does not make the destructor
    // run the notifications a second time.
    m_finished = true;
    m_table->notifyPending();
}

DispatchTable::DispatchTable(DSPCommandMailbox* owner)
    : m_owner(owner) {}

ParamValue DispatchTable::getValue(unsigned index, unsigned side) const {
    if (index >= m_entries.size())
        return ParamValue(0.0f);
    return std::visit([side](const auto& record) { return ParamValue(record.Get(side)); }, m_entries[index]);
}

void DispatchTable::setValue(unsigned index, unsigned side, const ParamValue& value,
                             ParamChangeContext context) {
    if (index >= m_entries.size())
        return;
    Entry& record = m_entries[index];
    if (int(record.index()) != value.which())
        return;
    if (auto* floatRecord = std::get_if<DispatchInfo<float>>(&record))
        floatRecord->Set(side, boost::get<float>(value), context);
    else if (auto* boolRecord = std::get_if<DispatchInfo<bool>>(&record))
        boolRecord->Set(side, boost::get<bool>(value), context);
    else if (auto* unsignedRecord = std::get_if<DispatchInfo<unsigned int>>(&record))
        unsignedRecord->Set(side, boost::get<unsigned int>(value), context);
}

DispatchTable::PollResult DispatchTable::pollAll() {
    bool anyChanged = false;
    for (Entry& record : m_entries)
        anyChanged = std::visit([](auto& r) { return r.Poll(); }, record) || anyChanged;
    return PollResult(*this, anyChanged);
}

void DispatchTable::notifyPending() {
    for (Entry& record : m_entries)
        std::visit([](auto& r) { r.Notify(); }, record);
}

void DispatchTable::invokeAll() {
    for (Entry& record : m_entries)
        std::visit([](auto& r) { r.Invoke(); }, record);
}

DispatchInfoBase* DispatchTable::base(unsigned index) noexcept {
    if (index >= m_entries.size())
        return nullptr;
    return std::visit([](auto& r) -> DispatchInfoBase* { return &r; }, m_entries[index]);
}

} // namespace DSP
