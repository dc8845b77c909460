// What the plug-in's core does when it is first called (not when it is loaded:
// see platform/LibraryStart.h): it installs its layers from the bottom up,
// each through one function of the layer that hands it what it needs from
// below as one value. The Linux platform (window system, font
// engine, clipboard) goes to the toolkit, which installs it with its own
// parts and the canvas services of the design tools; then the design tools
// register, and the product hands its factory maker to the factory cache
// before the wrapper's first call.
//
// Everything the library registers (window types, widget creator sets, the
// platform support, design hooks) is registered from here, by a function of
// the target that owns it. A static initialiser inside one of the static
// libraries would be lost: the linker leaves out every object file that
// nothing refers to.

#include "Canvas/UI/Design/DesignCanvasServices.h"
#include "Canvas/UI/Design/DesignTools.h"
#include "Canvas/UI/Widgets/Toolkit.h"
#include "console/automation/TestAutomationSetup.h"
#include "kvbase/network/HttpHelper.h"
#include "kvbase/util/Thread.h"
#include "library/DesktopModuleLoading.h"
#include "monitor/PluginFactoryImpl.h"
#include "platform/DebugOutput.h"
#include "platform/DynamicLoader.h"
#include "platform/LibraryStart.h"
#include "platform/PlatformServices.h"
#include "platform/WriteBehind.h"
#include "plugincore/InstanceCalls.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/WrapperMessages.h"

#include <atomic>
#include <memory>

namespace {

// The product: its factory maker, the messages of the wrapper registered by
// name, and the starter of the test-automation server.
void installProduct() {
    PluginFactory::setProductMaker(&PluginFactoryImpl::make);
    WrapperMessages::customMessage();
    WrapperMessages::reinstantiateMessage();
    TestAutomation::installTestAutomation();
}

struct LibraryEntry {
    LibraryEntry() {
        UI::installToolkit(platform, std::make_shared<UI::DesignCanvasServices>());
        UI::installDesignTools();
        installProduct();
    }
    // What the plug-in copied last goes to a running clipboard manager. Kept
    // here, as the statics of other files may already be gone.
    ~LibraryEntry() { platform.clipboard->handOver(); }

    const Platform::PlatformServices platform = Platform::linuxPlatform();
};

// Made at the first call; undone when the library is unloaded or the
// process ends, as a static made at load would be. A start that fails
// (memory) leaves the library answering with its failure codes.
void installLayers() noexcept {
    try {
        static const LibraryEntry entry;
    } catch (...) {
        Platform::debugOutput().write("De6Redariz: the library could not start\n");
    }
}

// The one thing done at load.
const bool g_startRegistered = (Platform::setLibraryStart(&installLayers), true);

} // namespace

// The entry library is about to close the core: the host closed the entry
// library, or the process is exiting (library/entry/CoreLibrary.h, "At the
// process's edges"). A thread of the core that still runs, the audio link of
// an instance the host never deleted or an HTTP helper, would run code that
// the close unmaps, and so would the host's own threads calling an instance
// it never deleted (its audio thread goes on while another thread exits), or
// a deleted one's pointer while the process exits: the core then stays
// loaded for the rest of the process. The instance registry is asked last,
// and only when this close unloads the core (one kept loaded before, with
// its desktop module in or by an earlier close, is not), as its answer lets
// it go with the core. What the plug-in still has to write of its own files
// is written first, and the writer's thread ends; one still writing at the
// bound keeps the core loaded too.
extern "C" __attribute__((visibility("default"))) void KvCoreBeforeClose() {
    static std::atomic<bool> keptLoaded{false};
    try {
        Network::HttpHelper::joinEndedThreads();
        const bool writerEnded = Platform::endWritesBehind(Platform::kWritesBehindExitBound);
        if (!keptLoaded.load() && !Platform::desktopModuleLoaded() && writerEnded &&
            Util::threadsNotJoined() == 0 && InstanceCalls::releaseWithLibrary())
            return;
    } catch (...) {
    }
    keptLoaded = Platform::keepLoaded(reinterpret_cast<const void*>(&KvCoreBeforeClose));
}
