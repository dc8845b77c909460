/*
 * Drives one plugin instance through creation, use and deletion by the host's numbered selectors,
 * and checks the order of events, the timer, the trace, the user-interface token and the answers
 * given without an editor. The tests read a shared event log and a list of wrapper calls, which
 * grow as the instance works. Switches in config() are set before create(), because the instance
 * is built from them. create() leaves the new instance in m_plugin and m_instance; destroy()
 * deletes it again. A test interested in later events only remembers the log's size first, or
 * clears the list it reads.
 */
#include "PluginFixture.h"

#include "platform/RunLoop.h"
#include "platform/SettingsStore.h"
#include "plugincore/PluginUICodeToken.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace PluginTest {
namespace {

using PluginCreation = PluginFixture;

// Copies the log from index first to its end, so later events do not change the result. first must
// not be greater than the log's size; if it equals the size, the result is empty.
std::vector<std::string> eventsFrom(std::size_t first) {
    return std::vector<std::string>(events().begin() + static_cast<std::ptrdiff_t>(first), events().end());
}

TEST_F(PluginCreation, SelectorOneBuildsTheInstanceInConstructionOrder) {
    // A configuration parameter stored before creation is loaded last.
    settingsStore().setFloat(String("Params.Recorder.Float.Setting"), 42.0f);

    create();

    const std::vector<std::string> expected = {
        "createContext",         "context attached", "createTransform", "transform made",  "setupSet 44100 1",
        "element made Recorder", "initialise",       "countsLatency 1", "countsLatency 0",
    };
    // The whole log is compared, so an additional event fails the test just as a missing or
    // swapped one does.
    EXPECT_EQ(events(), expected);
    // The two checks belong together: the element saw the constructing state while it was made,
    // and that state has ended by the time create() returns.
    EXPECT_TRUE(recorder().constructedWhileConstructing);
    EXPECT_FALSE(m_plugin->IsConstructing());
    EXPECT_EQ(recorder().GetParameterValue(1, String("Setting")), DSP::ParamValue(42.0f));
    EXPECT_NE(m_plugin->timer(), nullptr);
    EXPECT_NE(m_plugin->analytics(), nullptr);
    EXPECT_NE(m_plugin->profiler(), nullptr);
    EXPECT_EQ(m_plugin->sharedSettings(), nullptr);
    EXPECT_EQ(m_plugin->sampleRate(), 44100.0f);
    EXPECT_EQ(m_plugin->channelCount(), 2);
    EXPECT_EQ(m_plugin->mainChannelCount(), 2);
    EXPECT_FALSE(m_plugin->isActive());
}

TEST_F(PluginCreation, SelectorSevenTearsDownInTeardownOrder) {
    create();
    // The configuration parameter changed on the control side must be in the
    // settings store before the context goes.
    recorder().SetParameterValue(1, String("Setting"), DSP::ParamValue(77.0f));
    // Taken after the parameter change, so whatever creation and the change logged stays out of
    // the comparison.
    const std::size_t before = events().size();

    destroy();

    // The first entry carries three facts in one string: when the context goes, the timer is
    // already gone and the store already holds 77. The transform and the element must outlive the
    // context, with the element last.
    const std::vector<std::string> expected = {
        "context destroyed timer gone setting 77",
        "transform destroyed",
        "element destroyed Recorder busy",
    };
    EXPECT_EQ(eventsFrom(before), expected);
}

// The timer lives on the creating thread's run loop: before activate
// nothing of it is due there, so the host's thread never wakes for ticks that
// would do nothing; activate, from any thread, arms it.
TEST_F(PluginCreation, AnInactiveInstancesTimerLeavesNothingDueOnTheLoop) {
    // The loop belongs to the thread that asks for it, so it is fetched here, on the thread that
    // creates the instance. Asking inside the lambda below would give the other thread's loop.
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    create();
    ASSERT_NE(m_plugin->timer(), nullptr);
    EXPECT_EQ(loop->runDue(), -1) << "a timer is due on the loop of an inactive instance";

    // The activating thread has ended before the loop is looked at, so the timer found below must
    // have been armed on the creating thread's loop and not on the caller's.
    std::thread([&] { m_plugin->activate(); }).join();
    const int due = loop->runDue();
    // runDue() answered -1 above for an empty loop, so a positive answer means a timer is now
    // waiting there; the next check keeps that wait to at most 100.
    EXPECT_GT(due, 0) << "activate armed no timer";
    EXPECT_LE(due, 100);
}

TEST_F(PluginCreation, AnInstanceWithoutTimerPeriodHasNoTimer) {
    // A period of 0 means that no timer object is made at all, rather than one that stays idle. It
    // has to be set before create().
    config().timerPeriod = 0;
    create();
    EXPECT_EQ(m_plugin->timer(), nullptr);
}

TEST_F(PluginCreation, AFailingTransformLeavesNoInstanceAndUnwindsWhatWasBuilt) {
    config().failTransform = true;
    CreateRecord record{};
    record.callback = &recordWrapperCall;
    record.key.format = kTestFormat;
    // Selector 1 hands the instance back through this pointer, so m_instance shows whether the
    // failed creation left anything behind.
    record.instanceOut = &m_instance;
    record.sampleRate = 48000.0f;
    record.channelConfiguration = kStereo;
    call(1, 0, &record);
    EXPECT_EQ(m_instance, nullptr);
    // Matched by prefix, because the event's text goes on after these words, as in "context
    // destroyed timer gone setting 77".
    const auto contextGone = std::find_if(events().begin(), events().end(), [](const std::string& event) {
        return event.rfind("context destroyed", 0) == 0;
    });
    EXPECT_NE(contextGone, events().end());
    // The context's end must be the last event. In an ordinary teardown the transform and the
    // element follow it; here neither may show up after it.
    EXPECT_EQ(events().back().rfind("context destroyed", 0), 0u);
}

TEST_F(PluginCreation, SessionIdentitiesAreRandomPerInstance) {
    create();
    const Util::Uuid first = m_plugin->sessionIdentity();
    PluginCore* firstInstance = m_instance;
    // Clearing the pointer without deleting keeps the first instance alive while create() makes
    // the second, so two living instances are compared. firstInstance is now the only handle to
    // the first one.
    m_instance = nullptr;
    create();
    EXPECT_NE(m_plugin->sessionIdentity(), first);
    // Compared with a default Uuid, so an identity that was never filled in fails even if the two
    // instances differ.
    EXPECT_NE(first, Util::Uuid());
    // destroy() works on the fixture's current instance, which is the second one, so the first has
    // to be deleted here through selector 7.
    EXPECT_EQ(PluginCoreCallback(PluginCore::kApiVersion, 7, 0, firstInstance, nullptr), HostCallbackOk);
}

TEST_F(PluginCreation, ReadTraceWithoutTracingReportsNothing) {
    create();
    // Starting at -1, and the addresses at 99, makes each 0 below a value the call wrote and not
    // one left over from the initialisation.
    std::int32_t countWord = -1, limit = -1, entries = -1;
    TraceRecord record{&countWord, &limit, &entries, nullptr, 99, 99};
    ASSERT_EQ(call(2, 1, &record), HostCallbackOk);
    EXPECT_EQ(countWord, 0);
    // The limit is reported even when tracing is off and no buffer is passed.
    EXPECT_EQ(limit, 200);
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(record.creatorAddress, 0u);
    EXPECT_EQ(record.editorAddress, 0u);
}

TEST_F(PluginCreation, ReadTraceWithTracingNamesTheCreator) {
    // The third argument turns tracing on; the other two are an ordinary rate and configuration.
    create(44100.0f, kStereo, true);
    std::int32_t countWord = -1, limit = -1, entries = -1;
    std::uint64_t buffer[4] = {};
    TraceRecord record{&countWord, &limit, &entries, buffer, 0, 0};
    ASSERT_EQ(call(2, 1, &record), HostCallbackOk);
    EXPECT_EQ(entries, 0);
    // Both addresses start at 0 here. The creator's is filled in by the call, while the editor's
    // stays 0 because no editor was opened.
    EXPECT_NE(record.creatorAddress, 0u);
    EXPECT_EQ(record.editorAddress, 0u);
}

TEST_F(PluginCreation, ActivateAndDeactivateReachTheTransform) {
    create();
    ASSERT_EQ(call(5, 1, nullptr), HostCallbackOk);
    EXPECT_TRUE(m_plugin->isActive());
    ASSERT_EQ(call(6, 1, nullptr), HostCallbackOk);
    // Deactivation does not clear the active flag.
    EXPECT_TRUE(m_plugin->isActive());
    // Searched for anywhere in the log, since the events of creation come before them.
    EXPECT_NE(std::find(events().begin(), events().end(), "onActivate"), events().end());
    EXPECT_NE(std::find(events().begin(), events().end(), "onDeactivate"), events().end());
}

TEST_F(PluginCreation, TheTokenBracketsUserInterfaceCodeWithWrapperCalls) {
    create();
    std::shared_ptr<PluginUICodeToken> token = m_plugin->uiCodeToken();
    token->enter();
    EXPECT_TRUE(token->isInsideUserInterfaceCode());
    token->leave();
    // Exactly two calls: enter() and leave() send one each, and nothing else may reach the wrapper
    // in between.
    ASSERT_EQ(wrapperCalls().size(), 2u);
    EXPECT_EQ(wrapperCalls()[0].selector, WrapperUserInterfaceBegin);
    EXPECT_EQ(wrapperCalls()[1].selector, WrapperUserInterfaceEnd);
}

TEST_F(PluginCreation, WrapperCallsInsideUserInterfaceCodeAreCountedOnTheToken) {
    create();
    // Lets the recording wrapper callback look at this token, so each recorded call keeps the
    // count that held while the call was running.
    observedToken() = m_plugin->uiCodeToken();
    m_plugin->uiCodeToken()->enter();
    m_plugin->sendLatency(0, 12);
    // The count covers calls in progress, not a total: it was 1 during sendLatency and is back to
    // 0 once that has returned.
    EXPECT_EQ(m_plugin->uiCodeToken()->wrapperCallCount(), 0);
    m_plugin->uiCodeToken()->leave();
    // Outside user-interface code nothing is counted.
    m_plugin->sendLatency(0, 13);

    // The list reads begin, latency 12, end, latency 13, which puts the two latency calls at
    // indexes 1 and 3.
    ASSERT_EQ(wrapperCalls().size(), 4u);
    EXPECT_EQ(wrapperCalls()[1].selector, WrapperLatency);
    EXPECT_EQ(wrapperCalls()[1].tokenWrapperCalls, 1);
    EXPECT_EQ(wrapperCalls()[3].selector, WrapperLatency);
    EXPECT_EQ(wrapperCalls()[3].tokenWrapperCalls, 0);
}

// The code returns through the instance (its hooks, the wrapper's after
// hook): the instance goes once it has, and the wrapper hears nothing more.
TEST_F(PluginCreation, DeletingInsideUserInterfaceCodeWaitsUntilThatCodeHasReturned) {
    create();
    // The shared pointer keeps the token usable after the instance has gone, which the last check
    // needs.
    std::shared_ptr<PluginUICodeToken> token = m_plugin->uiCodeToken();
    token->enter();
    destroy();
    EXPECT_NE(token->instance(), nullptr) << "the instance went under its own code";
    // Drops the begin call sent by enter(), so an empty list after leave() shows that no end call
    // was sent for a deleted instance.
    wrapperCalls().clear();
    token->leave();
    EXPECT_TRUE(wrapperCalls().empty());
    // Runs what waits on this thread's loop. The instance has to be gone after this run, not
    // necessarily at the moment leave() returns.
    Platform::RunLoop::forCurrentThread()->runDue();
    EXPECT_EQ(token->instance(), nullptr) << "the instance was not taken apart once its code had returned";
}

TEST_F(PluginCreation, AfterDeletionOutsideUserInterfaceCodeTheTokenHasNoInstance) {
    create();
    std::shared_ptr<PluginUICodeToken> token = m_plugin->uiCodeToken();
    destroy();
    EXPECT_EQ(token->instance(), nullptr);
    wrapperCalls().clear();
    // The token outlives its instance, so both calls must still work without one and simply send
    // nothing.
    token->enter();
    token->leave();
    EXPECT_TRUE(wrapperCalls().empty());
}

// Making and deleting an instance reads the settings document many times;
// a large one, unchanged, is parsed once for all of them.
TEST_F(PluginCreation, ALargeSettingsDocumentIsParsedOncePerCreateAndDelete) {
    std::string text = "{\"name\": \"SOFTWARE\", \"keys\": {\"Filler\": {\"values\": {";
    // The comma goes in front of each value except the first, which keeps the JSON valid: i = 0
    // adds "v0" with no comma, i = 1 adds one before "v1".
    for (int i = 0; i < 20000; ++i)
        text += (i ? ", \"v" : "\"v") + std::to_string(i) + "\": {\"type\": \"dword\", \"data\": 1}";
    text += "}}}}\n";
    std::filesystem::create_directories(m_home.storeFolder());
    const std::filesystem::path document = m_home.storeFolder() / "software.json";
    std::ofstream(document, std::ios::binary) << text;
    // Moves the file's time back by an hour, so it does not look as if it had just been written
    // when the instance reads it.
    std::filesystem::last_write_time(document,
                                     std::filesystem::last_write_time(document) - std::chrono::hours(1));

    // The counter runs on across tests, so only the difference counts.
    const std::uint64_t before = Platform::settingsDocumentsParsed();
    create();
    destroy();
    EXPECT_EQ(Platform::settingsDocumentsParsed() - before, 1u);
    // Read after the count was checked, so it cannot add to it. The last of the 20000 values
    // answering 1 and not the fallback 0 shows that the large document was the one in use.
    EXPECT_EQ(Util::ConfigFile(String("SOFTWARE/Filler")).getUInt(String("v19999"), 0), 1u);
}

TEST_F(PluginCreation, WithoutAnEditorTheEditorSelectorsAnswerNoEditor) {
    create();
    EditorRecord record{};
    record.operation = 0;
    EXPECT_EQ(call(28, 1, &record), HostCallbackNoEditor);
    record.operation = 5;
    EXPECT_EQ(call(28, 1, &record), HostCallbackOk);
    EXPECT_EQ(record.queryByte, 1);
    record.operation = 6;
    // Any non-null address will do: the null found afterwards must then have been written by the
    // call.
    record.nativeWindow = &record;
    EXPECT_EQ(call(28, 1, &record), HostCallbackOk);
    EXPECT_EQ(record.nativeWindow, nullptr);
    record.operation = 7;
    record.message = 15;
    EXPECT_EQ(call(28, 1, &record), HostCallbackOk);
    EXPECT_EQ(record.handled, 0);
    EXPECT_FALSE(m_plugin->HasEditor());
}

} // namespace
} // namespace PluginTest
