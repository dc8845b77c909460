/*
 * Runs the analytics setup end to end: the manager is built from a settings store and fake system
 * facts, and its real dispatcher posts to an HTTP server on the local machine. The store carries
 * the switch, the endpoint, the client id and the facts last reported, so it must be filled before
 * create is called, and it links one manager to the next. Requests arrive asynchronously. Tests
 * that expect hits therefore wait for a total count, while tests that expect none look at how many
 * clients the dispatcher has made.
 */
#include "analytics/AnalyticsSetup.h"
#include "analytics/GoogleAnalyticsDispatcher.h"

#include "AnalyticsTestSupport.h"

#include "kvbase/util/UrlEncoding.h"
#include "kvbase/util/Uuid.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempSettingsHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using Analytics::AnalyticsManager;
using Analytics::Event;
using Analytics::GoogleAnalyticsDispatcher;
using AnalyticsTest::FakeSystemInfo;
using AnalyticsTest::fieldNames;
using AnalyticsTest::fieldValue;
using AnalyticsTest::formFields;
using AnalyticsTest::isEncoded;
using testing::ElementsAre;
using TestSupport::LoopbackHttpServer;

const String trackingId("QX-12345678-01");

class AnalyticsSetupTest : public testing::Test {
protected:
    // A proxy set in the environment of the test machine could otherwise keep requests from
    // reaching the local server.
    void SetUp() override { AnalyticsTest::clearProxyEnvironment(); }

    // The analytics store as a user who switched analytics on has it.
    void switchOn(bool on = true) {
        store.setBool(String(Analytics::enableAnalyticsValue), on);
        // The address comes from the running server, so it has to be stored anew in each test.
        store.setString(String(Analytics::collectionEndpointValue), String(server.url("/collect")));
    }

    // The manager takes its state from the store as it is now. Several can be made in one test,
    // each acting like another start of the program with the same settings.
    std::shared_ptr<AnalyticsManager> create(bool systemFacts = true) {
        return Analytics::createAnalyticsManager(String("Vu6"), String("6.10.2340"), trackingId, store,
                                                 systemFacts, system);
    }

    static std::size_t clientsUsed(const AnalyticsManager& manager) {
        auto dispatcher = std::dynamic_pointer_cast<GoogleAnalyticsDispatcher>(manager.dispatcher());
        EXPECT_TRUE(dispatcher);
        // After a failed cast the test is already marked as failed; 0 merely avoids following a
        // null pointer.
        return dispatcher ? dispatcher->clientCount() : 0;
    }

    // Waits for count requests in all and gives them by hit category, the
    // latest of a category when it came more than once.
    std::map<std::string, TestSupport::ReceivedRequest> requestsByCategory(std::size_t count) {
        // The count covers everything since the server started, not just what came after the
        // previous call. The size check afterwards catches requests beyond the expected number.
        EXPECT_TRUE(server.waitForRequests(count));
        const std::vector<TestSupport::ReceivedRequest> requests = server.requests();
        EXPECT_EQ(requests.size(), count);
        std::map<std::string, TestSupport::ReceivedRequest> byCategory;
        for (const TestSupport::ReceivedRequest& request : requests) {
            const auto category = fieldValue(formFields(request.body), "ec");
            EXPECT_TRUE(category) << request.body;
            // The key is the category as sent, still URL-encoded: a category with a space is found
            // under "Use%20Frequency". A request without a category has failed the test above and
            // is filed under the empty key.
            byCategory[category.value_or("")] = request;
        }
        return byCategory;
    }

    TempSettingsHome home;
    LoopbackHttpServer server;
    FakeSystemInfo system;
    Util::ConfigFile store{String("SOFTWARE/Quorlan/Vu6/Analytics")};
};

TEST_F(AnalyticsSetupTest, FirstRunWithAnalyticsOffMakesTheIdButSendsNothing) {
    store.setString(String(Analytics::collectionEndpointValue), String(server.url("/collect")));
    // The endpoint is set but the switch was never stored, so analytics being off is what has to
    // stop the sending, not a missing address.
    const auto manager = create();
    EXPECT_FALSE(manager->isEnabled());

    const String id = store.getString(String(Analytics::clientIdValue), String(""));
    EXPECT_FALSE(Util::Uuid::fromString(id) == Util::Uuid()) << id.c_str();
    // No system fact was looked at or stored.
    EXPECT_EQ(store.getString(String(Analytics::osValue), String("none")), String("none"));

    // One immediate and one queued hit, then a flush, so both ways out of the manager are tried.
    manager->post(Event("Cat", "Act", Event::HitType_Event, Event::Value(1)), true);
    manager->post(Event("Cat", "Act", Event::HitType_Event, Event::Value(1)), false);
    manager->flush();
    // A client is made before any request starts, so none means nothing went out.
    EXPECT_EQ(clientsUsed(*manager), 0u);
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(AnalyticsSetupTest, ClientIdIsRandomAndKept) {
    TempSettingsHome otherHome;
    Util::ConfigFile first{String("SOFTWARE/Quorlan/Vu6/Analytics")};
    const String a = Analytics::loadOrCreateClientId(first);
    EXPECT_EQ(Analytics::loadOrCreateClientId(first), a);

    first.deleteValue(String(Analytics::clientIdValue));
    const String b = Analytics::loadOrCreateClientId(first);
    // With the stored id gone a new one is made. It must differ, so it can't be derived from
    // anything fixed about the machine or the program.
    EXPECT_NE(a, b);
    // The text form of a UUID: 32 hex digits and 4 hyphens.
    EXPECT_EQ(b.length(), 36u);

    // An id from an older installation stays as it is.
    first.setString(String(Analytics::clientIdValue), String("1804289383"));
    // This id is no UUID, yet it must not be replaced, or the same user would be counted as a new
    // one.
    EXPECT_EQ(Analytics::loadOrCreateClientId(first), String("1804289383"));
}

TEST_F(AnalyticsSetupTest, SwitchedOnReportsChangedSystemFactsToTheEndpoint) {
    switchOn();
    const auto manager = create();
    EXPECT_TRUE(manager->isEnabled());

    // One request for each fact: system, cores, memory and screen. They may arrive in any order,
    // so they are looked up by category.
    const auto hits = requestsByCategory(4);
    const std::string id = store.getString(String(Analytics::clientIdValue), String("")).toStdString();
    const std::string encodedId = Util::urlEncode(String(id), String("%20")).toStdString();
    // These are the encoded forms. Anything but letters and digits is escaped, even the dot and
    // the hyphen that URL encoding usually leaves alone: "Linux 6.1|64" becomes
    // Linux%206%2E1%7C64.
    const struct {
        const char* category;
        const char* action;
    } expected[] = {
        {"OS", "Linux%206%2E1%7C64"},
        {"LogicalCores", "8"},
        {"PhysicalMemoryMB", "16000"},
        {"ScreenResolution", "1920%20x%201080"},
    };
    for (const auto& e : expected) {
        // Stops here if the category is missing, because at() below would throw.
        ASSERT_EQ(hits.count(e.category), 1u) << e.category;
        const TestSupport::ReceivedRequest& request = hits.at(e.category);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/collect");
        EXPECT_EQ(request.header("Content-Type"),
                  std::optional<std::string>("application/x-www-form-urlencoded"));

        const auto fields = formFields(request.body);
        EXPECT_EQ(fieldValue(fields, "v"), std::optional<std::string>("1"));
        EXPECT_EQ(fieldValue(fields, "tid"), std::optional<std::string>("QX%2D12345678%2D01"));
        EXPECT_EQ(fieldValue(fields, "cid"), std::optional<std::string>(encodedId));
        EXPECT_EQ(fieldValue(fields, "uid"), std::optional<std::string>(encodedId));
        EXPECT_EQ(fieldValue(fields, "cd1"), std::optional<std::string>(encodedId));
        EXPECT_EQ(fieldValue(fields, "an"), std::optional<std::string>("Vu6"));
        EXPECT_EQ(fieldValue(fields, "av"), std::optional<std::string>("6%2E10%2E2340"));
        EXPECT_EQ(fieldValue(fields, "t"), std::optional<std::string>("event"));
        EXPECT_EQ(fieldValue(fields, "ea"), std::optional<std::string>(e.action));
        // The text value is sent once more, as the label.
        EXPECT_EQ(fieldValue(fields, "el"), std::optional<std::string>(e.action));
        for (const auto& [name, value] : fields)
            EXPECT_TRUE(isEncoded(value)) << name << "=" << value;
    }
    // Fixes the order of the fields too. There is no "ev", since the value is text and travels as
    // the label.
    EXPECT_THAT(
        fieldNames(formFields(hits.at("OS").body)),
        ElementsAre("v", "tid", "cid", "uid", "an", "av", "cd1", "cd3", "cd10", "t", "ec", "ea", "el"));
    EXPECT_EQ(fieldValue(formFields(hits.at("OS").body), "cd3"),
              std::optional<std::string>("Linux%206%2E1%7C64"));

    // The store holds the plain text, not the encoded form, because later starts compare it with
    // the fact as the system gives it.
    EXPECT_EQ(store.getString(String(Analytics::osValue), String("")), String("Linux 6.1|64"));
    EXPECT_EQ(store.getInt(String(Analytics::cpuCoresValue), 0), 8);
    EXPECT_EQ(store.getUInt(String(Analytics::memoryValue), 0), 16000u);
    EXPECT_EQ(store.getInt(String(Analytics::screenWidthValue), 0), 1920);
    EXPECT_EQ(store.getInt(String(Analytics::screenHeightValue), 0), 1080);
}

TEST_F(AnalyticsSetupTest, OnlyChangedFactsAreReportedAgain) {
    switchOn();
    // Each manager is kept: a request still under way ends with its manager.
    const auto first = create();
    // All four must have arrived before the changed screen size is sent, so that the later
    // ScreenResolution request is the one requestsByCategory keeps.
    ASSERT_TRUE(server.waitForRequests(4));

    const auto unchanged = create();
    // The count can be read at once, without waiting for a request that should not come.
    EXPECT_EQ(clientsUsed(*unchanged), 0u);

    // An unknown screen size or memory is never stored or reported.
    system.desktop.reset();
    system.memory.reset();
    const auto unknown = create();
    EXPECT_EQ(clientsUsed(*unknown), 0u);
    // The old width has to survive a start on which the size is unknown; otherwise the next known
    // size would look like a change even if it was the same.
    EXPECT_EQ(store.getInt(String(Analytics::screenWidthValue), 0), 1920);

    // Only the width differs from the stored 1920 x 1080, and that is enough to report the whole
    // size again. Memory is still unknown and adds nothing, so there is one client and 4 + 1 = 5
    // requests in all.
    system.desktop = Platform::DesktopExtent{2560, 1080};
    const auto changed = create();
    EXPECT_EQ(clientsUsed(*changed), 1u);
    const auto hits = requestsByCategory(5);
    EXPECT_EQ(fieldValue(formFields(hits.at("ScreenResolution").body), "ea"),
              std::optional<std::string>("2560%20x%201080"));
}

TEST_F(AnalyticsSetupTest, NothingIsSentWithoutAnEndpointOrTheFactsSwitch) {
    store.setBool(String(Analytics::enableAnalyticsValue), true);
    const auto noEndpoint = create();
    // A missing endpoint does not switch the manager off; it accepts hits, but the dispatcher
    // starts no request.
    EXPECT_TRUE(noEndpoint->isEnabled());
    EXPECT_EQ(clientsUsed(*noEndpoint), 0u);

    switchOn();
    store.setString(String(Analytics::osValue), String("")); // facts look new again
    // Switch and endpoint are both set now, so the false passed here is the one thing left that
    // can stop the report. It also leaves the manager disabled, whatever the store says.
    const auto noFacts = create(false);
    EXPECT_FALSE(noFacts->isEnabled());
    EXPECT_EQ(clientsUsed(*noFacts), 0u);
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(AnalyticsSetupTest, EditorOpeningHitsReachTheEndpoint) {
    switchOn();
    system.kernel.reset(); // "Unknown|32/64?" and the other facts: four hits
    const auto manager = create();
    // The four facts sent at creation come first; the three hits of the editor opening then bring
    // the total to 7.
    ASSERT_TRUE(server.waitForRequests(4));

    struct Instance : Analytics::EditorOpeningHost {
        String shortName() const override { return String("Vu6"); }
        String hostName() const override { return String("Studio Host"); }
        String hostVersion() const override { return String("12"); }
        String channelConfigName() const override { return String("Mid-Side"); }
        unsigned int channelCount() const override { return 2; }
    } instance;
    // No time is given, so the current one applies. The store has no day of last opening yet,
    // which makes the use frequency hit due with the value 1, whatever the date.
    Analytics::postEditorOpeningHits(*manager, store, instance);

    const auto hits = requestsByCategory(7);
    const auto frequency = formFields(hits.at("Use%20Frequency").body);
    EXPECT_EQ(fieldValue(frequency, "ea"), std::optional<std::string>("Vu6%20%28Days%29"));
    EXPECT_EQ(fieldValue(frequency, "ev"), std::optional<std::string>("1"));
    const auto host = formFields(hits.at("Plugin%20Host").body);
    EXPECT_EQ(fieldValue(host, "ea"), std::optional<std::string>("studio%20host%2012"));
    EXPECT_EQ(fieldValue(host, "cd4"), std::optional<std::string>("studio%20host%2012"));
    // The host hit's value is a bool and goes out as 1 for true.
    EXPECT_EQ(fieldValue(host, "ev"), std::optional<std::string>("1"));
    const auto channels = formFields(hits.at("Channel%20Config").body);
    EXPECT_EQ(fieldValue(channels, "ea"), std::optional<std::string>("Mid%2DSide"));
    // The channel count is sent as the number, the name of the configuration as the action with
    // its hyphen escaped.
    EXPECT_EQ(fieldValue(channels, "ev"), std::optional<std::string>("2"));
}

} // namespace
