#include "monitor/PluginFactoryImpl.h"

#include "monitor/Transform.h"
#include "plugincore/Plugin.h"

PluginFactoryImpl::PluginFactoryImpl(std::uint32_t formatId)
    : m_definition(formatId) {}

PluginFactoryImpl::~PluginFactoryImpl() = default;

std::unique_ptr<PluginFactory> PluginFactoryImpl::make(std::uint32_t formatId) {
    return std::make_unique<PluginFactoryImpl>(formatId);
}

std::unique_ptr<DSP::TransformBase> PluginFactoryImpl::createTransform(Plugin& plugin) {
    return std::make_unique<DSP::Transform>(&plugin, &plugin, plugin.sampleRate(),
                                            plugin.channelConfiguration());
}
