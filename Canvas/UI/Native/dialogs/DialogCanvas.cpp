#include "Canvas/UI/Native/dialogs/DialogCanvas.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/text/PlatformTextPainter.h"
#include "Canvas/UI/TestAutomation.h"

#include <map>
#include <memory>
#include <string>

namespace UI::Native {

Canvas& dialogCanvas(const String& name) {
    thread_local std::map<std::string, std::unique_ptr<Canvas>> canvases;
    std::unique_ptr<Canvas>& canvas = canvases[name.toStdString()];
    if (!canvas) {
        // The dialogs' canvas stands in for system dialogs: test automation
        // keeps looking at the plug-in's own.
        UI::Canvas* const automationCanvas = TestAutomation::registeredCanvas();
        canvas = std::make_unique<Canvas>(name, 0, 0, String(), String("UI/Layout"), StringCacheSettings{});
        TestAutomation::setCanvas(automationCanvas);
        // A dialog measures its text before it makes its frame: with the
        // fonts it is drawn with, the first of a thread's too.
        canvas->addDefaultFonts();
    }
    return *canvas;
}

void useDialogTextLayout(Frame& frame) {
    static const auto painter = std::make_shared<PlatformTextPainter>();
    if (auto* context = dynamic_cast<MemoryDrawContext*>(frame.drawContext()))
        context->setTextPainter(painter);
}

} // namespace UI::Native
