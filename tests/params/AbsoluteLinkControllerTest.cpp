/*
 * Checks how an AbsoluteLinkController passes writes between three float parameters through one
 * proxy per source. Sources log the begin and end of an edit, and the recorder logs value changes
 * seen at the proxies, all into one event log, so a test can compare the exact interleaving. With
 * the switch on, a write to a proxy opens an edit on the sources, sets them all and then closes
 * the edits; with it off, the write stays with the proxy's own source.
 */
#include "ParamTestSupport.h"

#include "params/AbsoluteLinkController.h"
#include "params/BoolParamMemory.h"
#include "params/FloatParamMemory.h"
#include "params/GrabbedParamHandle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace ParamTestSupport;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using Source = Recording<Controller::FloatParamMemory>;

// Three sources with different ranges, units and flags, a link switch and
// the controller over them.
class LinkTest : public ::testing::Test {
protected:
    // The prefixes and proxy names make entries from different sources distinguishable in the
    // shared log.
    LinkTest() {
        sources[0].prefix = "s0 ";
        sources[1].prefix = "s1 ";
        sources[2].prefix = "s2 ";
        for (int i = 0; i < 3; ++i) {
            recorder.watchValue(*link.getLinkedParam(i), "proxy" + std::to_string(i));
        }
    }

    // Clears the log after switching, so expectations cover just what the test does next.
    void setLinked(bool on) {
        linkSwitch.setValue(on);
        log.clear();
    }

    // Comes first because the recorder and the sources are constructed with a reference to it and
    // must be destroyed before it.
    EventLog log;
    SignalRecorder recorder{log};
    // Source 1 has the narrower range and another start value, so clamping and unwanted syncing
    // both become visible.
    Source sources[3] = {{log, 1.0f, value_range<float>{0.0f, 10.0f}, "px"},
                         {log, 2.0f, value_range<float>{0.0f, 5.0f}, "px"},
                         {log, 1.0f, value_range<float>{0.0f, 10.0f}, "px"}};
    Controller::FloatParam* sourceList[3] = {&sources[0], &sources[1], &sources[2]};
    Controller::BoolParamMemory linkSwitch{false};
    // Declared last, so the controller goes away before the sources and the switch it was given
    // pointers to.
    Controller::AbsoluteLinkController<Controller::FloatParam> link{sourceList, 3, &linkSwitch};
};

TEST_F(LinkTest, UnlinkedWriteChangesItsOwnSourceOnly) {
    setLinked(false);
    link.getLinkedParam(1)->setValue(3.0f);
    EXPECT_EQ(sources[0].getValue(), 1.0f);
    EXPECT_EQ(sources[1].getValue(), 3.0f);
    EXPECT_EQ(sources[2].getValue(), 1.0f);
    EXPECT_THAT(log, ElementsAre("s1 begin", "proxy1 3", "s1 end"));
}

TEST_F(LinkTest, LinkedWriteReachesEverySourceThroughItsOwnRange) {
    setLinked(true);
    link.getLinkedParam(0)->setValue(8.0f);
    EXPECT_EQ(sources[0].getValue(), 8.0f);
    EXPECT_EQ(sources[1].getValue(), 5.0f);
    EXPECT_EQ(sources[2].getValue(), 8.0f);
    // All edits open before the first value changes and close after the last one. The 8 written to
    // proxy 0 becomes 5 in source 1, whose range ends there.
    EXPECT_THAT(log, ElementsAre("s0 begin", "s1 begin", "s2 begin", "proxy0 8", "proxy1 5", "proxy2 8",
                                 "s0 end", "s1 end", "s2 end"));
    for (const Source& source : sources)
        EXPECT_FALSE(source.editing);
}

TEST_F(LinkTest, ProxiesClampWithTheirOwnSourcesRange) {
    setLinked(true);
    link.getLinkedParam(1)->setValue(8.0f); // proxy 1 clamps to 5 before handing on
    EXPECT_EQ(sources[0].getValue(), 5.0f);
    EXPECT_EQ(sources[1].getValue(), 5.0f);
    EXPECT_EQ(sources[2].getValue(), 5.0f);
}

TEST_F(LinkTest, OnlySourcesThatChangeAnnounce) {
    setLinked(true);
    link.getLinkedParam(1)->setValue(1.0f); // sources 0 and 2 hold 1 already
    // Sources 0 and 2 are still opened and closed although their value stays at 1; just the value
    // announcement is left out.
    EXPECT_THAT(log,
                ElementsAre("s0 begin", "s1 begin", "s2 begin", "proxy1 1", "s0 end", "s1 end", "s2 end"));
}

TEST_F(LinkTest, AGestureOnAProxyGrabsOnceAndReleasesOnce) {
    setLinked(true);
    {
        // The handle spans both writes, so they share one begin and one end per source; the edits
        // close when the inner block destroys it.
        auto grab = Controller::grabParam<float>(link.getLinkedParam(2));
        link.getLinkedParam(2)->setValue(4.0f);
        link.getLinkedParam(2)->setValue(4.5f);
        for (const Source& source : sources)
            EXPECT_TRUE(source.editing);
    }
    EXPECT_THAT(log, ElementsAre("s0 begin", "s1 begin", "s2 begin", "proxy0 4", "proxy1 4", "proxy2 4",
                                 "proxy0 4.5", "proxy1 4.5", "proxy2 4.5", "s0 end", "s1 end", "s2 end"));
    for (const Source& source : sources)
        EXPECT_FALSE(source.editing);
}

TEST_F(LinkTest, LinkedBeginSkipsWhenEverySourceIsEditingAlready) {
    setLinked(true);
    // Sets the flags directly, which logs nothing. The write then adds no begin and, just as
    // important, no end: it must not close edits that it did not open.
    for (Source& source : sources)
        source.editing = true;
    link.getLinkedParam(0)->setValue(3.0f);
    EXPECT_THAT(log, ElementsAre("proxy0 3", "proxy1 3", "proxy2 3"));
    for (const Source& source : sources)
        EXPECT_TRUE(source.editing);
}

TEST_F(LinkTest, ADirectChangeShowsThroughItsProxyOnly) {
    setLinked(true);
    // Writing to the source bypasses its proxy, so the link does not spread the 6 even though it
    // is on.
    sources[2].setValue(6.0f);
    EXPECT_EQ(sources[0].getValue(), 1.0f);
    EXPECT_THAT(log, ElementsAre("s2 begin", "proxy2 6", "s2 end"));
}

TEST_F(LinkTest, SwitchingTheLinkChangesNoValue) {
    // Turning the link on does not align the sources: 1 and 2 stay different until a proxy is
    // written.
    linkSwitch.setValue(true);
    linkSwitch.setValue(false);
    EXPECT_EQ(sources[0].getValue(), 1.0f);
    EXPECT_EQ(sources[1].getValue(), 2.0f);
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(LinkTest, ProxiesForwardRangeDefaultFlagButNotUnits) {
    LinkedParam<Controller::FloatParam>* proxy = link.getLinkedParam(1);
    EXPECT_EQ(proxy->getRange(), (value_range<float>{0.0f, 5.0f}));
    EXPECT_EQ(proxy->getDefault(), 2.0f);
    EXPECT_EQ(proxy->getValue(), 2.0f);
    EXPECT_EQ(proxy->getUnits(), "");
    EXPECT_FALSE(proxy->getFlag());
    EXPECT_TRUE(proxy->getIdentity().empty());
    // The proxy reads the range from its source on request, so a range changed later shows at
    // once.
    sources[1].setRange({0.0f, 3.0f});
    EXPECT_EQ(proxy->getRange(), (value_range<float>{0.0f, 3.0f}));
    // Valid indexes are 0 to 2; one past the end gives null.
    EXPECT_EQ(link.getLinkedParam(3), nullptr);
    EXPECT_EQ(link.getName(), "AbsoluteLinkController");
}

TEST_F(LinkTest, DestroyingTheControllerDuringAGestureEndsIt) {
    // A second controller over the same sources, held by pointer so that it can be destroyed in
    // the middle of an edit.
    auto proxyList = std::make_unique<Controller::AbsoluteLinkController<Controller::FloatParam>>(
        sourceList, 3, &linkSwitch);
    setLinked(false);
    auto grab = Controller::grabParam<float>(proxyList->getLinkedParam(0));
    EXPECT_TRUE(sources[0].editing);
    proxyList.reset();
    EXPECT_FALSE(sources[0].editing);
    // The log must still hold a single end: releasing the handle after its proxy has died adds
    // nothing.
    grab.reset(); // the proxy is gone; the handle knows
    EXPECT_THAT(log, ElementsAre("s0 begin", "s0 end"));
}

TEST(LinkWithoutSourcesTest, EmptyListGivesNoProxies) {
    Controller::BoolParamMemory linkSwitch(true);
    // A null list is accepted together with a count of zero, and even index 0 then gives null.
    Controller::AbsoluteLinkController<Controller::FloatParam> link(nullptr, 0, &linkSwitch);
    EXPECT_EQ(link.getLinkedParam(0), nullptr);
}

} // namespace
