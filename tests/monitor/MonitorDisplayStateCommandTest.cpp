/*
 * Feeds text lines to one command object and checks each line's return value and stored setting,
 * then the whole sequence of changed signals.
 */
#include "monitor/MonitorDisplayStateCommand.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MonitorDisplayStateCommand, SwitchesTheStoredStateForItsTwoLinesOnly) {
    TempSettingsHome home;
    Util::ConfigFile store("SOFTWARE/Quorlan/De6Redariz");
    QxMonitor::MonitorDisplayStateCommand command(store);
    Trackable observer;
    std::vector<bool> emitted;
    command.changed.connect([&](bool on) { emitted.push_back(on); }, observer.trackableInternals());

    struct Case {
        const char* line;
        bool handled;
        unsigned int stored; // 9: absent
    };
    // Order matters, as all cases share one store: the last line is rejected and still expects 0,
    // left by the OFF line before it.
    const Case cases[] = {
        {"monitor display state", false, 9},     {"monitor display state maybe", false, 9},
        {"monitor display stateon", false, 9},   {"monitor display state on", true, 1},
        {"monitor display state off", true, 0},  {"  MONITOR\tdisplay   State  On ", true, 1},
        {"monitor  display state OFF", true, 0}, {"monitor display state on now", false, 0},
    };
    // Only handled lines add an entry, giving on, off, on, off; a signal from a rejected line
    // would break the match.
    std::vector<bool> expectedEmitted;
    for (const Case& c : cases) {
        EXPECT_EQ(command.handleLine(c.line), c.handled) << c.line;
        EXPECT_EQ(store.getUInt(QxMonitor::MonitorDisplayStateCommand::kSettingName, 9), c.stored) << c.line;
        if (c.handled)
            expectedEmitted.push_back(c.stored == 1);
    }
    EXPECT_EQ(emitted, expectedEmitted);
    // The table leaves 0 stored, so a second command reading true must have taken it from the
    // store.
    command.handleLine("monitor display state on");
    EXPECT_TRUE(QxMonitor::MonitorDisplayStateCommand(store).displayState());
}

} // namespace
