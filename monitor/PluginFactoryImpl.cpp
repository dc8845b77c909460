#include "monitor/PluginFactoryImpl.h"

PluginFactoryImpl::PluginFactoryImpl(std::uint32_t formatId)
    : m_definition(formatId) {}

PluginFactoryImpl::~PluginFactoryImpl() = default;

std::unique_ptr<PluginFactory> PluginFactoryImpl::make(std::uint32_t formatId) {
    return std::make_unique<PluginFactoryImpl>(formatId);
}
