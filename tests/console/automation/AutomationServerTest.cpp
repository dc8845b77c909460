/*
 * Checks the automation server from finding its library to answering a test tool, using a fake
 * library that logs the calls made to it. The first tests cover which library files may be loaded
 * and how the path is chosen from the setting and the plug-in's own location. The next start a
 * server directly and compare the fake's log, the message boxes and the port with what each kind
 * of failure should give. The last ones install a server starter, enable automation on a canvas
 * and send requests through a client, which are answered when the test thread calls tick.
 */
#include "FakeAutomationLibrary.h"

#include "console/automation/AutomationServer.h"
#include "console/automation/RequestHandlers.h"
#include "console/automation/TestAutomationSetup.h"

#include "Canvas/UI/CanvasFixture.h"
#include "kvbase/util/ConfigFile.h"
#include "platform/DynamicLoader.h"
#include "support/AutomationClient.h"
#include "support/FifoInPlace.h"
#include "support/GroupWritable.h"
#include "support/TempSettingsHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Box = std::pair<std::string, std::string>;

// The order counts: both the handler table and the registrations logged by the fake library are
// compared with this list element by element.
const std::vector<std::string> kHandlerNames{"appAutomationRequest",    "windowAutomationRequest",
                                             "pluginAutomationRequest", "dualListBoxEnsureVis",
                                             "executeConsoleCommand",   "fileExplorerViewEnsureVis",
                                             "getWidgetInfo",           "getMenuBarInfo",
                                             "getPluginInfo",           "getMetaDataTags"};

// The references are bound to members of fake, so fake must stay declared first. The aliases below
// give this one fixture a separate suite name for each subject.
class WithFakeAutomation : public ::testing::Test {
protected:
    FakeAutomationLibrary fake;
    const std::filesystem::path& library = fake.library;
    const std::filesystem::path& folder = fake.folder;
    std::vector<Box>& boxes = fake.boxes;
};

using AutomationLibraryLoading = WithFakeAutomation;

// Only a file that no other user could have written is ever run; a bare or
// relative name is not looked up at all.
TEST_F(AutomationLibraryLoading, OnlyAnAbsolutePathToAFileNoOneElseMayWriteLoads) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> share;
        bool loads;
    };
    // Returns a function that sets the file's permissions to exactly these bits. The inner lambda
    // copies bits, because the parameter is gone by the time a case runs.
    const auto mode = [](unsigned bits) {
        return [bits](const std::filesystem::path& file) {
            std::filesystem::permissions(file, std::filesystem::perms(bits));
        };
    };
    // All cases work on the same library file, and each sets its permissions anew before the load
    // is tried.
    const Case cases[] = {
        {"owner writes", mode(0755), true},
        {"read only", mode(0444), true},
        // Not the owner's private group, which may write a library its
        // owner built.
        {"another group writes", TestSupport::shareWithAnotherGroup, false},
        {"others write", mode(0757), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.share(library);
        void* handle = Platform::openOwnedLibrary(library.string());
        EXPECT_EQ(handle != nullptr, c.loads);
        if (handle) {
            // Finding a known symbol shows that the handle belongs to the fake library and is not
            // merely non-null.
            EXPECT_NE(Platform::librarySymbol(handle, "RPCServer_Create"), nullptr);
        }
        Platform::closeLibrary(handle);
    }
    // The last case left the file writable by others. With that undone, the refusals below can
    // come only from the name given, not from the permissions.
    std::filesystem::permissions(library, std::filesystem::perms(0755));
    const std::filesystem::path here = std::filesystem::current_path();
    // Inside this folder both relative names do point at an existing library, so a null result
    // means the name itself was refused. The working directory belongs to the whole process and is
    // put back afterwards; the checks between are EXPECT, which do not return early and skip that.
    std::filesystem::current_path(folder);
    EXPECT_EQ(Platform::openOwnedLibrary("libKvTestAutomation.so"), nullptr);
    EXPECT_EQ(Platform::openOwnedLibrary("./libKvTestAutomation.so"), nullptr);
    std::filesystem::current_path(here);
    EXPECT_EQ(Platform::openOwnedLibrary(folder.string()), nullptr) << "a folder";
    EXPECT_EQ(Platform::openOwnedLibrary((folder / "missing.so").string()), nullptr);
}

TEST(AutomationLibraryPath, TheSettingWhenAbsoluteElseThePlugInsOwnFolder) {
    struct Case {
        const char* setting;
        std::optional<std::string> ownModule;
        std::optional<std::string> path;
    };
    // An absolute setting wins. Otherwise the fixed file name is joined to the folder of the
    // plug-in's module: "/opt/p/libDe6Redariz.so" gives "/opt/p/libKvTestAutomation.so". With no
    // module path, or one without a folder, there is no path at all, and a relative setting such
    // as "tools/lib.so" does not supply one.
    const Case cases[] = {
        {"", std::string("/opt/host/plugins/libDe6Redariz.so"), "/opt/host/plugins/libKvTestAutomation.so"},
        {"/srv/tools/libKvTestAutomation.so", std::string("/opt/host/plugins/libDe6Redariz.so"),
         "/srv/tools/libKvTestAutomation.so"},
        {"libKvTestAutomation.so", std::string("/opt/p/libDe6Redariz.so"), "/opt/p/libKvTestAutomation.so"},
        {"tools/lib.so", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"", std::string("libDe6Redariz.so"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(TestAutomation::automationLibraryPath(String(c.setting), c.ownModule), c.path);
    }
}

using AutomationServerStart = WithFakeAutomation;

TEST_F(AutomationServerStart, ALibraryBelowVersionFourIsRefusedWithABox) {
    ::setenv("KV_FAKE_AUTOMATION_VERSION", "3", 1);
    EXPECT_EQ(TestAutomation::AutomationServer::start("PLG:Test", library.string()), nullptr);
    EXPECT_THAT(boxes,
                ElementsAre(Box{"KvTestAutomation Error",
                                "Unsupported KvTestAutomation DLL version: 3.  Requires 4 or higher\n"}));
    // The version is asked before anything is created, so a refused library has a single line in
    // its log.
    EXPECT_THAT(fake.logLines(), ElementsAre("version")) << "no server is made";
}

TEST_F(AutomationServerStart, AMissingLibraryIsSilent) {
    // A missing library is the ordinary state of a machine without the test tools, so it gives a
    // null server and no box, unlike one that is present but too old.
    EXPECT_EQ(TestAutomation::AutomationServer::start("PLG:Test", (folder / "none.so").string()), nullptr);
    EXPECT_THAT(boxes, IsEmpty());
}

// A FIFO where the library is looked for (named by the setting, or put in
// the plug-in's folder) is refused at once and silently, as a missing
// library is: loading it the ordinary way would wait for a writer for good.
TEST_F(AutomationServerStart, AFifoInPlaceOfTheLibraryIsNeverWaitedOn) {
    const FifoInPlace fifo(folder / "pipe.so");
    // Declared outside the lambda so that the result can still be checked once the timed call is
    // over.
    std::unique_ptr<TestAutomation::AutomationServer> server;
    EXPECT_TRUE(fifo.returnsWithoutWaiting(
        [&] { server = TestAutomation::AutomationServer::start("PLG:Test", fifo.path().string()); }));
    EXPECT_EQ(server, nullptr);
    EXPECT_THAT(boxes, IsEmpty());
}

TEST_F(AutomationServerStart, ASettingNamingAFifoLeavesAutomationOff) {
    // The temporary home comes before the setting is written, so the entry is meant for it and not
    // for the real user's settings.
    const TempSettingsHome home;
    const FifoInPlace fifo(folder / "pipe.so");
    Util::ConfigFile(String("SOFTWARE/Quorlan"))
        .setString(String("TestAutomationLibrary"), String(fifo.path().string()));
    // Installed before enable, so that enable takes the path from the setting just written instead
    // of a starter supplied by a test.
    TestAutomation::installTestAutomation();
    EXPECT_TRUE(fifo.returnsWithoutWaiting([] { TestAutomation::enable("PLG:Test"); }));
    EXPECT_FALSE(TestAutomation::isEnabled());
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_TRUE(std::filesystem::is_fifo(fifo.path())) << "left as it was";
}

// In the fake's log a start line ends in 1 when the port was refused and 0 when it was taken. With
// the first two refused, the third try, 54323, is the one that holds.
TEST_F(AutomationServerStart, RefusedPortsAreSkippedAndTheHandlersRegisterInOrder) {
    ::setenv("KV_FAKE_AUTOMATION_REFUSE", "54321,54322", 1);
    auto server = TestAutomation::AutomationServer::start("PLG:Test", library.string());
    ASSERT_NE(server, nullptr);
    EXPECT_THAT(boxes, IsEmpty());
    // The port is really opened, so another program on the machine can push the server past it.
    // That says nothing about this code, hence a skip and not a failure.
    if (server->port() != 54323)
        GTEST_SKIP() << "another program holds port 54323";
    const std::vector<std::string> lines = fake.logLines();
    // The slice of five lines below would run past the end of a shorter log.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
                ElementsAre("version", "create", "start PLG:Test 54321 1", "start PLG:Test 54322 1",
                            "start PLG:Test 54323 0"));
    EXPECT_THAT(AutomationClient::registrations(lines), ElementsAreArray(kHandlerNames));
    std::vector<std::string> table;
    for (const TestAutomation::RequestHandler& entry : TestAutomation::requestHandlers())
        table.push_back(entry.name);
    EXPECT_THAT(table, ElementsAreArray(kHandlerNames));
    // Destroying the server must release the library's own server object, which the fake logs as
    // its last line.
    server.reset();
    EXPECT_EQ(fake.logLines().back(), "destroy");
}

// With all five ports refused, start still returns a server, marked by port 0. It registers no
// handlers but can still pass dialog reports to the library, as the last check shows; the log
// writes the line break as a backslash and an n.
TEST_F(AutomationServerStart, WhenEveryPortIsRefusedTheServerStaysWithoutHandlers) {
    ::setenv("KV_FAKE_AUTOMATION_REFUSE", "54321,54322,54323,54324,54325", 1);
    auto server = TestAutomation::AutomationServer::start("PLG:Test", library.string());
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->port(), 0u);
    EXPECT_THAT(boxes, ElementsAre(Box{"KvTestAutomation Message", "Failed to start server!"}));
    EXPECT_THAT(AutomationClient::registrations(fake.logLines()), IsEmpty());
    server->reportDialog("Caption", "Text\n");
    EXPECT_EQ(fake.logLines().back(), "dialog Caption|Text\\n|Buttons");
}

// A canvas with automation on through the fake library's server, and a
// test tool connected to it.
class AutomationRequests : public UITest::CanvasFixture {
protected:
    // The starter has to be set before enable, which calls it. It notes the port the server took,
    // or 0 if there is no server, so that the tests know where to connect.
    AutomationRequests() {
        TestAutomation::setServerStarter(
            [this](const String& name) -> std::unique_ptr<TestAutomation::Listener> {
                auto server = TestAutomation::AutomationServer::start(name, fake.library.string());
                port = server ? server->port() : 0;
                return server;
            });
        TestAutomation::enable("PLG:Test");
        TestAutomation::setCanvas(canvas.get());
    }
    // The starter holds a pointer to this fixture. The destructor body runs before the members are
    // destroyed, so automation is reset while fake and port still exist.
    ~AutomationRequests() override { TestAutomation::reset(); }

    // The reply to one request, served by the ticks of the user-interface
    // thread (this one).
    std::optional<Json::Value> ask(AutomationClient& client, const std::string& request,
                                   const Json::Value& fields = Json::Value(Json::objectValue)) {
        if (!client.send(request, fields))
            return std::nullopt;
        // Client and server share this thread, so a blocking wait for the reply would never end:
        // the request is handled inside tick. The limit of 1000 turns makes a missing reply fail
        // the test instead of hanging it.
        for (int turn = 0; turn < 1000 && !client.readable(10); ++turn)
            TestAutomation::tick();
        return client.reply(0);
    }

    FakeAutomationLibrary fake;
    std::uint32_t port = 0;
};

TEST_F(AutomationRequests, EveryRequestChecksTheRegistrationsFirst) {
    ASSERT_TRUE(TestAutomation::isEnabled());
    ASSERT_NE(port, 0u) << "no port of 54321 to 54325 was free";
    AutomationClient client(static_cast<std::uint16_t>(port));
    ASSERT_TRUE(client.connected());

    // The fixture registers a canvas but no main window, so each handler must stop at that check
    // and return an error without values.
    for (const std::string& name : kHandlerNames) {
        SCOPED_TRACE(name);
        const std::optional<Json::Value> reply = ask(client, name, Json::Value(Json::objectValue));
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["error"].asString(), "m_pAppMainWin is NULL");
        EXPECT_THAT(AutomationClient::values(*reply), IsEmpty());
    }
    // The main window is still missing too, yet the error now names the canvas, which shows that
    // the canvas is checked first.
    TestAutomation::setCanvas(nullptr);
    const std::optional<Json::Value> reply = ask(client, "getWidgetInfo");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"].asString(), "m_pCanvas is NULL");
}

} // namespace
