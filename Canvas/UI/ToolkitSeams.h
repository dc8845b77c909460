#pragma once

#include "platform/PlatformServices.h"

#include <memory>

namespace UI {

class CanvasServices;
namespace Native {
class PlatformSupport;
}

// Everything the toolkit runs on, as one value: the platform below it, the
// platform support its windows use, and the canvas services of the layers
// built on it (fonts, design tools). The library's entry fills it through
// installToolkit; a test fills it with its fakes.
struct ToolkitSeams {
    Platform::PlatformServices platform;
    std::shared_ptr<Native::PlatformSupport> platformSupport;
    std::shared_ptr<CanvasServices> canvasServices;
};

// Installs every seam of the value for the process, each through its own
// setter; an empty one puts that seam's fallback back (no fonts, the
// in-process clipboard, the headless platform support, the services that
// make nothing), except the window system, which stays as registered.
// Installing an empty value is how a test's tear-down restores the process.
//
// Threads: library start and end, or a test's set-up and tear-down, before
// any canvas exists or after the last one went.
void installToolkitSeams(const ToolkitSeams& seams);

} // namespace UI
