/*
 * Runs the start-up steps of the widget toolkit in a fixed order. Message numbers come first, then
 * the seams, then the basic creator set and the colour picker's dialog builder.
 */
#include "Canvas/UI/Widgets/Toolkit.h"

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "Canvas/UI/ToolkitSeams.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"

#include <utility>

namespace UI {

void installToolkit(const Platform::PlatformServices& platform, std::shared_ptr<CanvasServices> services) {
    // The messages registered by name get their numbers at load.
    SimpleTimer::tickMessage();
    Native::NativeHostWindow::canvasUpdateMessage();
    Native::NativeHostWindow::syncAccessibilityMessage();
    Native::NativeHostWindow::closeHostWindowMessage();
    // The caller's reference to the canvas services moves into the seams, so `services` is empty
    // from here on. A null pointer is handed on as it is.
    installToolkitSeams(ToolkitSeams{
        .platform = platform,
        .platformSupport = std::make_shared<Native::NativePlatformSupport>(),
        .canvasServices = std::move(services),
    });
    // Before any canvas copies the set.
    initBasicWidgetCreatorSet();
    ColorPicker::installDialogBuilder();
}

} // namespace UI
