#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <map>

namespace DSP {
class DSPSetBase;
class ParamSetImpl;
} // namespace DSP
namespace UI {
class Frame;
}
namespace Util {
class ConfigFile;
}

namespace ConsoleCommand {

// The sub-commands of "preset".
enum class ConsoleCommandPresetMessage : int { Status = 0, SaveAll = 1, Verbose = 2 };

// What the console needs of its window and the plug-in; the main plug-in
// window implements it and outlives the console's manager.
//
// User-interface thread only.
class Delegate {
public:
    virtual ~Delegate() = default;

    // The window's frame: its native window owns every box, text entry and
    // clipboard write of the console.
    virtual UI::Frame& frame() = 0;
    virtual Util::ConfigFile& configFile() = 0;
    // Every line whose first word is no command, unchanged.
    virtual void handleUnknownCommand(const String& line) = 0;
    virtual void showPaletteEditor() = 0;
    // Absent clears the resource override.
    virtual void setResourceDirectory(const checked_value<String>& folder) = 0;
    // The plug-in's, the host's and the platform's versions.
    virtual String versionInfo() = 0;
    // Null when the plug-in has none.
    virtual DSP::DSPSetBase* dspSet() = 0;
    virtual DSP::ParamSetImpl* paramSet() = 0;
    // After a console command set parameter values.
    virtual void paramsChanged() = 0;
    virtual void presetCommand(ConsoleCommandPresetMessage message, bool on) = 0;
    virtual void showScriptConsole() = 0;
    // Adds (or replaces) named fields of a bug report.
    virtual void addBugReportFields(std::map<String, String>& fields) = 0;
};

} // namespace ConsoleCommand
