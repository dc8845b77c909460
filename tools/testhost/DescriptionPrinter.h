#pragma once

#include <cstdint>
#include <ostream>
#include <string>

struct PluginDescription;

namespace TestHost {

// The wrapper format's name ("VST3" for 11); "?" for an id it does not know.
std::string formatText(std::int32_t format);

// Every field of selector 0's description record, one line each: the offset
// in hexadecimal, the name, and the value (texts quoted with C escapes,
// four-character codes as text and hexadecimal).
void printDescription(const PluginDescription& description, std::ostream& out);

} // namespace TestHost
