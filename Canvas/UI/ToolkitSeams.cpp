#include "Canvas/UI/ToolkitSeams.h"

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/PlatformSupport.h"

#include "kvbase/util/Clipboard.h"

namespace UI {

void installToolkitSeams(const ToolkitSeams& seams) {
    // The window system first: the platform support asks it for the
    // calling thread's connection.
    if (seams.platform.registerWindowSystem)
        seams.platform.registerWindowSystem();
    Platform::setFontEngine(seams.platform.fontEngine);
    Util::Clipboard::setBackend(seams.platform.clipboard);
    Native::PlatformSupport::install(seams.platformSupport);
    CanvasServices::install(seams.canvasServices);
}

} // namespace UI
