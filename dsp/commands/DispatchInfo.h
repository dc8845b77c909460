#pragma once

#include "dsp/commands/DSPCommandMailbox.h"
#include "dsp/commands/DispatchInfoBase.h"
#include "dsp/commands/DispatcherCommand.h"
#include "dsp/parameters/ParamChangeContext.h"

#include "params/value_range.h"

#include "kvbase/util/Signal.h"

#include <boost/function.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace DSP {

// The dispatch record of one element parameter (T = float, bool or unsigned
// int): where the processing side's value (the element's own variable) and
// the control side's cached copy meet.
//
// A control-side Set (side != 0) clamps the value, keeps it as the cached
// copy, hands it to the control handler or posts a DispatcherCommand to the
// owner mailbox, emits the value signal and reports the change to the host
// through the change notifier unless the host made it. A processing-side Set
// (side 0) stores into the element's variable and calls the processing
// setter; nothing is announced from there. The control side learns of such a
// change by Poll (which copies the variable into the cached copy) and
// announces it with Notify.
//
// Threads: Set(0), Get(0) on the processing side and DispatcherCommand
// execution run inside the processing lock and allocate nothing. Set with
// any other side, PostCommand, Poll, Notify and the signal belong to the
// control thread. The element's variable is written only by Set(0); the
// control thread reads it without a lock, through atomic loads, and the
// context of the last processing-side change is published with it.
template <typename T>
class DispatchInfo final : public DispatchInfoBase {
public:
    // Both take the new value and the context of the change.
    using Callback = boost::function<void(T, ParamChangeContext)>;
    using ChangeNotifier = boost::function<void(T)>;
    using ValueSignal = Signal<const T&>;

    // sharedValue is the element's variable; the element outlives the
    // record. owner may be null (a table without a dispatcher): control-side
    // changes then stay on the control side.
    DispatchInfo(T* sharedValue, value_range<T> range, Callback processingSetter, Callback controlHandler,
                 DSPCommandMailbox* owner)
        : m_shared(sharedValue)
        , m_cached(LoadShared())
        , m_range(range)
        , m_processingSetter(std::move(processingSetter))
        , m_controlHandler(std::move(controlHandler))
        , m_owner(owner)
        , m_signal(std::make_shared<ValueSignal>()) {}

    // Copies everything but the in-flight count and the last processing
    // context; the copies share one signal.
    DispatchInfo(const DispatchInfo& other)
        : DispatchInfoBase(other)
        , m_shared(other.m_shared)
        , m_cached(other.m_cached)
        , m_range(other.m_range)
        , m_processingSetter(other.m_processingSetter)
        , m_controlHandler(other.m_controlHandler)
        , m_changeNotifier(other.m_changeNotifier)
        , m_owner(other.m_owner)
        , m_signal(other.m_signal)
        , m_pending(other.m_pending) {}

    // True when the change altered the value of that side.
    bool Set(unsigned side, T value, ParamChangeContext context) {
        const T clamped = Clamp(value);
        if (side != 0)
            return SetOnControlSide(clamped, context);
        if (clamped == LoadShared())
            return false;
        m_lastProcessingContext.store(Pack(context), std::memory_order_relaxed);
        // Release: whoever sees the new value also sees its context.
        std::atomic_ref<T>(*m_shared).store(clamped, std::memory_order_release);
        if (m_processingSetter)
            m_processingSetter(clamped, context);
        return true;
    }

    T Get(unsigned side) const { return side == 0 ? LoadShared() : m_cached; }

    // Control side: sends the value to the processing side as a command.
    void PostCommand(T value, ParamChangeContext context) {
        m_cached = value;
        if (!m_owner)
            return;
        auto command = std::make_unique<DispatcherCommand<T>>(this, value, context);
        RaiseInFlight();
        m_owner->PostCommand(std::move(command));
    }

    bool Poll() override {
        if (GetInFlightCount() != 0)
            return false;
        const T shared = LoadShared();
        if (shared == m_cached)
            return false;
        m_cached = shared;
        m_pending = true;
        return true;
    }

    void Notify() override {
        if (!m_pending)
            return;
        m_pending = false;
        const T announced = m_cached;
        m_signal->emit(announced);
        const ParamChangeContext context = Unpack(m_lastProcessingContext.load(std::memory_order_relaxed));
        if (m_changeNotifier && context.hostOrigin != 1)
            m_changeNotifier(announced);
    }

    void Invoke() override {
        if (m_processingSetter)
            m_processingSetter(LoadShared(), ParamChangeContext{});
    }

    // Called by the command after it has run on the processing side.
    void CommandExecuted() noexcept { LowerInFlight(); }

    void SetChangeNotifier(ChangeNotifier notifier) { m_changeNotifier = std::move(notifier); }

    const std::shared_ptr<ValueSignal>& GetValueSignal() const noexcept { return m_signal; }
    value_range<T> GetRange() const noexcept { return m_range; }
    bool IsPending() const noexcept { return m_pending; }
    ParamChangeContext GetLastProcessingContext() const noexcept {
        return Unpack(m_lastProcessingContext.load(std::memory_order_relaxed));
    }

private:
    // Below the minimum gives the minimum, above the maximum the maximum; a
    // float NaN fails both tests and passes unchanged.
    T Clamp(T value) const {
        if (value < m_range.min)
            return m_range.min;
        return m_range.max < value ? m_range.max : value;
    }

    bool SetOnControlSide(T clamped, ParamChangeContext context) {
        if (clamped == m_cached)
            return false;
        m_cached = clamped;
        if (m_controlHandler)
            m_controlHandler(clamped, context);
        else
            PostCommand(clamped, context);
        // A slot may set the parameter again; announce the value of this
        // change.
        m_signal->emit(clamped);
        if (m_changeNotifier && context.hostOrigin != 1)
            m_changeNotifier(clamped);
        return true;
    }

    T LoadShared() const noexcept { return std::atomic_ref<T>(*m_shared).load(std::memory_order_acquire); }

    static std::uint64_t Pack(ParamChangeContext context) noexcept {
        return (std::uint64_t(context.hostOrigin) << 32) | context.side;
    }
    static ParamChangeContext Unpack(std::uint64_t packed) noexcept {
        return ParamChangeContext{std::uint32_t(packed >> 32), std::uint32_t(packed)};
    }

    T* m_shared;
    // Written with every processing-side change, before the value.
    std::atomic<std::uint64_t> m_lastProcessingContext{0};
    T m_cached;
    value_range<T> m_range;
    Callback m_processingSetter;
    Callback m_controlHandler;
    ChangeNotifier m_changeNotifier;
    DSPCommandMailbox* m_owner;
    std::shared_ptr<ValueSignal> m_signal;
    bool m_pending = false;
};

extern template class DispatchInfo<float>;
extern template class DispatchInfo<bool>;
extern template class DispatchInfo<unsigned int>;

} // namespace DSP
