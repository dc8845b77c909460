// What the library does when it is loaded: the product hands its factory
// maker to the factory cache before the wrapper's first call, and the
// messages registered by name get their numbers.
//
// Everything the library registers (window types, widget creator sets, the
// platform support, design hooks) is registered from here, by a function of
// the target that owns it. A static initialiser inside one of the static
// libraries would be lost: the linker leaves out every object file that
// nothing refers to.

#include "Canvas/UI/Native/SimpleTimer.h"
#include "monitor/PluginFactoryImpl.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/WrapperMessages.h"

namespace {

struct LibraryEntry {
    LibraryEntry() {
        PluginFactory::setProductMaker(&PluginFactoryImpl::make);
        WrapperMessages::customMessage();
        WrapperMessages::reinstantiateMessage();
        UI::SimpleTimer::tickMessage();
    }
};

const LibraryEntry g_entry;

} // namespace
