#pragma once

#include "platform/PlatformServices.h"

#include <memory>

namespace UI {

class CanvasServices;

// Installs the toolkit for the process on the platform it is handed: the
// platform's seams, the native platform support on its window system, the
// canvas services of the layers built on the toolkit (null: those that make
// nothing), the messages the toolkit registers by name, the basic widget
// creator set and the colour picker's dialog. The library's entry calls it
// once at load, before any canvas exists: a canvas copies the creator set
// when it is made.
//
// Threads: library start only.
void installToolkit(const Platform::PlatformServices& platform, std::shared_ptr<CanvasServices> services);

} // namespace UI
