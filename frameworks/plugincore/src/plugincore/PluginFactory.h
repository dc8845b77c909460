#pragma once

#include "kvbase/context/ContextBase.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCore.h"
#include "plugincore/PluginKey.h"

#include <cstdint>
#include <functional>
#include <memory>

class Plugin;
class PluginDefinition;
namespace DSP {
class TransformBase;
}

// The framework's factory of everything product-specific: the definition,
// the instance and its context object. The product supplies the concrete
// factory and hands its maker to the process-wide factory cache
// (setProductMaker) when the library loads; the cache then builds one factory
// per wrapper format id on first request and keeps it, with its definition,
// until the library unloads. The editor window joins these operations with
// the editor.
//
// Threads: the cache is guarded by a mutex, so any thread may ask (the host's
// user-interface thread describes and creates; a ReWire mixer asks from its
// own threads). What a factory creates belongs to the caller.
class PluginFactory {
public:
    using Maker = std::function<std::unique_ptr<PluginFactory>(std::uint32_t formatId)>;

    PluginFactory() = default;
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;
    virtual ~PluginFactory();

    virtual const PluginDefinition& definition() const = 0;

    // The DSP transform of a new instance, which the transform reaches for
    // its element host, sample rate and channel configuration. The base makes
    // none: an instance of a product without a transform cannot be built.
    virtual std::unique_ptr<DSP::TransformBase> createTransform(Plugin& plugin);

    // Selector 1's instance: the framework's Plugin with the arguments
    // unchanged. Exceptions from its construction pass to the caller.
    virtual std::unique_ptr<PluginCore> createPlugin(WrapperCallbackFunction callback, void* userData,
                                                     const String& instanceText, const PluginKey& key,
                                                     float sampleRate, std::int32_t channelConfiguration,
                                                     std::int32_t unusedFlag, bool traceFlag);

    // A plain context object over the shared owner.
    virtual std::unique_ptr<Context::ContextBase> createContext(std::shared_ptr<void> owner);

    // Installs the product's maker; factories already cached stay.
    static void setProductMaker(Maker maker);
    // The cached factory of the format id, made on first request. Throws
    // std::logic_error when no product maker is installed or it makes none.
    static PluginFactory& forId(std::uint32_t formatId);
    static PluginFactory& factoryFor(const PluginKey& key);
    static const PluginDefinition& definitionFor(const PluginKey& key);
};
