#pragma once

#include "kvbase/util/String.h"

#include <optional>
#include <string>

namespace TestAutomation {

// The library's file name.
inline constexpr const char* kAutomationLibraryName = "libKvTestAutomation.so";

// Where the automation library is looked for: the developer setting
// "TestAutomationLibrary" when it is an absolute path, else the library's
// file name in the folder of `ownModule` (the plug-in's own library).
// Nothing when neither gives an absolute path: the library is never looked
// up by bare name.
std::optional<std::string> automationLibraryPath(const String& setting,
                                                 const std::optional<std::string>& ownModule);

// Installs the starter that the first editor's opening runs: it looks for
// the library (the setting in "SOFTWARE/Quorlan", else the folder of the
// library this code is linked into) and starts its server there.
void installTestAutomation();

} // namespace TestAutomation
