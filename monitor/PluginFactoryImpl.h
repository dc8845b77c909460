#pragma once

#include "monitor/PluginDefinitionImpl.h"
#include "plugincore/PluginFactory.h"

#include <cstdint>
#include <memory>

// The monitor's factory: one per wrapper format id, holding that format's
// definition. The DSP transform and the editor window it makes come with the
// monitor's DSP set and main window.
//
// Threads: made and kept by the factory cache; const after construction.
class PluginFactoryImpl : public PluginFactory {
public:
    explicit PluginFactoryImpl(std::uint32_t formatId);
    ~PluginFactoryImpl() override;

    const PluginDefinition& definition() const override { return m_definition; }

    // The maker the library hands to the factory cache.
    static std::unique_ptr<PluginFactory> make(std::uint32_t formatId);

private:
    QxMonitor::PluginDefinitionImpl m_definition;
};
