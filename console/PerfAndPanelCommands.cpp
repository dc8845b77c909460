#include "console/PerfAndPanelCommands.h"

#include "console/ConsoleCommandDelegate.h"
#include "console/ConsoleCommandManager.h"
#include "console/ParamPanelWindow.h"
#include "console/PerfCommand.h"
#include "console/profiler/BufferProfilerRegistry.h"

#include "Canvas/UI/Frame.h"

#include <memory>

namespace ConsoleCommand {

void installPerfAndPanelCommands(Manager& manager, Delegate& delegate) {
    // The owner is looked up per line: the editor's native window may be
    // made after the console, and made again.
    manager.setPerfHandler([&delegate](const String& line) {
        PerfCommand(DSP::BufferProfilerRegistry::instance(), delegate.frame().nativeWindow()).run(line);
    });
    // The manager holds the panel's window in its handler for its own life.
    auto panel = std::make_shared<ParamPanelWindow>(delegate);
    manager.setParamPanelHandler([panel](const String&) { panel->toggle(); });
}

} // namespace ConsoleCommand
