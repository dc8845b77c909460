/*
 * Checks when the analytics manager sends a hit, queues it or drops it, and which hits the opening
 * of an editor produces. A recording dispatcher takes the place of the network, so the tests
 * compare what was sent and in which order. Hits posted as immediate go straight to the
 * dispatcher, others wait in the manager's queue until flush. The last day of use is kept in the
 * plug-in's settings store and decides whether the daily hits are due, so calls that share a store
 * build on one another.
 */
#include "analytics/AnalyticsManager.h"
#include "analytics/AnalyticsSetup.h"

#include "AnalyticsTestSupport.h"

#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <variant>
#include <vector>

namespace {

using Analytics::AnalyticsManager;
using Analytics::Event;
using AnalyticsTest::RecordingDispatcher;

// In seconds, as are the times handed to the manager; dividing a time by it gives the day number
// that is stored.
constexpr std::int64_t day = 86400;
// Noon of day 19,800 after 1970 (3 March 2024).
constexpr std::int64_t someDay = 19800 * day + day / 2;

Event hit(const char* action) {
    return Event("Cat", action, Event::HitType_Event, Event::Value(1));
}

// Keeps the order of sending, so one comparison covers both which hits went out and when.
std::vector<std::string> actions(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& event : events)
        out.push_back(event.action().toStdString());
    return out;
}

class AnalyticsManagerTest : public testing::Test {
protected:
    // Declared before the store so that it is set up first and torn down last.
    TempSettingsHome home;
    std::shared_ptr<RecordingDispatcher> dispatcher = std::make_shared<RecordingDispatcher>();
    AnalyticsManager manager{dispatcher};
    Util::ConfigFile pluginStore{String("SOFTWARE/Quorlan/Vu6")};
};

TEST_F(AnalyticsManagerTest, DisabledManagerDropsEverything) {
    EXPECT_FALSE(manager.isEnabled());
    manager.post(hit("now"), true);
    manager.post(hit("later"), false);
    manager.flush();
    EXPECT_TRUE(dispatcher->sent().empty());
    // The hit that was not immediate is dropped too, not queued: nothing posted while the manager
    // is off turns up later.
    EXPECT_EQ(manager.queuedCount(), 0u);
}

TEST_F(AnalyticsManagerTest, ImmediateHitsGoAtOnceAndOthersWaitForTheFlush) {
    manager.setEnabled(true);
    manager.post(hit("queued 1"), false);
    manager.post(hit("now"), true);
    manager.post(hit("queued 2"), false);
    // The immediate hit overtakes the one queued before it and does not cause a flush.
    EXPECT_EQ(actions(dispatcher->sent()), (std::vector<std::string>{"now"}));

    manager.flush();
    EXPECT_EQ(actions(dispatcher->sent()), (std::vector<std::string>{"now", "queued 1", "queued 2"}));
    EXPECT_EQ(manager.queuedCount(), 0u);
}

TEST_F(AnalyticsManagerTest, SwitchingOffKeepsTheQueueForLater) {
    manager.setEnabled(true);
    manager.post(hit("queued"), false);
    manager.setEnabled(false);
    // While the manager is off, flush must neither send the queue nor empty it. That differs from
    // post, which drops its hit in this state.
    manager.flush();
    EXPECT_TRUE(dispatcher->sent().empty());
    EXPECT_EQ(manager.queuedCount(), 1u);

    manager.setEnabled(true);
    manager.flush();
    EXPECT_EQ(actions(dispatcher->sent()), (std::vector<std::string>{"queued"}));
}

TEST_F(AnalyticsManagerTest, UseFrequencyCountsDaysSinceTheLastOpening) {
    const struct {
        std::int64_t now;
        bool posted;
        int days;
    } steps[] = {
        {someDay, true, 1},            // the first opening ever
        {someDay + 3600, false, 0},    // same day
        {someDay + 3 * day, true, 3},  // three days later
        {someDay + 2 * day, false, 0}, // the clock went back
        {someDay + 2 * day + 60, false, 0},
        {someDay + 3 * day, true, 1},
    };
    manager.setEnabled(true);
    std::size_t expectedHits = 0;
    for (const auto& step : steps) {
        EXPECT_EQ(manager.postUseFrequency(pluginStore, String("Vu6 (Days)"), step.now), step.posted)
            << step.now;
        // The day is written on every step, posted or not.
        EXPECT_EQ(pluginStore.getUInt(String(AnalyticsManager::dayLastOpenedValue), 0),
                  static_cast<unsigned int>(step.now / day));
        if (!step.posted)
            continue;
        ++expectedHits;
        const std::vector<Event> sent = dispatcher->sent();
        // Stops the test on a wrong count, since back() on an empty list is undefined.
        ASSERT_EQ(sent.size(), expectedHits);
        EXPECT_EQ(sent.back().category(), String("Use Frequency"));
        EXPECT_EQ(sent.back().action(), String("Vu6 (Days)"));
        EXPECT_EQ(std::get<int>(sent.back().value()), step.days);
    }
}

TEST_F(AnalyticsManagerTest, UseFrequencyMovesTheDayOnWhileAnalyticsIsOff) {
    // Returns true although the hit is dropped: the result says that the day's hit was due, not
    // that it was sent. Because the day moves on as well, time spent with analytics off is not
    // reported as a gap later.
    EXPECT_TRUE(manager.postUseFrequency(pluginStore, String("Vu6 (Days)"), someDay));
    // The name is spelled out instead of using the constant, so changing the constant's text,
    // which would lose the day stored by existing users, fails here.
    EXPECT_EQ(pluginStore.getUInt(String("AnalyticsDayLastOpened"), 0), 19800u);
    EXPECT_TRUE(dispatcher->sent().empty());
}

// The plug-in instance as the editor-opening hits see it.
class FakeInstance : public Analytics::EditorOpeningHost {
public:
    String host = String("Studio Host");
    // Mutable because hostName is const but has to count its calls.
    mutable int hostQuestions = 0;

    String shortName() const override { return String("Vu6"); }
    String hostName() const override {
        ++hostQuestions;
        return host;
    }
    String hostVersion() const override { return String("12"); }
    String channelConfigName() const override { return String("Stereo"); }
    unsigned int channelCount() const override { return 2; }
};

TEST_F(AnalyticsManagerTest, EditorOpeningPostsDailyHostAndChannelHits) {
    manager.setEnabled(true);
    FakeInstance instance;
    Analytics::postEditorOpeningHits(manager, pluginStore, instance, someDay);

    const std::vector<Event> first = dispatcher->sent();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].category(), String("Use Frequency"));
    EXPECT_EQ(first[0].action(), String("Vu6 (Days)"));
    EXPECT_EQ(std::get<int>(first[0].value()), 1);
    EXPECT_EQ(first[1].category(), String("Plugin Host"));
    // The action joins the host's name in lower case, a space and the version. The same text is
    // sent again as custom dimension 4.
    EXPECT_EQ(first[1].action(), String("studio host 12"));
    EXPECT_TRUE(std::get<bool>(first[1].value()));
    EXPECT_EQ(first[1].customDimensions().at(4), String("studio host 12"));
    EXPECT_EQ(first[2].category(), String("Channel Config"));
    EXPECT_EQ(first[2].action(), String("Stereo"));
    EXPECT_EQ(std::get<unsigned int>(first[2].value()), 2u);
    for (const Event& event : first)
        EXPECT_TRUE(event.isValid());

    // Another instance opened the same day reports only its channels.
    FakeInstance second;
    Analytics::postEditorOpeningHits(manager, pluginStore, second, someDay + 60);
    const std::vector<Event> later = dispatcher->sent();
    ASSERT_EQ(later.size(), 4u);
    EXPECT_EQ(later[3].category(), String("Channel Config"));
    // The host is not even asked for its name once the day's hits are done.
    EXPECT_EQ(second.hostQuestions, 0);

    // An unknown host without a process name gives no host hit.
    FakeInstance nameless;
    nameless.host = String("");
    // A day later, so the daily hits are due again. The use frequency hit shows that, and the
    // missing host hit can then come from the name alone.
    Analytics::postEditorOpeningHits(manager, pluginStore, nameless, someDay + day);
    EXPECT_EQ(actions(dispatcher->sent()), (std::vector<std::string>{"Vu6 (Days)", "studio host 12", "Stereo",
                                                                     "Stereo", "Vu6 (Days)", "Stereo"}));
}

TEST_F(AnalyticsManagerTest, PostAndFlushFromTwoThreadsDeliverEveryHitOnce) {
    manager.setEnabled(true);
    constexpr int perThread = 2000;
    std::thread poster([&] {
        // Every fourth hit is immediate, so 500 go straight to the dispatcher and 1500 through the
        // queue, while the other thread is emptying that queue.
        for (int i = 0; i < perThread; ++i)
            manager.post(hit("queued"), i % 4 == 0);
    });
    std::thread flusher([&] {
        for (int i = 0; i < perThread; ++i) {
            manager.post(hit("other"), false);
            manager.flush();
        }
    });
    poster.join();
    flusher.join();
    // Picks up hits the poster queued after the other thread's last flush. With both threads
    // joined nothing can be added any more, so the total must be exactly 2 * 2000. The order is
    // left open.
    manager.flush();
    EXPECT_EQ(dispatcher->sent().size(), 2u * perThread);
    EXPECT_EQ(manager.queuedCount(), 0u);
}

} // namespace
