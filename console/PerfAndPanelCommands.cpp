#include "console/PerfAndPanelCommands.h"

#include "console/ConsoleCommandDelegate.h"
#include "console/ConsoleCommandManager.h"
#include "console/ParamPanelWindow.h"
#include "console/PerfCommand.h"
#include "console/profiler/BufferProfilerRegistry.h"

#include "Canvas/UI/Frame.h"

#include <memory>

namespace ConsoleCommand {

namespace {

String perfHelp() {
    static constexpr const char* options[] = {
        " status: Show inline profiler status.\n",
        " enablelogging: Enables performance logging. Requires reinstantiation.\n",
        " disablelogging: Disables performance logging. Requires reinstantiation.\n",
        " threshold n%: Sets dropout threshold to n%.\n",
        " enablealerts: Enables dropout alerts when CPU usage crosses the threshold.\n",
        " disablealerts: Disables dropout alerts.\n",
        " list: Shows a list of all registered profilers.\n",
        " clearlog: Reinitializes the state of the current performance log.\n",
        " copylog <profiler name or index>: Copies the performance log for a profiler to the clipboard.",
    };
    String help("Sets state and accesses various options of the inline profiler. Options:\n");
    for (const char* option : options)
        help += String("perf") + option;
    return help;
}

} // namespace

void addPerfAndPanelCommands(Manager& manager, Delegate& delegate) {
    // The owner is looked up per line: the editor's native window may be
    // made after the console, and made again.
    manager.addCommand("perf", perfHelp(), [&delegate](const String& line) {
        PerfCommand(DSP::BufferProfilerRegistry::instance(), delegate.frame().nativeWindow()).run(line);
    });
    // The command table holds the panel's window for the manager's life.
    auto panel = std::make_shared<ParamPanelWindow>(delegate);
    manager.addCommand("parampanel", "Opens a panel that lists all DSP parameters in editable form",
                       [panel](const String&) { panel->toggle(); });
}

} // namespace ConsoleCommand
