#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "platform/SystemInfo.h"

// Recognises the host application from the file name of the process's
// executable, without asking the wrapper. The kind decides whether the
// plug-in state carries "PT Default State" (kind 2 only) and gives the name
// the editor reports. Detection runs anew on every call. Kinds 1 and 3 are
// table rows only: detection never yields them.
//
// Any thread; each function takes the system to ask last, for tests.
namespace HostDetection {

constexpr int kProTools = 2;
constexpr int kUnknownHost = 36;
constexpr int kHostKindCount = 37;

// The kind of a lower- or mixed-case executable file name: the first rule
// of the table whose words all occur in the lower-cased name; 36 when none.
int hostKindOfFileName(const String& fileName);

// The kind of this process's executable.
int detectHost(const Platform::SystemInfo& system = Platform::systemInfo());

// The table's display name of a kind; invalid for 36 and for a number
// outside the table.
checked_value<String> hostKindName(int kind);

// The display name of the detected host; invalid when unknown.
checked_value<String> hostDisplayName(const Platform::SystemInfo& system = Platform::systemInfo());

// Always valid: the process image's version text (null on this system,
// whose executables carry no version record).
checked_value<String> hostVersionText(const Platform::SystemInfo& system = Platform::systemInfo());

} // namespace HostDetection
