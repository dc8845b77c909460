// What the library does when it is loaded: the product hands its factory
// maker to the factory cache before the wrapper's first call, the messages
// registered by name get their numbers, and the toolkit gets its font engine
// and the services that make its fonts.
//
// Everything the library registers (window types, widget creator sets, the
// platform support, design hooks) is registered from here, by a function of
// the target that owns it. A static initialiser inside one of the static
// libraries would be lost: the linker leaves out every object file that
// nothing refers to.

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Design/DesignCanvasServices.h"
#include "Canvas/UI/Design/PropertyEditor.h"
#include "Canvas/UI/Design/WindowMaker.h"
#include "Canvas/UI/Design/WindowTree.h"
#include "Canvas/UI/Native/NativeHostWindow.h"
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/Native/SimpleTimer.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/ColorPicker.h"
#include "console/automation/TestAutomationSetup.h"
#include "kvbase/util/Clipboard.h"
#include "monitor/PluginFactoryImpl.h"
#include "platform/ClipboardBackend.h"
#include "platform/WindowSystem.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/WrapperMessages.h"

#include "platform/FontEngine.h"

namespace {

struct LibraryEntry {
    LibraryEntry() {
        PluginFactory::setProductMaker(&PluginFactoryImpl::make);
        WrapperMessages::customMessage();
        WrapperMessages::reinstantiateMessage();
        UI::SimpleTimer::tickMessage();
        Platform::setFontEngine(Platform::makeFreeTypeFontEngine());
        UI::CanvasServices::install(std::make_shared<UI::DesignCanvasServices>());
        UI::WindowTree::registerTool();
        UI::WindowMaker::registerTool();
        UI::PropertyEditor::registerTool();
        // Before any canvas copies the set.
        UI::initBasicWidgetCreatorSet();
        UI::ColorPicker::installDialogBuilder();
        UI::Native::NativeHostWindow::canvasUpdateMessage();
        UI::Native::NativeHostWindow::syncAccessibilityMessage();
        UI::Native::NativeHostWindow::closeHostWindowMessage();
        // The window system, and the toolkit's platform support on it.
        Platform::registerX11WindowSystem();
        UI::Native::installNativePlatformSupport();
        Util::Clipboard::setBackend(clipboard);
        TestAutomation::installTestAutomation();
    }
    // What the plug-in copied last goes to a running clipboard manager. Kept
    // here, as the statics of other files may already be gone.
    ~LibraryEntry() { clipboard->handOver(); }

    std::shared_ptr<Platform::ClipboardBackend> clipboard = Platform::makeX11Clipboard();
};

const LibraryEntry g_entry;

} // namespace
