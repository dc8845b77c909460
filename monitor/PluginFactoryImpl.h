#pragma once

#include "monitor/PluginDefinitionImpl.h"
#include "plugincore/PluginFactory.h"

#include <cstdint>
#include <memory>

// The monitor's factory: one per wrapper format id, holding that format's
// definition, making the monitor's DSP transform and editor window for each
// instance.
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

    // The style family's focus indicator, scroll bars and combo-box popups,
    // and its window types for the layouts.
    void prepareEditorCanvas(UI::Canvas* canvas) override;

    // The editor: until the monitor's own window exists, the minimal editor
    // window with the instance's DSP frame.
    std::unique_ptr<PluginEditor> createEditorWindow(const std::shared_ptr<UI::Canvas>& canvas,
                                                     void* parentWindow, std::int32_t x, std::int32_t y,
                                                     Plugin& plugin,
                                                     std::shared_ptr<UI::Frame> frameObject) override;

    // The maker the library hands to the factory cache.
    static std::unique_ptr<PluginFactory> make(std::uint32_t formatId);

private:
    QxMonitor::PluginDefinitionImpl m_definition;
};
