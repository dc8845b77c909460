#include "monitor/PluginFactoryImpl.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "monitor/MonitorDisplayStateCommand.h"
#include "monitor/Transform.h"
#include "plugincore/Plugin.h"
#include "plugincore/ui/MinimalEditorWindow.h"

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

std::unique_ptr<PluginEditor> PluginFactoryImpl::createEditorWindow(const std::shared_ptr<UI::Canvas>& canvas,
                                                                    void* parentWindow, std::int32_t x,
                                                                    std::int32_t y, Plugin& plugin,
                                                                    std::shared_ptr<UI::Frame>) {
    if (!canvas)
        return nullptr;
    prepareEditorCanvas(canvas.get());
    // The console lines the window does not know: the monitor's display-state
    // switch, which writes its setting for the monitor window to read.
    auto displayState = std::make_shared<QxMonitor::MonitorDisplayStateCommand>(plugin.settings());
    return std::make_unique<UI::MinimalEditorWindow>(
        canvas, parentWindow, x, y, plugin,
        [displayState](const String& line) { displayState->handleLine(line); });
}

void PluginFactoryImpl::prepareEditorCanvas(UI::Canvas* canvas) {
    if (canvas)
        UI::Tamsel::installOnCanvas(*canvas);
}
