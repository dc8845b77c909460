/*
 * Finds or builds the PluginFactory for a format id and supplies the base versions of the creation
 * hooks a product may override. All lookups, by id or by key, end in sharedForId, which works on
 * one FactoryCache under its mutex. setProductMaker must run before the first lookup, since an id
 * that is not cached needs the maker.
 */
#include "plugincore/PluginFactory.h"

#include "kvbase/context/ContextBase.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginCore.h"
#include "plugincore/PluginEditor.h"
#include "plugincore/TransformBase.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace {

struct FactoryCache {
    std::mutex mutex;
    PluginFactory::Maker maker;
    std::map<std::uint32_t, std::shared_ptr<PluginFactory>> factories;
};

// Made on first use and destroyed with the library's other statics, which
// releases every factory.
FactoryCache& cache() {
    // C++ initialises a local static once even when several threads arrive together, so the mutex
    // inside it is ready before anyone locks it.
    static FactoryCache instance;
    return instance;
}

} // namespace

PluginFactory::~PluginFactory() = default;

std::unique_ptr<DSP::TransformBase> PluginFactory::createTransform(Plugin&) {
    return nullptr;
}

void PluginFactory::prepareEditorCanvas(UI::Canvas*) {}

std::unique_ptr<PluginEditor> PluginFactory::createEditorWindow(const std::shared_ptr<UI::Canvas>&, void*,
                                                                std::int32_t, std::int32_t, Plugin&,
                                                                std::shared_ptr<UI::Frame>) {
    return nullptr;
}

std::unique_ptr<PluginCore> PluginFactory::createPlugin(WrapperCallbackFunction callback, void* userData,
                                                        const String& instanceText, const PluginKey& key,
                                                        float sampleRate, std::int32_t channelConfiguration,
                                                        std::int32_t unusedFlag, bool traceFlag) {
    return std::make_unique<Plugin>(callback, userData, instanceText, key, sampleRate, channelConfiguration,
                                    unusedFlag, traceFlag);
}

std::unique_ptr<Context::ContextBase> PluginFactory::createContext(std::shared_ptr<void> owner) {
    return std::make_unique<Context::ContextBase>(std::move(owner));
}

void PluginFactory::setProductMaker(Maker maker) {
    FactoryCache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.maker = std::move(maker);
}

namespace {

std::shared_ptr<PluginFactory> sharedForId(std::uint32_t formatId) {
    FactoryCache& c = cache();
    // The lock is held while the maker runs, so two threads asking for one id get one factory. The
    // maker must not ask this cache for a factory itself: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(c.mutex);
    // lower_bound also gives the insertion place: with 2 and 9 cached, 4 lands on 9, and
    // emplace_hint below inserts before it.
    const auto found = c.factories.lower_bound(formatId);
    if (found != c.factories.end() && found->first == formatId)
        return found->second;
    if (!c.maker)
        throw std::logic_error("no product factory is installed");
    std::shared_ptr<PluginFactory> factory(c.maker(formatId));
    // Thrown before the insertion, so a failure leaves no entry and the next request tries again.
    if (!factory)
        throw std::logic_error("the product made no factory for the format");
    c.factories.emplace_hint(found, formatId, factory);
    return factory;
}

} // namespace

PluginFactory& PluginFactory::forId(std::uint32_t formatId) {
    // The reference outlives the temporary pointer because the cache keeps its own share.
    return *sharedForId(formatId);
}

PluginFactory& PluginFactory::factoryFor(const PluginKey& key) {
    return forId(static_cast<std::uint32_t>(key.format));
}

const PluginDefinition& PluginFactory::definitionFor(const PluginKey& key) {
    return factoryFor(key).definition();
}

std::shared_ptr<const PluginFactory> PluginFactory::sharedFactoryFor(const PluginKey& key) {
    return sharedForId(static_cast<std::uint32_t>(key.format));
}
