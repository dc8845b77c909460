#pragma once

#include "kvbase/util/SignalConnection.h"
#include "kvbase/util/SignalInternalsInterface.h"
#include "kvbase/util/Trackable.h"

#include <boost/container/options.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/function.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kv_signal_detail {

template <typename... Args>
struct SlotRecord : SlotRecordBase {
    SlotRecord(std::uint64_t connectionId, std::weak_ptr<TrackableInternals> trackedToken,
               boost::function<void(Args...)> slotFunction)
        : SlotRecordBase(connectionId, std::move(trackedToken))
        , function(std::move(slotFunction)) {}

    boost::function<void(Args...)> function;
};

template <typename... Args>
class SignalInternals;

template <typename... Args>
std::shared_ptr<SignalInternals<Args...>> makeSignalInternals();

// The shared slot list behind a Signal. Owners that hand their signals out by
// shared pointer (windows) hold one of these directly, made by
// makeSignalInternals; Signal wraps one.
//
// Single-threaded and lock-free: connect, emit, disconnect and destruction
// all happen on one thread, normally the user-interface thread of the
// observed object. Re-entrancy on that thread is safe: a slot may emit the
// same signal again, connect or disconnect slots, or destroy the Signal (or
// its owner) while an emission runs. That is why each slot record lives in
// its own shared node: an emission pins the node it is calling, so growing or
// compacting the list never moves a slot function that is executing.
//
// Emitting allocates nothing; connecting allocates the node and, past the
// first slot, may grow the list. Records of disconnected slots and of dead
// owners are dropped by the next emission, or by a connection that finds
// the list twice as long as the last such sweep left it.
template <typename... Args>
class SignalInternals final : public SignalInternalsInterface,
                              public std::enable_shared_from_this<SignalInternals<Args...>> {
    // Only makeSignalInternals can build one: emission relies on the
    // internals being owned by a shared_ptr.
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };
    friend std::shared_ptr<SignalInternals> makeSignalInternals<Args...>();

public:
    using Function = boost::function<void(Args...)>;
    using Record = SlotRecord<Args...>;

    explicit SignalInternals(ConstructionKey) {}

    SignalInternals(const SignalInternals&) = delete;
    SignalInternals& operator=(const SignalInternals&) = delete;

    ~SignalInternals() override {
        // One record at a time, each out of the list before it dies: a slot
        // function's destructor that comes back here finds a consistent list
        // (and an emission from it fails with std::bad_weak_ptr).
        while (!m_slots.empty()) {
            std::shared_ptr<Record> record = std::move(m_slots.back());
            m_slots.pop_back();
        }
    }

    // Appends a slot that lives as long as `token` does. The function takes
    // the signal's arguments, or none. An empty boost::function is accepted
    // and raises boost::bad_function_call when its turn comes.
    template <typename F>
    SignalConnection connect(F&& function, const std::shared_ptr<TrackableInternals>& token) {
        sweepIfLong();
        const std::uint64_t id = m_nextId++;
        auto record = std::make_shared<Record>(id, std::weak_ptr<TrackableInternals>(token),
                                               makeSlotFunction(std::forward<F>(function)));
        m_slots.push_back(std::move(record));
        return SignalConnection(this->weak_from_this(), id);
    }

    // connect, tracked by `owner`. A pointer to a member function of the
    // owner is called on the owner.
    template <typename F, typename Owner>
    SignalConnection connectM(F&& function, Owner& owner) {
        static_assert(std::is_base_of_v<Trackable, Owner>, "the tracked owner must be a Trackable");
        const Trackable& trackable = owner;
        if constexpr (std::is_member_function_pointer_v<std::decay_t<F>>) {
            auto member = function;
            Owner* object = &owner;
            if constexpr (std::is_invocable_v<decltype(member), Owner*, Args&...>) {
                return connect([member, object](Args... args) { std::invoke(member, object, args...); },
                               trackable.trackableInternals());
            } else {
                static_assert(
                    std::is_invocable_v<decltype(member), Owner*>,
                    "the member function must belong to the owner and take the signal's arguments or none");
                return connect([member, object]() { std::invoke(member, object); },
                               trackable.trackableInternals());
            }
        } else {
            return connect(std::forward<F>(function), trackable.trackableInternals());
        }
    }

    // Emitting this signal emits `target` with the same arguments, for as
    // long as the target's internals exist; no Trackable is involved.
    SignalConnection connectForwarder(SignalInternals& target) {
        const std::shared_ptr<SignalInternals> strongTarget = target.shared_from_this();
        // The slot's token shares the target's reference count, so the
        // forwarding ends when the target goes and the emission keeps the
        // target alive while it forwards.
        std::shared_ptr<TrackableInternals> token(strongTarget, &target.m_forwardingToken);
        SignalInternals* raw = &target;
        return connect([raw](Args... args) { raw->emit(args...); }, token);
    }

    SignalConnection connectForwarder(const std::shared_ptr<SignalInternals>& target) {
        return connectForwarder(*target);
    }

    // Calls every live, unblocked slot in connection order. Slots connected
    // during the emission wait for the next one; slots removed or
    // disconnected during it are skipped. An exception from a slot ends the
    // emission and reaches the caller.
    void emit(Args... args) {
        // Keeps the list alive to the end even when a slot destroys the
        // Signal; throws std::bad_weak_ptr while the internals are dying.
        const std::shared_ptr<SignalInternals> self = this->shared_from_this();
        removeExpiredSlots();

        // Ids grow with connection order, so the records an emission visits
        // are those with ids below the one the next connection gets; walking
        // by id survives anything a slot does to the list.
        const std::uint64_t endId = m_nextId;
        std::size_t index = 0;
        while (index < m_slots.size() && m_slots[index]->id < endId) {
            const std::shared_ptr<Record> record = m_slots[index];
            if (!record->blocked) {
                if (const std::shared_ptr<TrackableInternals> token = record->tracked.lock())
                    record->function(args...);
            }
            if (index < m_slots.size() && m_slots[index] == record)
                ++index;
            else
                index = lowerBound(record->id + 1);
        }
    }

    SlotRecordBase* findSlot(std::uint64_t id) override { return find(id); }
    const SlotRecordBase* findSlot(std::uint64_t id) const override { return find(id); }

    // Records in the list, dead ones not yet dropped included.
    std::size_t slotCount() const { return m_slots.size(); }

private:
    using SlotList = boost::container::small_vector<
        std::shared_ptr<Record>, 1, void,
        boost::container::small_vector_options_t<
            boost::container::growth_factor<boost::container::growth_factor_100>>>;

    template <typename F>
    static Function makeSlotFunction(F&& function) {
        using Callable = std::decay_t<F>;
        if constexpr (std::is_same_v<Callable, Function> || std::is_invocable_v<Callable&, Args&...>) {
            return Function(std::forward<F>(function));
        } else {
            static_assert(std::is_invocable_v<Callable&>, "a slot takes the signal's arguments or none");
            return Function(
                [callable = Callable(std::forward<F>(function))](Args...) mutable { callable(); });
        }
    }

    std::size_t lowerBound(std::uint64_t id) const {
        const auto it =
            std::lower_bound(m_slots.begin(), m_slots.end(), id,
                             [](const std::shared_ptr<Record>& r, std::uint64_t v) { return r->id < v; });
        return static_cast<std::size_t>(it - m_slots.begin());
    }

    Record* find(std::uint64_t id) const {
        const std::size_t index = lowerBound(id);
        if (index < m_slots.size() && m_slots[index]->id == id)
            return m_slots[index].get();
        return nullptr;
    }

    // Dead records go at the next emission; a signal that is connected and
    // disconnected over and over without one (the fallback of a persistent
    // parameter, each time its element is rebuilt) would keep them all. So a
    // connection that finds the list twice as long as the last sweep left it
    // drops them first: the list stays within twice its live slots, at a
    // cost spread over the connections. Before the new record takes its id,
    // so that one connected while the dead go stays in id order.
    void sweepIfLong() {
        if (m_slots.size() < m_sweepAt)
            return;
        // Kept alive to the end: a dropped slot function may destroy the
        // signal. None while the internals are dying.
        const std::shared_ptr<SignalInternals> self = this->weak_from_this().lock();
        if (!self)
            return;
        removeExpiredSlots();
        m_sweepAt = std::max(kLeastSweepLength, 2 * m_slots.size());
    }

    void removeExpiredSlots() {
        for (std::size_t i = 0; i < m_slots.size();) {
            if (!m_slots[i]->tracked.expired()) {
                ++i;
                continue;
            }
            // Out of the list first, destroyed after: the slot function's
            // destructor may connect, disconnect or emit on this signal.
            std::shared_ptr<Record> dead = std::move(m_slots[i]);
            m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(i));
            dead.reset();
        }
    }

    static constexpr std::size_t kLeastSweepLength = 8;

    std::uint64_t m_nextId = 0;
    SlotList m_slots;
    // The list's length at which a connection drops the dead records first.
    std::size_t m_sweepAt = kLeastSweepLength;
    // What the token of a forwarder aimed at this signal points to; never read.
    [[no_unique_address]] TrackableInternals m_forwardingToken;
};

template <typename... Args>
std::shared_ptr<SignalInternals<Args...>> makeSignalInternals() {
    return std::make_shared<SignalInternals<Args...>>(typename SignalInternals<Args...>::ConstructionKey());
}

} // namespace kv_signal_detail
