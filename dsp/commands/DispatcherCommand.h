#pragma once

#include "dsp/commands/DSPCommand.h"
#include "dsp/parameters/ParamChangeContext.h"

namespace DSP {

template <typename T>
class DispatchInfo;

// One control-side change of a parameter on its way to the processing side:
// created by the parameter's dispatch record, posted to the element's
// mailbox, executed once on the processing side and deleted by the control
// side after its trip back. The record is not owned; it lives as long as the
// element, which outlives its mailbox's commands.
//
// Threads: constructed and destroyed on the control thread; Execute runs
// inside the processing lock, allocates nothing and takes no lock.
template <typename T>
class DispatcherCommand final : public DSPCommand {
public:
    DispatcherCommand(DispatchInfo<T>* record, T value, ParamChangeContext context) noexcept
        : m_record(record)
        , m_value(value)
        , m_context(context) {}

    // Stores the value on the processing side and answers false, so every
    // command makes exactly one round trip. The in-flight count is lowered
    // even when the element's callback throws: a count left raised would hide
    // every later processing-side change of the parameter from the control
    // side.
    bool Execute() override {
        struct Lower {
            DispatchInfo<T>* record;
            ~Lower() { record->CommandExecuted(); }
        } lower{m_record};
        m_record->Set(0, m_value, m_context);
        return false;
    }

    DispatchInfo<T>* GetRecord() const noexcept { return m_record; }
    T GetValue() const noexcept { return m_value; }
    ParamChangeContext GetContext() const noexcept { return m_context; }

private:
    DispatchInfo<T>* m_record;
    T m_value;
    ParamChangeContext m_context;
};

} // namespace DSP
