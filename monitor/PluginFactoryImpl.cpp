/*
 * Builds what a plugin instance needs from the monitor: the DSP transform for its audio and the
 * main window for its editor, whose canvas gets the style family first.
 */
#include "monitor/PluginFactoryImpl.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "monitor/MainWindow.h"
#include "monitor/Transform.h"
#include "plugincore/Plugin.h"

PluginFactoryImpl::PluginFactoryImpl(std::uint32_t formatId)
    : m_definition(formatId) {}

PluginFactoryImpl::~PluginFactoryImpl() = default;

std::unique_ptr<PluginFactory> PluginFactoryImpl::make(std::uint32_t formatId) {
    return std::make_unique<PluginFactoryImpl>(formatId);
}

std::unique_ptr<DSP::TransformBase> PluginFactoryImpl::createTransform(Plugin& plugin) {
    // The instance goes in twice, as owner and as element host; the transform only observes both,
    // so the instance must outlive it.
    return std::make_unique<DSP::Transform>(&plugin, &plugin, plugin.sampleRate(),
                                            plugin.channelConfiguration());
}

std::unique_ptr<PluginEditor> PluginFactoryImpl::createEditorWindow(const std::shared_ptr<UI::Canvas>& canvas,
                                                                    void* parentWindow, std::int32_t x,
                                                                    std::int32_t y, Plugin& plugin,
                                                                    std::shared_ptr<UI::Frame> frameObject) {
    // Without a canvas there is no editor: the caller gets null and must check for it.
    if (!canvas)
        return nullptr;
    // Comes before the window is constructed, so that its constructor already finds the family on
    // the canvas.
    prepareEditorCanvas(canvas.get());
    return std::make_unique<UI::MainWindow>(canvas, parentWindow, x, y, plugin, std::move(frameObject));
}

void PluginFactoryImpl::prepareEditorCanvas(UI::Canvas* canvas) {
    if (canvas)
        UI::Tamsel::installOnCanvas(*canvas);
}
