/*
 * Tests the dispatcher in three stages: the text of a hit body, the choice of acceptable
 * endpoints, and the handling of clients and running requests. Body tests compare complete
 * strings, with the time stamp fixed where needed. Pool tests inject a fake client through the
 * factory the dispatcher takes, and steer it with flags. The lifetime tests use real clients
 * against a silent local server or a blocked lookup, to show that destroying the dispatcher
 * neither waits for a request nor leaves it running for good.
 */
#include "analytics/GoogleAnalyticsDispatcher.h"

#include "AnalyticsTestSupport.h"

#include "kvbase/network/ConnectionError.h"
#include "kvbase/util/ExceptionBase.h"
#include "support/LoopbackHttpServer.h"
#include "support/StuckHttpSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Analytics::Event;
using Analytics::GoogleAnalyticsDispatcher;
using AnalyticsTest::fieldNames;
using AnalyticsTest::formFields;
using testing::ElementsAre;

// A complete set that can be sent. The values contain blanks, dashes, slashes and dots on purpose,
// so that the expected bodies show how each is escaped.
GoogleAnalyticsDispatcher::Settings settings() {
    return {String("QX-12345678-01"), String("client 1"),
            String("user/1"),         String("Vu6"),
            String("6.10.2340"),      String("https://collector.example/collect")};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; an invalid body is
// reported and the comparison in the caller then still runs.
std::string body(const Event& event) {
    const checked_value<String> text = GoogleAnalyticsDispatcher::hitBody(event, settings());
    EXPECT_TRUE(text.valid);
    return text.value.toStdString();
}

// The time stamp is fixed so that whole bodies can be compared.
Event stamped(Event event) {
    event.setCustomDimension(10, String("2024-05-01T13:45:00+0000"));
    return event;
}

// The fields that open each body. The user id occurs twice, as uid and as custom dimension 1, and
// even '-' and '.' are escaped here: "6.10.2340" becomes "6%2E10%2E2340".
const std::string commonFields = "v=1&tid=QX%2D12345678%2D01&cid=client%201&uid=user%2F1&an=Vu6"
                                 "&av=6%2E10%2E2340&cd1=user%2F1";
// The '+' of the zone has to be %2B, since a form decoder would read a bare one as a blank.
const std::string stampField = "&cd10=2024%2D05%2D01T13%3A45%3A00%2B0000";

TEST(GoogleAnalyticsDispatcherBody, OperatingSystemHitRepeatsTheActionAsLabel) {
    Event os =
        stamped(Event("OS", "Linux 6.1|64", Event::HitType_Event, Event::Value(String("Linux 6.1|64"))));
    // Set after dimension 10 but expected before it: dimensions are written in order of number,
    // not of insertion.
    os.setCustomDimension(3, String("Linux 6.1|64"));
    EXPECT_EQ(body(os), commonFields + "&cd3=Linux%206%2E1%7C64" + stampField +
                            "&t=event&ec=OS&ea=Linux%206%2E1%7C64&el=Linux%206%2E1%7C64");
}

// One row of the value table. A label left as {} means none, so el then appears only if the value
// itself is text.
struct ValueCase {
    const char* name;
    int hitType;
    Event::Value value;
    checked_value<String> label;
    std::string tail; // what follows the dimensions
};

class HitValue : public testing::TestWithParam<ValueCase> {};

TEST_P(HitValue, EncodesTheValueByKind) {
    const ValueCase& c = GetParam();
    // The head and the stamp are the same in all rows, so a failure points at the tail.
    EXPECT_EQ(body(stamped(Event("Cat 1", "Act/1", c.hitType, c.value, c.label))),
              commonFields + stampField + c.tail);
}

const std::string eventHead = "&t=event&ec=Cat%201&ea=Act%2F1";

// The unsigned row lies above 2147483647 and would come out as -294967296 if it passed through a
// 32-bit int. The halves tell rounding modes apart: 2.5 gives 3, where rounding to even would give
// 2, and -2.5 gives -3, where rounding up would give -2. Hit type 1 is a screen view, which sends
// text as its name and drops a number. Screen names keep '/', '-' and '=', unlike the other text
// fields; an '=' inside a value does no harm when fields are cut at the first one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HitValue,
    testing::Values(
        ValueCase{"Int", 0, Event::Value(-42), {}, eventHead + "&ev=-42"},
        ValueCase{"Unsigned", 0, Event::Value(4000000000u), {}, eventHead + "&ev=4000000000"},
        ValueCase{"FloatRoundsHalfUp", 0, Event::Value(2.5f), {}, eventHead + "&ev=3"},
        ValueCase{"FloatRoundsHalfAwayFromZero", 0, Event::Value(-2.5f), {}, eventHead + "&ev=-3"},
        ValueCase{"True", 0, Event::Value(std::in_place_type<bool>, true), {}, eventHead + "&ev=1"},
        ValueCase{"False", 0, Event::Value(std::in_place_type<bool>, false), {}, eventHead + "&ev=0"},
        ValueCase{"TextIsTheLabel", 0, Event::Value(String("a b")), {}, eventHead + "&el=a%20b"},
        ValueCase{"LabelThenValue", 0, Event::Value(7), String("x.y"), eventHead + "&el=x%2Ey&ev=7"},
        ValueCase{"ScreenViewNumberAddsNothing", 1, Event::Value(7), {}, "&t=screenview"},
        ValueCase{"ScreenNameOnlyBlanksEncoded",
                  1,
                  Event::Value(String("Main Window/Tab-2")),
                  {},
                  "&t=screenview&cd=Main%20Window/Tab-2"},
        // These three would split or change the body when it is decoded.
        ValueCase{"ScreenNameSeparatorsEscaped",
                  1,
                  Event::Value(String("A&b=c 100%+")),
                  {},
                  "&t=screenview&cd=A%26b=c%20100%25%2B"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(GoogleAnalyticsDispatcherBody, OnlyDimensionsTwoToTwentyAreSent) {
    Event event("Cat", "Act", Event::HitType_Event, Event::Value(1));
    // The numbers sit on both sides of each limit: 1 and 2 below, 20 and 21 above. Dimension 10 is
    // not in the list but is expected, because the event stamps itself.
    for (unsigned int number : {0u, 1u, 2u, 20u, 21u, 25u})
        event.setCustomDimension(number, String("d") + String::number(number));
    EXPECT_THAT(fieldNames(formFields(body(event))),
                ElementsAre("v", "tid", "cid", "uid", "an", "av", "cd1", "cd2", "cd10", "cd20", "t", "ec",
                            "ea", "ev"));
    // The names alone would not show whose cd1 was sent; it must carry the user id and not the
    // event's own "d1".
    EXPECT_NE(body(event).find("&cd1=user%2F1&cd2=d2&"), std::string::npos);
}

TEST(GoogleAnalyticsDispatcherBody, NestedEventsRepeatTwoLevels) {
    // Built from the inside out, as each event needs the pointer to the next. The outer event and
    // two nested ones add their ec and ea; C3 lies a level too deep, so neither its names nor its
    // value 3 appears.
    auto third = std::make_shared<Event>("C3", "A3", 0, Event::Value(3));
    auto second = std::make_shared<Event>("C2", "A2", 0, Event::Value(third), String("L2"));
    auto first = std::make_shared<Event>("C1", "A1", 0, Event::Value(second));
    const std::string text = body(stamped(Event("C0", "A0", 0, Event::Value(first))));
    EXPECT_EQ(text, commonFields + stampField + "&t=event&ec=C0&ea=A0&ec=C1&ea=A1&ec=C2&ea=A2&el=L2");
}

// Besides the empty action, hit types 2 and -1 are refused, the neighbours of the two kinds 0 and
// 1 that have a body.
TEST(GoogleAnalyticsDispatcherBody, UnsendableEventsHaveNoBody) {
    EXPECT_FALSE(GoogleAnalyticsDispatcher::hitBody(Event("Cat", "", 0, Event::Value(1)), settings()).valid);
    EXPECT_FALSE(
        GoogleAnalyticsDispatcher::hitBody(Event("Cat", "Act", 2, Event::Value(1)), settings()).valid);
    EXPECT_FALSE(
        GoogleAnalyticsDispatcher::hitBody(Event("Cat", "Act", -1, Event::Value(1)), settings()).valid);
}

// Plain http is accepted only when the host itself is loopback: any 127.x.x.x address, localhost
// or [::1]. The scheme is compared without regard to case.
TEST(GoogleAnalyticsDispatcherEndpoint, OnlyHttpsOrLoopbackHttp) {
    const struct {
        const char* url;
        bool usable;
    } cases[] = {
        {"https://collector.example/collect", true},
        {"HTTPS://Collector.Example:8443/collect", true},
        {"https://[2001:db8::1]/collect", true},
        {"http://127.0.0.1:8080/collect", true},
        {"http://127.5.6.7/collect", true},
        {"http://localhost:9/collect", true},
        {"http://[::1]:80/collect", true},
        {"http://collector.example/collect", false},
        {"http://127.0.0.1.example/collect", false},
        {"http://127.0.0.1@collector.example/collect", false},
        {"https://user@collector.example/collect", false},
        {"http://10.0.0.1/collect", false},
        {"ftp://collector.example/collect", false},
        {"collector.example/collect", false},
        {"https:///collect", false},
        {"https://collector.example:port/collect", false},
        {"https://collector.example/col lect", false},
        {"https://collector.example/collect\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GoogleAnalyticsDispatcher::isUsableEndpoint(String(c.url)), c.usable) << c.url;
}

// A client that never touches the network: it notes each post and stays busy
// until the test finishes its request.
class FakeHttp : public Network::Http {
public:
    // A refusal is raised before anything is noted, so a refused post neither appears in posts nor
    // makes the client busy.
    void post(const String& url, const String& body, std::int32_t timeoutMilliseconds) override {
        if (refuse)
            ::Exception::raise(Network::Exception::ConnectionError(Network::Http::pendingMessage));
        posts.push_back({url.toStdString(), body.toStdString(), timeoutMilliseconds});
        busy = true;
    }
    // True means the client is free for another hit.
    bool poll() override { return !busy; }

    struct Post {
        std::string url;
        std::string body;
        std::int32_t timeout;
    };
    std::vector<Post> posts;
    bool busy = false;
    bool refuse = false;
};

// Gives the dispatcher a factory that hands out fake clients and keeps a pointer to each, so a
// test can count them and change their flags later.
class GoogleAnalyticsDispatcherPool : public testing::Test {
protected:
    GoogleAnalyticsDispatcherPool()
        : dispatcher([this] {
            clients.push_back(std::make_shared<FakeHttp>());
            return clients.back();
        }) {
        dispatcher.setSettings(settings());
    }

    static Event hit() { return Event("Cat", "Act", Event::HitType_Event, Event::Value(1)); }

    // Must stay declared before the dispatcher: members are built in this order and destroyed in
    // reverse, so the list exists for as long as the factory can be called.
    std::vector<std::shared_ptr<FakeHttp>> clients;
    GoogleAnalyticsDispatcher dispatcher;
};

TEST_F(GoogleAnalyticsDispatcherPool, BusyClientsGrowThePoolAndIdleOnesAreReused) {
    ASSERT_TRUE(dispatcher.send(hit()));
    // The first client is still busy with its post, so this hit makes the factory run a second
    // time.
    ASSERT_TRUE(dispatcher.send(hit()));
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(dispatcher.clientCount(), 2u);

    // With both free, the next hit goes to the earlier client: two posts on the first, still one
    // on the second, and no third client.
    clients[0]->busy = false;
    clients[1]->busy = false;
    ASSERT_TRUE(dispatcher.send(hit()));
    EXPECT_EQ(clients.size(), 2u);
    ASSERT_EQ(clients[0]->posts.size(), 2u);
    EXPECT_EQ(clients[1]->posts.size(), 1u);

    const FakeHttp::Post& post = clients[0]->posts.back();
    EXPECT_EQ(post.url, "https://collector.example/collect");
    EXPECT_EQ(post.timeout, 5000);
    // The stamp is the real time here, so only the parts before and after it are compared; rfind
    // with position 0 tests for a prefix.
    EXPECT_EQ(post.body.rfind(commonFields + "&cd10=", 0), 0u) << post.body;
    EXPECT_TRUE(post.body.ends_with("&t=event&ec=Cat&ea=Act&ev=1")) << post.body;
}

TEST_F(GoogleAnalyticsDispatcherPool, ConnectionErrorLosesTheHit) {
    // This first hit brings the client into being; only then can it be freed for reuse and told to
    // refuse.
    ASSERT_TRUE(dispatcher.send(hit()));
    clients[0]->busy = false;
    clients[0]->refuse = true;
    // The exception from post must not leave send, which reports the loss as false.
    EXPECT_FALSE(dispatcher.send(hit()));
}

TEST_F(GoogleAnalyticsDispatcherPool, NothingIsSentWithoutEverySetting) {
    // Takes a pointer to a member, so one loop can blank each setting in turn while the other five
    // stay usable.
    const auto blank = [](String GoogleAnalyticsDispatcher::Settings::*field) {
        GoogleAnalyticsDispatcher::Settings s = settings();
        s.*field = String("");
        return s;
    };
    for (auto field :
         {&GoogleAnalyticsDispatcher::Settings::trackingId, &GoogleAnalyticsDispatcher::Settings::clientId,
          &GoogleAnalyticsDispatcher::Settings::userId, &GoogleAnalyticsDispatcher::Settings::appName,
          &GoogleAnalyticsDispatcher::Settings::appVersion,
          &GoogleAnalyticsDispatcher::Settings::collectionEndpoint}) {
        dispatcher.setSettings(blank(field));
        EXPECT_FALSE(dispatcher.send(hit()));
    }
    // Every setting is filled in, but the endpoint is plain http to a host that is not loopback.
    GoogleAnalyticsDispatcher::Settings plainHttp = settings();
    plainHttp.collectionEndpoint = String("http://collector.example/collect");
    dispatcher.setSettings(plainHttp);
    EXPECT_FALSE(dispatcher.send(hit()));

    // Good settings again, so that only the empty action can be the reason for the refusal.
    dispatcher.setSettings(settings());
    EXPECT_FALSE(dispatcher.send(Event("Cat", "", Event::HitType_Event, Event::Value(1))));
    // The checks come before a client is asked for, so none of the refused hits ran the factory.
    EXPECT_TRUE(clients.empty());
}

// Linux lists one directory per thread there, so counting the entries counts the threads.
std::size_t threadsOfThisProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// What an instance's delete does with analytics on: the dispatcher goes at
// once, and a request still waiting on the network is cancelled and ends on
// its own thread soon after, closing its connection.
TEST(GoogleAnalyticsDispatcherLifetime, ARunningRequestEndsOnItsOwnAfterTheDispatcher) {
    AnalyticsTest::clearProxyEnvironment();
    // The server takes the hit and never answers, so its request is still
    // waiting when the dispatcher goes.
    TestSupport::LoopbackHttpServer server(TestSupport::ServerBehaviour::Silent);
    // Counted once the server is up and before the dispatcher exists, so that the request's thread
    // stands out against it.
    const std::size_t threadsBefore = threadsOfThisProcess();
    {
        GoogleAnalyticsDispatcher dispatcher;
        GoogleAnalyticsDispatcher::Settings loopback = settings();
        loopback.collectionEndpoint = String(server.url("/collect"));
        dispatcher.setSettings(loopback);
        ASSERT_TRUE(dispatcher.send(Event("Cat", "Act", Event::HitType_Event, Event::Value(1))));
        // Wait until the hit has arrived; otherwise the dispatcher might go before there was a
        // waiting request to cancel.
        ASSERT_TRUE(server.waitForRequests(1));
        // Shows that the request runs on a thread of its own. Without this, the final comparison
        // would also pass if no thread had ever been started.
        EXPECT_GT(threadsOfThisProcess(), threadsBefore);
    }
    EXPECT_TRUE(server.waitForClientCloses(1)) << "the cancelled request kept its connection";
    // The thread may outlive its connection for a moment, so the count is polled every 5
    // milliseconds, for 30 seconds at most.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (threadsOfThisProcess() != threadsBefore && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "the cancelled request's thread never ended";
}

// A hit whose request sits in a name lookup that never answers: the
// dispatcher's end (an instance's delete) does not wait for it.
TEST(GoogleAnalyticsDispatcherLifetime, GoesWithoutWaitingForANameLookup) {
    auto lookup = std::make_shared<TestSupport::StuckLookup>();
    bool waited = false;
    {
        // Declared outside the dispatcher's scope, so it is still in force while the dispatcher is
        // being destroyed.
        TestSupport::StuckLookup::Deadline deadline(lookup, std::chrono::seconds(20));
        {
            // Real clients, but their sessions come from the blocked lookup. The lambda refers to
            // the local pointer, which outlives the dispatcher.
            GoogleAnalyticsDispatcher dispatcher(
                [&] { return std::make_shared<Network::Http>(Network::Http::TickSource(), lookup->sessionMaker()); });
            dispatcher.setSettings(settings());
            ASSERT_TRUE(dispatcher.send(Event("Cat", "Act", Event::HitType_Event, Event::Value(1))));
            // The dispatcher must end while the request is inside the lookup, or the test would
            // prove nothing.
            ASSERT_TRUE(lookup->waitForExchanges(1)) << "the hit's request never began its exchange";
        }
        // Read after the dispatcher has gone but before the deadline object does; a lookup already
        // released by now means the destructor was held up until then.
        waited = lookup->released();
    }
    EXPECT_FALSE(waited) << "the dispatcher's end waited for the name lookup";
    // Can be checked only after the deadline's scope has closed and the lookup is over, since the
    // request keeps its session until then.
    EXPECT_TRUE(lookup->waitForSessionsGone()) << "the request kept its session after its lookup ended";
}

} // namespace
