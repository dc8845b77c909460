/*
 * Checks the order in which a DSP set services its elements, how it finds them by key, and what
 * happens to an element when Prepare runs again. TracingSet and the elements added to it write
 * into one shared list, so the sequence of hooks and elements can be compared as a whole. The last
 * test fills a FIFO by hand to see when Idle services a mailbox pair.
 */
#include "ElementTestSupport.h"
#include "FakeElementHost.h"
#include "MonitorShapeElement.h"

#include "dsp/commands/CommandFifo.h"
#include "dsp/commands/CommandMailboxPair.h"
#include "dsp/set/DSPSetImpl.h"

#include <gtest/gtest.h>

#include <vector>

using DSPTest::FakeElementHost;
using DSPTest::PlainTestElement;

namespace {

// A set whose elements each test adds itself, with its idle hooks traced.
class TracingSet : public DSP::DSPSetImpl {
public:
    explicit TracingSet(DSP::ElementHost* host)
        : DSP::DSPSetImpl(host) {}
    // Creates nothing: tests add their own elements through AddElement, made public below.
    void Prepare(float, unsigned) override {}

    using DSP::DSPSetImpl::AddElement;

    std::vector<String> trace;

protected:
    void OnIdleBegin() override { trace.push_back("begin"); }
    void OnIdleEnd() override { trace.push_back("end"); }
};

// An element that can change rate in place.
class ReconfigurableElement : public DSPTest::MonitorShapeElement {
public:
    ReconfigurableElement(DSP::ElementHost* host, float rate, unsigned config)
        : DSPTest::MonitorShapeElement(host, rate, config) {}
    // Accepts any rate and config, so a second Prepare keeps the object instead of replacing it.
    bool CanReconfigure(float, unsigned) override { return true; }
};

class ReconfiguringSet : public DSP::DSPSetImpl {
public:
    explicit ReconfiguringSet(DSP::ElementHost* host)
        : DSP::DSPSetImpl(host) {}
    void Prepare(float rate, unsigned config) override {
        // made takes what CreateElement returns: true when it built an element, false when the
        // present one was kept and reconfigured.
        made = CreateElement("Monitor", element, rate, config);
    }
    std::shared_ptr<ReconfigurableElement> element;
    bool made = false;
};

} // namespace

TEST(DSPSet, EmptySetOnlyRunsItsHooks) {
    FakeElementHost host;
    TracingSet set(&host);
    set.Idle();
    set.UpdateControllers();
    // The hooks run even without elements, and UpdateControllers adds nothing to the trace.
    EXPECT_EQ(set.trace, (std::vector<String>{"begin", "end"}));
    EXPECT_TRUE(set.allKeys().empty());
    EXPECT_TRUE(set.valueForKey("Monitor").empty());
    EXPECT_EQ(set.FindElement("Monitor"), nullptr);
    ASSERT_NE(set.GetMeterSet(), nullptr);
    EXPECT_TRUE(set.GetMeterSet()->allKeys().empty());
}

// Elements are idled in String order of their names, not in the order they
// came.
TEST(DSPSet, ElementsAreServicedInNameOrderBetweenTheHooks) {
    FakeElementHost host;
    TracingSet set(&host);
    auto zulu = std::make_shared<PlainTestElement>(&host, 48000.0f, 1, 1, "Zulu");
    auto alpha = std::make_shared<PlainTestElement>(&host, 48000.0f, 1, 1, "Alpha");
    set.AddElement("Zulu", zulu);
    set.AddElement("Alpha", alpha);
    // The elements write their names into the set's own trace, between the entries of its hooks.
    zulu->serviceTrace = &set.trace;
    alpha->serviceTrace = &set.trace;

    set.Idle();
    EXPECT_EQ(set.trace, (std::vector<String>{"begin", "Alpha", "Zulu", "end"}));
    EXPECT_EQ(alpha->servicedCount.load(), 1);
    EXPECT_EQ(zulu->servicedCount.load(), 1);
    EXPECT_EQ(set.allKeys(), (std::set<String>{"Alpha", "Zulu"}));
    EXPECT_EQ(set.GetElements().begin()->first, String("Alpha"));
    EXPECT_EQ(set.FindElement("Zulu"), zulu);
    // Names are matched with their case.
    EXPECT_EQ(set.FindElement("zulu"), nullptr);
}

TEST(DSPSet, ValueForKeyGivesTheHolderOfAnElementName) {
    FakeElementHost host;
    DSPTest::MonitorShapeSet set(&host);
    set.Prepare(48000.0f, 1);
    const boost::any holder = set.valueForKey("Monitor");
    // The pointer form of any_cast gives null instead of throwing when the holder has another
    // type.
    ASSERT_NE(boost::any_cast<Controller::KeyValueCoding*>(&holder), nullptr);
    EXPECT_FALSE(set.valueForKeyPath("Monitor.Gain").empty());
    // A path gives an empty value whether its first or its second part is unknown.
    EXPECT_TRUE(set.valueForKeyPath("Nothing.Gain").empty());
    EXPECT_TRUE(set.valueForKeyPath("Monitor.Nothing").empty());
    EXPECT_EQ(set.GetMeterSet()->allKeys(), std::set<String>{"Monitor"});
}

// An element that can reconfigure stays: no signal, no new object.
TEST(DSPSet, ReconfigurableElementStaysInPlace) {
    FakeElementHost host;
    ReconfiguringSet set(&host);
    set.Prepare(48000.0f, 1);
    EXPECT_TRUE(set.made);
    DSP::Element* first = set.element.get();
    // One counter for both signals: zero means neither was sent. They are connected after the
    // first Prepare, so creating the element is not counted.
    int signals = 0;
    Trackable owner;
    set.elementRemovingSignal.connect([&](const String&, std::shared_ptr<DSP::Element>) { ++signals; },
                                      owner.trackableInternals());
    set.elementAddedSignal.connect([&](const String&, std::shared_ptr<DSP::Element>) { ++signals; },
                                   owner.trackableInternals());
    set.Prepare(96000.0f, 1);
    EXPECT_FALSE(set.made);
    EXPECT_EQ(set.element.get(), first);
    EXPECT_EQ(first->GetSampleRate(), 96000.0f);
    EXPECT_EQ(signals, 0);
}

// During a replacement the new element is built while the old one still
// exists.
TEST(DSPSet, NewElementIsBuiltBeforeTheOldOneGoes) {
    FakeElementHost host;
    DSPTest::MonitorShapeSet set(&host);
    set.Prepare(48000.0f, 1);
    set.Prepare(44100.0f, 1);
    // Two instances existed while the second element was being constructed; one is left once the
    // old element has been released.
    EXPECT_EQ(DSPTest::MonitorShapeElement::instancesAtConstruction.load(), 2);
    EXPECT_EQ(DSPTest::MonitorShapeElement::instances.load(), 1);
}

// Registered mailbox pairs are serviced between the hooks when the registry
// names them; without a registry nothing is serviced.
TEST(DSPSet, RegisteredMailboxPairsAreServicedWhenTheRegistryNamesThem) {
    FakeElementHost host;
    TracingSet set(&host);
    DSP::CommandFifo processFifo("Extra Process FIFO", 512, true);
    DSP::CommandFifo uiFifo("Extra UI FIFO", 512, false);
    DSPTest::CommandLog log;
    set.RegisterMailboxPair(7, DSP::CommandMailboxPair(processFifo, uiFifo));

    // release gives up the test's ownership, as the FIFO carries raw pointers.
    uiFifo.Push(DSPTest::makeCommand(log, 1).release());
    set.Idle();
    EXPECT_EQ(log.destroyed.load(), 0) << "no registry installed";

    // Id 3 has no registered pair and must be passed over; 7 is serviced.
    set.SetMailboxRegistry([] { return std::vector<DSP::DSPSetImpl::MailboxId>{3, 7}; });
    set.Idle();
    EXPECT_EQ(log.destroyed.load(), 1);
    EXPECT_TRUE(uiFifo.IsEmpty());

    set.UnregisterMailboxPair(7);
    uiFifo.Push(DSPTest::makeCommand(log, 2).release());
    set.Idle();
    // The registry still names 7, but without its pair the command stays in the FIFO.
    EXPECT_EQ(log.destroyed.load(), 1);
    DSP::DSPCommand* left = nullptr;
    // Popping hands the command back to the test, which has to delete it.
    ASSERT_TRUE(uiFifo.Pop(left));
    delete left;
}
