#pragma once

#include "platform/DesktopModule.h"

namespace Platform::Desktop {

// The library's table, stored when the library opened the module. Every
// function of the module runs after that: the library calls nothing else of
// it before KvDesktopModuleOpen has answered.
//
// Threads: set once, before any other thread can reach the module's code
// (the library's loading runs under its own once-only initialisation); read
// from any thread after.
const KvDesktopHostCalls& hostCalls();
void setHostCalls(const KvDesktopHostCalls* calls) noexcept;

} // namespace Platform::Desktop
