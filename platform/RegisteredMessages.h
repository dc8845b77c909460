#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// Process-wide message numbers for names ("Quorlan_WM_KV_CANVAS_UPDATE"),
// as the window system registers them: the same name always gets the same
// number, from 0xC000 up to 0xFFFF; 0 for an empty name or when the range is
// used up. Message numbers never leave the process.
//
// Threads: any thread.
std::uint32_t registerMessage(const std::string& name);

} // namespace Platform
