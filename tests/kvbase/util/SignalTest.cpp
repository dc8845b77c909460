/*
 * Covers signals whose slots are tied to the lifetime of an owner. A slot is connected together
 * with a Trackable or its token; emit() runs the live slots in connection order and passes over
 * those whose owner has died. Records of dead slots may stay in the list, and in slotCount(),
 * until an emission or a later connection drops them. Many tests are about re-entrancy: slots
 * connect, disconnect, emit again, or destroy an owner or the signal itself while an emission
 * runs. SignalConnection is a handle to one slot, and a forwarder is a slot that emits another
 * signal.
 */
#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <boost/function.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// An observer whose slots write their name into a shared log.
struct Observer : Trackable {
    Observer(Log& log, std::string name)
        : log(log)
        , name(std::move(name)) {}
    void onEvent() { log.push_back(name); }
    void onValue(unsigned int v) { log.push_back(name + ":" + std::to_string(v)); }

    // A reference, so entries survive an observer that a test destroys half way. The log must
    // therefore be declared before the observers that write to it.
    Log& log;
    std::string name;
};

// Owns a signal the way windows and parameters do: the signal dies with it.
struct Owner : Trackable {
    // Members are destroyed before the base class part, so the signal goes while the Trackable
    // base still stands.
    Signal<> changed;
};

TEST(Signal, EmitWithoutSlotsDoesNothing) {
    Signal<unsigned int> signal;
    signal.emit(5);
    EXPECT_EQ(signal.slotCount(), 0u);
}

TEST(Signal, SlotsRunInConnectionOrderAlsoAfterAnEarlierSlotDied) {
    Log log;
    Signal<unsigned int> signal;
    auto first = std::make_unique<Observer>(log, "first");
    Observer a(log, "A");
    Observer b(log, "B");
    signal.connectM(&Observer::onValue, *first);
    signal.connectM(&Observer::onValue, a);
    signal.connectM(&Observer::onValue, b);

    signal.emit(1);
    // Leaves a dead record in front of A and B. The second emission must pass over it without
    // skipping A or changing the order, and drops it, which brings the count from 3 to 2.
    first.reset();
    signal.emit(2);

    EXPECT_EQ(log, (Log{"first:1", "A:1", "B:1", "A:2", "B:2"}));
    EXPECT_EQ(signal.slotCount(), 2u);
}

TEST(Signal, SlotOfDestroyedOwnerIsNeverCalledAndNextEmissionDropsIt) {
    Log log;
    Signal<> signal;
    auto observer = std::make_unique<Observer>(log, "gone");
    Observer stays(log, "stays");
    signal.connectM(&Observer::onEvent, *observer);
    signal.connectM(&Observer::onEvent, stays);
    observer.reset();
    EXPECT_EQ(signal.slotCount(), 2u) << "records are dropped lazily";

    signal.emit();
    EXPECT_EQ(log, (Log{"stays"}));
    EXPECT_EQ(signal.slotCount(), 1u);
}

// A signal connected over and over without an emission (a persistent
// parameter's fallback, each time its element is rebuilt) keeps no growing
// list of the slots gone meanwhile, disconnected or dead with their owner,
// and the live slots still run in connection order.
TEST(Signal, SlotsGoneWithoutAnEmissionDoNotPileUp) {
    // Both ways for a slot to end are tried. In the first the owner also dies, but only at the end
    // of the loop body, after the slot was disconnected.
    for (const bool byDisconnect : {true, false}) {
        SCOPED_TRACE(byDisconnect ? "disconnected" : "owner died");
        Log log;
        Signal<> signal;
        Observer first(log, "first");
        signal.connectM(&Observer::onEvent, first);
        for (int i = 0; i < 1000; ++i) {
            auto passing = std::make_unique<Observer>(log, "passing");
            SignalConnection connection = signal.connectM(&Observer::onEvent, *passing);
            if (byDisconnect)
                connection.disconnect();
            else
                passing.reset();
        }
        Observer last(log, "last");
        signal.connectM(&Observer::onEvent, last);
        // 1002 slots were connected and two are live. The bound leaves room for some dead records
        // between clean-ups, but not for a list that grows with the number of connections.
        EXPECT_LE(signal.slotCount(), 16u);
        signal.emit();
        EXPECT_EQ(log, (Log{"first", "last"}));
        EXPECT_EQ(signal.slotCount(), 2u);
    }
}

TEST(Signal, ConnectionIdsCountUpAndTheSameFunctionConnectsTwice) {
    Log log;
    Signal<> signal;
    Observer o(log, "o");
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(signal.connectM(&Observer::onEvent, o).id());
    signal.emit();
    // Ids start at 0 in a fresh signal. Connecting the same method of the same observer again
    // makes a new slot instead of finding the old one.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(log, (Log{"o", "o", "o"}));
}

TEST(Signal, SlotMayIgnoreTheArgumentsOrBeAPlainFunctionWithAToken) {
    Trackable owner;
    Signal<unsigned int, const String&> signal;
    int noArgCalls = 0;
    unsigned int seen = 0;
    signal.connectM([&] { ++noArgCalls; }, owner);
    // connect() takes the owner's token where connectM() takes the owner itself. Both tie the slot
    // to that owner's lifetime.
    signal.connect([&](unsigned int v, const String&) { seen = v; }, owner.trackableInternals());
    Log log;
    Observer observer(log, "member");
    // onEvent has no parameters, so a member function may drop the signal's two arguments just as
    // the lambda above does.
    signal.connectM(&Observer::onEvent, observer);
    signal.emit(7, String("x"));
    EXPECT_EQ(noArgCalls, 1);
    EXPECT_EQ(seen, 7u);
    EXPECT_EQ(log, (Log{"member"}));
}

TEST(Signal, ReferenceArgumentReachesEverySlotAsTheSameObject) {
    Trackable owner;
    Signal<const String&> signal;
    std::vector<const String*> seen;
    for (int i = 0; i < 3; ++i)
        signal.connectM([&](const String& s) { seen.push_back(&s); }, owner);
    const String text("value");
    signal.emit(text);
    // Addresses are compared, not texts: a copy made on the way to a slot would have equal text
    // but another address.
    EXPECT_EQ(seen, (std::vector<const String*>(3, &text)));
}

TEST(Signal, ValueArgumentIsNotMovedAwayFromLaterSlots) {
    Trackable owner;
    Signal<std::string> signal;
    std::vector<std::string> kept;
    for (int i = 0; i < 2; ++i)
        signal.connectM([&](std::string s) { kept.push_back(std::move(s)); }, owner);
    // The first slot moves its parameter into kept. If emit() moved the argument into that slot,
    // the second would receive an emptied string. 64 characters exceed the in-place buffer of the
    // common std::string implementations, so such a move would really empty the source.
    signal.emit(std::string(64, 'v'));
    EXPECT_EQ(kept, (std::vector<std::string>(2, std::string(64, 'v'))));
}

// --- re-entrancy -----------------------------------------------------------

TEST(Signal, SlotConnectedDuringEmissionWaitsForTheNextOne) {
    Trackable owner;
    Signal<> signal;
    Log log;
    // The connecting slot captures heap state and reads it after connecting
    // enough slots to regrow the list several times: the slot function must
    // not have moved under its own feet.
    auto label = std::make_shared<std::string>("connector");
    // Keeps the second emission from connecting another 20 slots, which would not change its log
    // but would leave the list growing.
    bool connected = false;
    signal.connectM(
        [&, label] {
            if (!connected) {
                connected = true;
                for (int i = 0; i < 20; ++i)
                    signal.connectM([&log, i] { log.push_back("new" + std::to_string(i)); }, owner);
            }
            log.push_back(*label);
        },
        owner);

    signal.emit();
    EXPECT_EQ(log, (Log{"connector"}));

    log.clear();
    signal.emit();
    // The connector itself plus new0 to new19, all of which were connected during the first
    // emission and held back until now.
    ASSERT_EQ(log.size(), 21u);
    EXPECT_EQ(log.front(), "connector");
    EXPECT_EQ(log[1], "new0");
    EXPECT_EQ(log.back(), "new19");
}

TEST(Signal, NestedEmissionCallsLiveSlotsAndOuterSkipsWhatTheInnerDropped) {
    Log log;
    Signal<unsigned int> signal;
    Observer b(log, "B");
    auto c = std::make_unique<Observer>(log, "C");
    Trackable aOwner;
    // A, on the outer emission only: kill C's owner, then emit again.
    signal.connectM(
        [&](unsigned int depth) {
            log.push_back("A:" + std::to_string(depth));
            if (depth == 1) {
                c.reset();
                signal.emit(2);
            }
        },
        aOwner);
    signal.connectM(&Observer::onValue, b);
    signal.connectM(&Observer::onValue, *c);

    signal.emit(1);
    // The outer emission logs A:1, destroys C and emits 2. The inner one calls A and B and drops
    // C's record from the list that the outer one is still walking. Back outside, B receives 1 and
    // the place where C was is passed over.
    EXPECT_EQ(log, (Log{"A:1", "A:2", "B:2", "B:1"}));
    EXPECT_EQ(signal.slotCount(), 2u);
}

TEST(Signal, NestedEmissionSeesASlotConnectedBeforeIt) {
    Trackable owner;
    Signal<unsigned int> signal;
    Log log;
    signal.connectM(
        [&](unsigned int depth) {
            log.push_back("A:" + std::to_string(depth));
            if (depth == 1) {
                signal.connectM([&](unsigned int d) { log.push_back("late:" + std::to_string(d)); }, owner);
                signal.emit(2);
            }
        },
        owner);
    signal.emit(1);
    // The nested emission starts after the new slot was connected, so it calls it with 2. The
    // outer one started before and never reaches it, hence no "late:1" at the end.
    EXPECT_EQ(log, (Log{"A:1", "A:2", "late:2"}));
}

TEST(Signal, SlotDisconnectingALaterSlotStopsItInTheSameEmission) {
    Log log;
    Signal<> signal;
    Observer a(log, "A");
    Observer b(log, "B");
    SignalConnection toB;
    // The handle is captured by reference because it is still empty here. It is filled by the next
    // statement, before anything is emitted.
    signal.connectM([&] { toB.disconnect(); }, a);
    toB = signal.connectM(&Observer::onEvent, b);
    signal.emit();
    // A's slot comes first and logs nothing itself; B was cut off before its turn in the same run.
    EXPECT_TRUE(log.empty());
    // Here A's slot disconnects a slot that is already gone, which must do nothing. The count is
    // read after this second run, when B's record has to be out of the list.
    signal.emit();
    EXPECT_EQ(signal.slotCount(), 1u);
}

TEST(Signal, SlotThatDisconnectsItselfAndEmitsAgainSurvives) {
    Trackable owner;
    Signal<> signal;
    auto state = std::make_shared<int>(0);
    SignalConnection self;
    int calls = 0;
    // The slot reaches its own handle by reference, since connectM() returns it only after the
    // function object has been built. The state is captured by value, so the function object holds
    // a share of it.
    self = signal.connectM(
        [&, state] {
            ++calls;
            self.disconnect();
            signal.emit(); // drops this very record while it runs
            ++*state;      // the captured state must still be there
        },
        owner);
    signal.emit();
    signal.emit();
    // The nested emission does not call the slot again because it was disconnected first;
    // otherwise it would recurse. The second outer emission finds no slot at all.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(*state, 1);
    EXPECT_EQ(signal.slotCount(), 0u);
}

TEST(Signal, SlotDestroyingTheSignalsOwnerLetsTheEmissionFinish) {
    Log log;
    auto owner = std::make_unique<Owner>();
    Observer before(log, "before");
    Observer after(log, "after");
    owner->changed.connectM(&Observer::onEvent, before);
    // Tracked by the owner it destroys: the token, the signal and the slot's
    // own owner all go while this slot runs.
    owner->changed.connectM(
        [&] {
            log.push_back("destroyer");
            owner.reset();
        },
        *owner);
    owner->changed.connectM(&Observer::onEvent, after);

    // The signal object is gone once the second slot returns, so the emission has to work on
    // something it keeps alive itself. The third slot still runs because its owner, a separate
    // observer, is alive.
    owner->changed.emit();
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(log, (Log{"before", "destroyer", "after"}));
}

TEST(Signal, SlotDestroyingItsSignalHeldBySharedInternals) {
    Trackable tracker;
    auto internals = kv_signal_detail::makeSignalInternals<unsigned int>();
    std::weak_ptr<kv_signal_detail::SignalInternals<unsigned int>> weak = internals;
    int later = 0;
    // Drops the test's only strong reference from inside a slot. emit() must hold one of its own
    // until it returns, or the second slot would be read from freed memory.
    internals->connectM([&](unsigned int) { internals.reset(); }, tracker);
    internals->connectM([&](unsigned int v) { later += static_cast<int>(v); }, tracker);
    internals->emit(4);
    EXPECT_EQ(later, 4);
    EXPECT_TRUE(weak.expired()) << "freed once the emission ended";
}

// --- errors ----------------------------------------------------------------

TEST(Signal, EmptySlotRaisesBadFunctionCallWhenItsTurnComes) {
    Trackable owner;
    Signal<unsigned int> signal;
    int before = 0;
    int after = 0;
    signal.connectM([&](unsigned int) { ++before; }, owner);
    // An empty function is accepted when it is connected and raises its error only when called.
    // The slot before it has run by then, and the exception keeps the emission from the slot after
    // it.
    signal.connectM(boost::function<void(unsigned int)>(), owner);
    signal.connectM([&](unsigned int) { ++after; }, owner);

    try {
        signal.emit(1);
        FAIL() << "no exception";
    } catch (const boost::bad_function_call& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
}

TEST(Signal, ThrowingSlotStopsTheEmissionAndReleasesWhatItHeld) {
    auto owner = std::make_unique<Trackable>();
    // This weak pointer and the one to the internals watch without keeping anything alive. They
    // expire only if the emission, left by an exception, gave back the strong references it took.
    std::weak_ptr<kv_signal_detail::TrackableInternals> token = owner->trackableInternals();
    auto signal = std::make_unique<Signal<>>();
    std::weak_ptr<Signal<>::Internals> internals = signal->internals();
    int after = 0;
    signal->connectM([] { throw std::runtime_error("slot failed"); }, *owner);
    signal->connectM([&] { ++after; }, *owner);

    EXPECT_THROW(signal->emit(), std::runtime_error);
    EXPECT_EQ(after, 0);

    owner.reset();
    EXPECT_TRUE(token.expired()) << "the emission let go of the token";
    signal.reset();
    EXPECT_TRUE(internals.expired()) << "the emission let go of the internals";
}

// A function object whose destructor emits the signal it is connected to:
// it runs while the internals are being freed.
struct EmitsOnDestruction {
    // A raw pointer on purpose: a shared one inside a slot stored in the internals would form a
    // cycle, and the internals would never be freed.
    kv_signal_detail::SignalInternals<>* signal;
    std::shared_ptr<std::string> outcome;
    void operator()() const {}
    // Declaring a destructor suppresses the implicit move constructor, so moves become copies and
    // each copy holds its own share of outcome. The exception is caught here because one that
    // leaves a destructor ends the program.
    ~EmitsOnDestruction() {
        if (!outcome || !signal)
            return;
        try {
            signal->emit();
            *outcome = "emitted";
        } catch (const std::bad_weak_ptr&) {
            *outcome = "bad_weak_ptr";
        }
    }
};

TEST(Signal, EmissionOnDyingInternalsFailsWithBadWeakPtr) {
    Trackable owner;
    auto internals = kv_signal_detail::makeSignalInternals<>();
    auto outcome = std::make_shared<std::string>();
    // Temporary copies made while connecting emit on live internals; the
    // last word is the stored copy's, destroyed with the internals.
    internals->connectM(EmitsOnDestruction{internals.get(), outcome}, owner);
    // The strong count is already zero when the stored copy's destructor runs, so emit() cannot
    // take a reference to the internals and must throw instead of reviving them.
    internals.reset();
    EXPECT_EQ(*outcome, "bad_weak_ptr");
}

// --- connections -----------------------------------------------------------

TEST(SignalConnection, DisconnectEndsTheSlotOnceAndIsHarmlessAfterwards) {
    Log log;
    auto signal = std::make_unique<Signal<>>();
    Observer o(log, "o");
    SignalConnection connection = signal->connectM(&Observer::onEvent, o);
    connection.disconnect();
    connection.disconnect();
    signal->emit();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(signal->slotCount(), 0u);

    // This handle outlives its signal. Disconnecting and blocking through it must then do nothing,
    // and so must disconnecting a default-constructed handle.
    SignalConnection orphan = signal->connectM(&Observer::onEvent, o);
    signal.reset();
    orphan.disconnect();
    orphan.block();
    SignalConnection().disconnect();
}

TEST(SignalConnection, BlockedSlotIsSkippedUntilUnblocked) {
    Log log;
    Signal<unsigned int> signal;
    Observer a(log, "A");
    Observer b(log, "B");
    SignalConnection toA = signal.connectM(&Observer::onValue, a);
    signal.connectM(&Observer::onValue, b);

    // A blocked slot keeps its place in the list, which is why A runs ahead of B again once it is
    // unblocked.
    toA.block();
    signal.emit(1);
    toA.unblock();
    signal.emit(2);
    EXPECT_EQ(log, (Log{"B:1", "A:2", "B:2"}));
}

TEST(SignalConnection, MoveAssignTakesTheHandleWithoutDisconnecting) {
    Log log;
    Signal<> signal;
    Observer a(log, "A");
    Observer b(log, "B");
    SignalConnection target = signal.connectM(&Observer::onEvent, a);
    SignalConnection source = signal.connectM(&Observer::onEvent, b);

    // Overwriting the handle to A's slot does not end that slot. The target now stands for B's
    // slot, whose id is 1, so disconnecting it later silences B and leaves A.
    target.moveAssign(source);
    EXPECT_EQ(target.id(), 1u);
    source.disconnect(); // empty now: reaches nothing
    signal.emit();
    EXPECT_EQ(log, (Log{"A", "B"}));

    target.disconnect();
    log.clear();
    signal.emit();
    EXPECT_EQ(log, (Log{"A"}));
}

// --- forwarding ------------------------------------------------------------

TEST(Signal, ForwarderEmitsTheTargetUntilTheTargetDies) {
    Trackable owner;
    Signal<unsigned int> source;
    auto target = std::make_unique<Signal<unsigned int>>();
    std::vector<unsigned int> received;
    target->connectM([&](unsigned int v) { received.push_back(v); }, owner);
    // No owner is passed: the forwarder lives as long as the target signal does.
    source.connectForwarder(*target);

    source.emit(3);
    target.reset();
    // Finds the target gone, so nobody receives 4, and the forwarder's record is dropped in the
    // same run.
    source.emit(4);
    EXPECT_EQ(received, (std::vector<unsigned int>{3}));
    EXPECT_EQ(source.slotCount(), 0u);
}

TEST(Signal, ForwardedTargetMayBeDestroyedByItsOwnSlot) {
    Signal<> source;
    auto targetOwner = std::make_unique<Owner>();
    int afterward = 0;
    // Destroys the target signal in the middle of an emission that came in through the forwarder.
    // The slot after it is tracked by another owner and must still be called.
    targetOwner->changed.connectM([&] { targetOwner.reset(); }, *targetOwner);
    Trackable other;
    targetOwner->changed.connectM([&] { ++afterward; }, other);
    source.connectForwarder(targetOwner->changed);

    source.emit();
    EXPECT_EQ(targetOwner, nullptr);
    EXPECT_EQ(afterward, 1);
    // With the target dead, this run only clears the forwarder out of the source.
    source.emit();
    EXPECT_EQ(source.slotCount(), 0u);
}

TEST(Signal, ForwarderConnectionCanBeDisconnected) {
    Trackable owner;
    Signal<> source;
    Signal<> target;
    int calls = 0;
    target.connectM([&] { ++calls; }, owner);
    // The target may be given by its internals as well as by the signal object. Disconnecting the
    // forwarder leaves the target's own slots connected.
    SignalConnection forward = source.connectForwarder(target.internals());
    source.emit();
    forward.disconnect();
    source.emit();
    EXPECT_EQ(calls, 1);
}

} // namespace
