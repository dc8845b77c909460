#include "monitor/MonitorStatusDisplay.h"
#include "monitor/MonitorElement.h"

#include "kvbase/util/ConfigFile.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every value of "Monitor State" with the status picture, its left edge,
// the note (on a store that has no host name yet) and the status line the
// monitor window shows for it.
TEST(MonitorStatusDisplay, EachStateHasItsPictureNoteAndStatusLine) {
    TempSettingsHome home;
    Util::ConfigFile fresh("SOFTWARE/Quorlan/De6Redariz");
    struct Case {
        unsigned value;
        const char* image;
        int x;
        const char* note;
        bool records;
        const char* statusLine;
    };
    const char* const busyNote = "Note: The monitoring plugin is already open in Unknown.";
    const Case cases[] = {
        {0, "png/MONITOR disconnected.png", 73, "", false, "Monitor Status: Disconnected"},
        {1, "png/MONITOR disconnected.png", 73, "", false, "Monitor Status: Connecting"},
        {2, "png/MONITOR unavailable.png", 90, busyNote, false, "Monitor Status: Waiting: Qx is busy"},
        {3, "png/MONITOR connected.png", 95, "", true, "Monitor Status: Streaming"},
        {4, "png/MONITOR connected.png", 95, "", true, "Monitor Status: Requested audio"},
        {5, "png/MONITOR connected.png", 95, "", true, "Monitor Status: Streaming buffer exhausted"},
    };
    const char* const* names = DSP::MonitorElement::StateNames();
    for (const Case& c : cases) {
        const QxMonitor::MonitorStatusDisplay display = QxMonitor::monitorStatusDisplay(c.value);
        EXPECT_STREQ(display.image, c.image) << c.value;
        EXPECT_EQ(display.imageX, c.x) << c.value;
        EXPECT_EQ(display.recordsHost, c.records) << c.value;
        EXPECT_EQ(QxMonitor::monitorHostNote(c.value, QxMonitor::storedHostName(fresh)).toStdString(), c.note)
            << c.value;
        EXPECT_EQ(QxMonitor::monitorStatusLine(String(names[c.value])).toStdString(), c.statusLine)
            << c.value;
    }
    // A value the parameter never takes shows the link as down.
    EXPECT_EQ(QxMonitor::monitorStatusDisplay(6).imageX, 73);
    EXPECT_EQ(QxMonitor::monitorHostNote(6, String("Host")).toStdString(), "");
}

// A host name is text from another program: it goes into the note as it is,
// placeholders included.
TEST(MonitorStatusDisplay, TheNoteNamesTheStoredHostVerbatim) {
    EXPECT_EQ(QxMonitor::monitorHostNote(2, String("Mixer %1 (x64)")).toStdString(),
              "Note: The monitoring plugin is already open in Mixer %1 (x64).");
    EXPECT_EQ(QxMonitor::monitorStatusLine(String("50% %2")).toStdString(), "Monitor Status: 50% %2");
}

// The store is written when a connected instance's host differs from the
// stored one, not on every state change.
class CountingStore : public Util::ConfigFile {
public:
    CountingStore()
        : Util::ConfigFile(String("SOFTWARE/Quorlan/De6Redariz")) {}
    bool setString(const String& name, const String& value) override {
        ++writes;
        return Util::ConfigFile::setString(name, value);
    }
    int writes = 0;
};

TEST(MonitorStatusDisplay, TheConnectedHostIsWrittenOnlyWhenItChanges) {
    TempSettingsHome home;
    CountingStore store;
    EXPECT_EQ(QxMonitor::storedHostName(store).toStdString(), "Unknown");
    // The default name itself is not written.
    EXPECT_FALSE(QxMonitor::recordConnectedHost(store, String("Unknown")));
    EXPECT_EQ(store.writes, 0);

    EXPECT_TRUE(QxMonitor::recordConnectedHost(store, String("hostapp")));
    for (int repeat = 0; repeat < 5; ++repeat)
        EXPECT_FALSE(QxMonitor::recordConnectedHost(store, String("hostapp")));
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(QxMonitor::storedHostName(store).toStdString(), "hostapp");

    EXPECT_TRUE(QxMonitor::recordConnectedHost(store, String("otherhost")));
    EXPECT_EQ(store.writes, 2);
    Util::ConfigFile reread("SOFTWARE/Quorlan/De6Redariz");
    EXPECT_EQ(QxMonitor::storedHostName(reread).toStdString(), "otherhost");
}

} // namespace
