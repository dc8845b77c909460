// What the library does when it is loaded: the product hands its factory
// maker to the factory cache before the wrapper's first call, and the
// messages registered by name get their numbers.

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
