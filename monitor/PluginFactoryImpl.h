#pragma once

#include "monitor/PluginDefinitionImpl.h"
#include "plugincore/PluginFactory.h"

#include <cstdint>
#include <memory>

// The monitor's factory: one per wrapper format id, holding that format's
// definition, making the monitor's DSP transform for each instance. The
// editor window it makes comes with the monitor's main window.
//
// Threads: made and kept by the factory cache; const after construction.
class PluginFactoryImpl : public PluginFactory {
public:
    explicit PluginFactoryImpl(std::uint32_t formatId);
    ~PluginFactoryImpl() override;

    const PluginDefinition& definition() const override { return m_definition; }

    // The monitor transform, built on the instance as its element host and
    // set up at once for the instance's rate and channel configuration.
    std::unique_ptr<DSP::TransformBase> createTransform(Plugin& plugin) override;

    // The maker the library hands to the factory cache.
    static std::unique_ptr<PluginFactory> make(std::uint32_t formatId);

private:
    QxMonitor::PluginDefinitionImpl m_definition;
};
