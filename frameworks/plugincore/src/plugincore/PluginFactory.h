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
class PluginEditor;
namespace DSP {
class TransformBase;
}
namespace UI {
class Canvas;
class Frame;
} // namespace UI

// The framework's factory of everything product-specific: the definition,
// the instance, its context object and its editor. The product supplies the
// concrete factory and hands its maker to the process-wide factory cache
// (setProductMaker) when the library loads; the cache then builds one factory
// per wrapper format id on first request and keeps it, with its definition,
// until the library unloads.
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

    // Gives the editor's canvas the product's widget family before its
    // first frame exists; null does nothing. The base leaves the canvas
    // with the standard widgets.
    virtual void prepareEditorCanvas(UI::Canvas* canvas);

    // The editor window Plugin::openEditor opens, on the instance's canvas,
    // inside the host's parent window at (x, y); frameObject is the one a
    // re-setup kept, empty on a first opening. The base makes none: a
    // product without a user interface has no editor.
    virtual std::unique_ptr<PluginEditor> createEditorWindow(const std::shared_ptr<UI::Canvas>& canvas,
                                                             void* parentWindow, std::int32_t x,
                                                             std::int32_t y, Plugin& plugin,
                                                             std::shared_ptr<UI::Frame> frameObject);

    // A plain context object over the shared owner.
    virtual std::unique_ptr<Context::ContextBase> createContext(std::shared_ptr<void> owner);

    // Installs the product's maker; factories already cached stay.
    static void setProductMaker(Maker maker);
    // The cached factory of the format id, made on first request. Throws
    // std::logic_error when no product maker is installed or it makes none.
    static PluginFactory& forId(std::uint32_t formatId);
    static PluginFactory& factoryFor(const PluginKey& key);
    static const PluginDefinition& definitionFor(const PluginKey& key);
    // The same factory, shared with the cache: an instance holds its own, so
    // that its definition outlives the cache, which the process's exit
    // destroys while the host's threads may still call instances it never
    // deleted.
    static std::shared_ptr<const PluginFactory> sharedFactoryFor(const PluginKey& key);
};
