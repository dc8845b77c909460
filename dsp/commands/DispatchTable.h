#pragma once

#include "dsp/commands/DispatchInfo.h"
#include "dsp/parameters/ParamChangeContext.h"
#include "dsp/parameters/ParamValue.h"

#include "kvbase/util/noncopyable.h"

#include <deque>
#include <memory>
#include <variant>

namespace DSP {

class DSPCommandMailbox;

// The dispatch records of one element dispatcher, one per registered
// parameter; a parameter's index is its record's position. Records are only
// appended (while the element registers its parameters) and never move:
// commands in flight and implementations point at them.
//
// Threads: built on the constructing thread before the element is shared.
// setValue with side 0 and getValue with side 0 run inside the processing
// lock and allocate nothing; everything else runs on the control thread.
class DispatchTable : noncopyable {
public:
    // Alternatives in the order of the ParamValue tags: 0 float, 1 bool,
    // 2 unsigned int.
    using Entry = std::variant<DispatchInfo<float>, DispatchInfo<bool>, DispatchInfo<unsigned int>>;

    // What pollAll found. Unless notifyPending has been run through it, it
    // runs the table's notifyPending when it goes, so the changes picked up
    // are announced even when the caller's code in between fails.
    class PollResult : noncopyable {
    public:
        PollResult(DispatchTable& table, bool anyChanged) noexcept
            : m_table(&table)
            , m_anyChanged(anyChanged) {}
        PollResult(PollResult&& other) noexcept
            : m_table(other.m_table)
            , m_anyChanged(other.m_anyChanged)
            , m_finished(other.m_finished) {
            other.m_finished = true;
        }
        ~PollResult();

        bool AnyChanged() const noexcept { return m_anyChanged; }
        void notifyPending();

    private:
        DispatchTable* m_table;
        bool m_anyChanged;
        bool m_finished = false;
    };

    // owner receives the commands of control-side changes; may be null.
    explicit DispatchTable(DSPCommandMailbox* owner);

    // Appends a record over the element's variable and returns its index.
    template <typename T>
    unsigned addEntry(T* value, value_range<T> range, typename DispatchInfo<T>::Callback processingSetter,
                      typename DispatchInfo<T>::Callback controlHandler) {
        m_entries.emplace_back(std::in_place_type<DispatchInfo<T>>, value, range, std::move(processingSetter),
                               std::move(controlHandler), m_owner);
        return unsigned(m_entries.size() - 1);
    }

    // Dropped when the index is out of range or the record is of another
    // type.
    template <typename T>
    void setChangeNotifier(unsigned index, typename DispatchInfo<T>::ChangeNotifier notifier) {
        if (DispatchInfo<T>* record = entry<T>(index))
            record->SetChangeNotifier(std::move(notifier));
    }

    // An index past the end gives the float 0.
    ParamValue getValue(unsigned index, unsigned side) const;
    // Ignored when the index is past the end or the value is of another
    // type than the record.
    void setValue(unsigned index, unsigned side, const ParamValue& value, ParamChangeContext context);

    // Null when the index is out of range or the record is of another type.
    template <typename T>
    std::shared_ptr<typename DispatchInfo<T>::ValueSignal> valueSignal(unsigned index) const {
        if (const DispatchInfo<T>* record = entry<T>(index))
            return record->GetValueSignal();
        return nullptr;
    }

    // Control side: Poll on every record in index order.
    PollResult pollAll();
    // Control side: Notify on every record in index order.
    void notifyPending();
    // Invoke on every record in index order.
    void invokeAll();

    unsigned size() const noexcept { return unsigned(m_entries.size()); }
    DSPCommandMailbox* owner() const noexcept { return m_owner; }

    // The record at index when it is of type T; null otherwise.
    template <typename T>
    DispatchInfo<T>* entry(unsigned index) noexcept {
        return index < m_entries.size() ? std::get_if<DispatchInfo<T>>(&m_entries[index]) : nullptr;
    }
    template <typename T>
    const DispatchInfo<T>* entry(unsigned index) const noexcept {
        return index < m_entries.size() ? std::get_if<DispatchInfo<T>>(&m_entries[index]) : nullptr;
    }
    // The record at index whatever its type; null past the end.
    DispatchInfoBase* base(unsigned index) noexcept;

private:
    DSPCommandMailbox* m_owner;
    // A deque never moves its elements when it grows.
    std::deque<Entry> m_entries;
};

} // namespace DSP
