/*
 * Tests that an object deletes the children it has adopted, each once and in adoption order, and
 * that its death ends signal connections tracked on it. Probes log their names while dying, so the
 * log gives the order of deletion. A derived destructor body runs before that of the base class,
 * which is why an owner's name stands before its children's. Probes come from new because their
 * owner deletes them.
 */
#include "params/Object.h"

#include "kvbase/util/Signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Records its own deletion; optionally runs something while dying.
class Probe : public Object {
public:
    Probe(Log& log, const char* name, std::function<void()> onDestroy = {})
        : Object(String(name))
        , m_log(log)
        , m_onDestroy(std::move(onDestroy)) {}
    ~Probe() override {
        m_log.push_back(getName().toStdString());
        // Runs while the Object part is still whole, so the hook can still use this object.
        if (m_onDestroy)
            m_onDestroy();
    }

private:
    // A reference, so the log has to outlive the probes; each test declares it first.
    Log& m_log;
    std::function<void()> m_onDestroy;
};

TEST(Object, NameIsKept) {
    Object object(String("Main Window"));
    EXPECT_EQ(object.getName(), String("Main Window"));
}

TEST(Object, OwnerDeletesChildrenOnceInAdoptionOrderSkippingOnesAlreadyGone) {
    Log log;
    auto* owner = new Probe(log, "owner");
    auto* a = new Probe(log, "a");
    auto* b = new Probe(log, "b");
    auto* c = new Probe(log, "c");
    owner->adoptChild(a);
    owner->adoptChild(b);
    owner->adoptChild(c);

    // The owner must forget a child that dies early, or deleting the owner would delete b a second
    // time.
    delete b;
    EXPECT_EQ(log, (Log{"b"}));

    delete owner;
    EXPECT_EQ(log, (Log{"b", "owner", "a", "c"}));
}

TEST(Object, AdoptionHappensOnceAndOnlyWithoutACycle) {
    Log log;
    auto* first = new Probe(log, "first");
    auto* second = new Probe(log, "second");
    auto* child = new Probe(log, "child");
    first->adoptChild(child);
    first->adoptChild(child);
    // The first owner keeps the child: deleting second below logs "second" alone.
    second->adoptChild(child);
    first->adoptChild(nullptr);
    // Each of these would make an object own itself, directly or through
    // its child: deleting it would delete it twice.
    first->adoptChild(first);
    child->adoptChild(first);

    delete second;
    EXPECT_EQ(log, (Log{"second"}));
    delete first;
    EXPECT_EQ(log, (Log{"second", "first", "child"}));
}

TEST(Object, GrandchildrenGoWithTheTree) {
    Log log;
    auto* root = new Probe(log, "root");
    auto* mid = new Probe(log, "mid");
    auto* leaf = new Probe(log, "leaf");
    root->adoptChild(mid);
    mid->adoptChild(leaf);
    delete root;
    EXPECT_EQ(log, (Log{"root", "mid", "leaf"}));
}

TEST(Object, ChildAdoptedWhileTheOwnerDiesIsDeletedToo) {
    Log log;
    auto* owner = new Probe(log, "owner");
    // The hook fires while the owner is already deleting its children, so "late" joins the list in
    // the middle of that pass. A pass over a list fixed at the start would leak it.
    owner->adoptChild(new Probe(log, "child", [&] { owner->adoptChild(new Probe(log, "late")); }));
    delete owner;
    EXPECT_EQ(log, (Log{"owner", "child", "late"}));
}

TEST(Object, DestructionEndsConnectionsTrackedOnIt) {
    Signal<> signal;
    int calls = 0;
    auto* object = new Object(String("observer"));
    // Tracked on the object, so deleting it removes the slot: the second emit leaves calls at 1.
    signal.connectM([&] { ++calls; }, *object);
    signal.emit();
    delete object;
    signal.emit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(signal.slotCount(), 0u);
}

} // namespace
