/*
 * Checks how a plug-in instance names, saves, loads and restores its undo history through the
 * history delegate it implements. Snapshots are taken from the live instance into an in-memory
 * model, the delegate writes that model out, and a second model reads it back so the two can be
 * compared. Saving is asynchronous, so a test that looks for the file on disk first flushes the
 * pending writes. The file name can depend on the session identity, which ties these tests to the
 * restoring of state.
 */
#include "PluginStateFixture.h"
#include "support/MemoryHistoryModel.h"

#include "platform/WriteBehind.h"
#include "plugincore/HistoryDelegate.h"

#include <chrono>
#include <filesystem>

using namespace PluginStateTesting;

namespace {

// The editor's history model as the delegate's file operations use it:
// snapshots in order and four bookmark slots.
class SnapshotModel : public MemoryHistoryModel {
public:
    SnapshotModel()
        : MemoryHistoryModel(4) {}

    // Takes the instance's current state as the history does.
    void take(Util::HistoryDelegate& delegate, const char* name) {
        // The buffer is sized from the delegate's own answer just before saving, so the two calls
        // must see the same state size. A failed save is reported, but the snapshot is still
        // added, so the model's count stays predictable for the checks that follow.
        std::vector<std::uint8_t> state(delegate.historyStateSize());
        EXPECT_TRUE(delegate.historySaveState(static_cast<std::uint32_t>(state.size()), state.data()));
        add(name, std::move(state));
    }
};

class PluginHistoryTest : public PluginInstanceTest {
protected:
    Util::HistoryDelegate& delegate() { return plugin(); }
    std::filesystem::path dataFolder() const { return m_home.root() / "data" / "Fake Maker" / "FakeCode"; }
};

} // namespace

TEST_F(PluginHistoryTest, FileNameFollowsTheHistoryScope) {
    // Scope 0 gives one name without a session part; 1 and 2 both append the session identity. The
    // knob is set before create() so that the new instance is built under it.
    for (std::int32_t scope : {0, 1, 2}) {
        SCOPED_TRACE(scope);
        Knobs::historyScope = scope;
        create();
        const std::string expected =
            scope == 0 ? "KvFakeCode.hst"
                       : "KvFakeCode-" + plugin().sessionIdentity().toString().toStdString() + ".hst";
        EXPECT_EQ(String((dataFolder() / expected).string()), delegate().historyFilePath());
        // Asking for the path is enough to have the folder in place, although no history has been
        // saved here.
        EXPECT_TRUE(std::filesystem::is_directory(dataFolder()));
    }
}

TEST_F(PluginHistoryTest, StateSizesAndCopiesMatchTheStateOperations) {
    create();
    EXPECT_EQ(1, delegate().historyStateVersion());
    EXPECT_EQ(static_cast<std::uint32_t>(plugin().stateSize()), delegate().historyStateSize());

    // Gain is moved before the default state is taken, so the two buffers are compared while the
    // current state differs from the defaults.
    hostSet("Gain", 9.0f);
    const std::uint32_t size = delegate().historyDefaultStateSize();
    std::vector<std::uint8_t> viaDelegate(size);
    std::vector<std::uint8_t> viaHost(size);
    ASSERT_TRUE(delegate().historySaveDefaultState(size, viaDelegate.data()));
    ASSERT_TRUE(plugin().saveStateVariant(static_cast<std::int32_t>(size), viaHost.data()));
    EXPECT_EQ(viaHost, viaDelegate);
    // One byte too few must be refused. The second size, 2147483648, is one more than an int32 can
    // hold and would turn negative if cast. The buffer is far smaller than that, so the refusal
    // has to come before anything is written.
    EXPECT_FALSE(delegate().historySaveDefaultState(size - 1, viaDelegate.data()));
    EXPECT_FALSE(delegate().historySaveState(0x80000000u, viaDelegate.data()))
        << "beyond the host's int32 sizes";
}

TEST_F(PluginHistoryTest, MissingFileGivesOneInitialSnapshotOfTheDefaultState) {
    create();
    hostSet("Gain", 9.0f);
    SnapshotModel model;
    // Loading must replace what the model holds: with this snapshot kept, the count below would be
    // 2 instead of 1.
    model.take(delegate(), "stale");
    delegate().loadHistory(model);
    ASSERT_EQ(1u, model.snapshots.size());
    EXPECT_EQ(String("<Initial State>"), model.snapshots[0].name);

    std::vector<std::uint8_t> defaults(delegate().historyDefaultStateSize());
    ASSERT_TRUE(plugin().saveStateVariant(static_cast<std::int32_t>(defaults.size()), defaults.data()));
    EXPECT_EQ(defaults, model.snapshots[0].state);
}

TEST_F(PluginHistoryTest, SavedHistoryReloadsAndItsSnapshotsRestore) {
    create();
    SnapshotModel model;
    hostSet("Gain", -12.0f);
    model.take(delegate(), "Gain -12");
    hostSet("Gain", 4.0f);
    model.take(delegate(), "Gain 4");
    // Bookmark slot 2 refers to snapshot 0. Index 0 is a set value here, distinct from an empty
    // slot, and the distinction must survive the file.
    model.bookmarks[2] = checked_value<int>(0);
    delegate().saveHistory(model);
    // saveHistory only queues the write, so the existence check below would race with it without
    // this wait.
    ASSERT_TRUE(Platform::flushWritesBehind(std::chrono::seconds(30)));
    EXPECT_TRUE(std::filesystem::exists(dataFolder() / "KvFakeCode.hst"));

    SnapshotModel reloaded;
    delegate().loadHistory(reloaded);
    ASSERT_EQ(2u, reloaded.snapshots.size());
    EXPECT_EQ(String("Gain -12"), reloaded.snapshots[0].name);
    EXPECT_EQ(model.snapshots[1].state, reloaded.snapshots[1].state);
    EXPECT_EQ(checked_value<int>(0), reloaded.bookmarks[2]);

    const Util::HistorySnapshot& first = reloaded.snapshots[0];
    // The instance still has Gain at 4 from the second snapshot, so reading -12 afterwards shows
    // that the restore took effect.
    ASSERT_TRUE(delegate().historyRestoreState(static_cast<std::uint32_t>(first.state.size()),
                                               first.state.data(), delegate().historyStateVersion()));
    EXPECT_EQ(-12.0f, gain());
}

TEST_F(PluginHistoryTest, RestoredSessionMovesTheHistoryToItsOwnFile) {
    Knobs::historyScope = 2;
    create();
    SnapshotModel model;
    hostSet("Gain", 3.0f);
    model.take(delegate(), "mine");
    delegate().saveHistory(model);
    // Taken before the restore, because the path is worked out from the current session identity
    // and will answer differently afterwards.
    const String before = delegate().historyFilePath();

    // A state of another session, as another project would bring it.
    PluginKey key{};
    key.format = kFormat;
    // A second instance has a session identity of its own, and its saved state carries that
    // identity into the first one.
    Plugin other(nullptr, nullptr, String("other"), key, 48000.0f, kStereo, 0, false);
    std::vector<std::uint8_t> otherState(static_cast<std::size_t>(other.stateSize()));
    ASSERT_TRUE(other.saveState(static_cast<std::int32_t>(otherState.size()), otherState.data()));

    int moved = 0;
    Trackable observer;
    delegate().sessionChanged().connect([&] { ++moved; }, observer.trackableInternals());
    ASSERT_TRUE(plugin().restoreState(static_cast<std::int32_t>(otherState.size()), otherState.data(), 1));
    // One restore must give exactly one signal, since a listener reloads from the new path in
    // response to it.
    EXPECT_EQ(1, moved);
    EXPECT_NE(before, delegate().historyFilePath());
    EXPECT_EQ(other.sessionIdentity(), plugin().sessionIdentity());

    SnapshotModel reloaded;
    delegate().loadHistory(reloaded);
    ASSERT_EQ(1u, reloaded.snapshots.size()) << "the other session has no history yet";
    EXPECT_EQ(String("<Initial State>"), reloaded.snapshots[0].name);
    ASSERT_TRUE(Platform::flushWritesBehind(std::chrono::seconds(30)));
    EXPECT_TRUE(std::filesystem::exists(before.toStdString())) << "the old session's history stays";
}

TEST_F(PluginHistoryTest, ChangesWithoutAnEditorAreNotRemembered) {
    create();
    // No editor parent window: nothing is posted, and the pending mark stays
    // clear, so a later editor gets its first notification.
    delegate().historyChanged();
    // Two changes follow the explicit notification, and then the handled call arrives with nothing
    // outstanding. None of the four steps may reach the wrapper.
    hostSet("Gain", 1.0f);
    hostSet("Gain", 2.0f);
    plugin().historyNotificationHandled();
    EXPECT_TRUE(callsOf(WrapperCustomMessage).empty());
}
