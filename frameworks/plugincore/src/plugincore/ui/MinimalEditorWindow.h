#pragma once

#include "plugincore/PluginEditor.h"

#include "console/ConsoleCommandDelegate.h"

#include "params/UI/Point.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <functional>
#include <memory>

class Plugin;

namespace ConsoleCommand {
class Manager;
}

namespace UI {

class Canvas;
class DSPFrame;

namespace Native {
class NativeHostWindow;
}

// The editor window a product gets until its own window exists: the
// instance's DSP frame, of the definition's editor size, in a host window
// inside the host's parent window (a top-level window, which remembers its
// place, when the host gives none). It paints its frame, ticks the canvas
// every 33 ms, takes the instance's posted custom messages (code 0: the
// undo history changed) and answers the host's editor selectors. Console
// lines from the host go to a console command manager of its own; the lines
// it does not know go to the product's handler.
//
// Threads: the host's user-interface thread, under the instance's
// user-interface lock (PluginEditor says which calls come when).
class MinimalEditorWindow final : public PluginEditor, public ConsoleCommand::Delegate {
public:
    static constexpr std::uint32_t kTickIntervalMs = 33;
    using ConsoleLineHandler = std::function<void(const String& line)>;

    MinimalEditorWindow(const std::shared_ptr<Canvas>& canvas, void* parentWindow, std::int32_t x,
                        std::int32_t y, Plugin& plugin, ConsoleLineHandler unknownConsoleLines = {});
    ~MinimalEditorWindow() override;

    // ---- PluginEditor ----
    void finishOpening() override;
    void setKeyForwardDepth(std::int32_t depth) override;
    void setTakeKeyboardFocus(bool take) override;
    void* hostWindowHandle() const override;
    void editorOpened() override {}
    Placement placement() const override;
    bool editorQuery() override { return true; }
    bool handleHostMessage(std::int32_t message) override;
    void setFramePosition(std::int32_t x, std::int32_t y) override;
    void resizeFromHost(std::int32_t width, std::int32_t height) override;
    bool handleKeyEvent(const KeyEventRecord& event) override;
    bool handleMouseEvent(const MouseEventRecord& event) override;
    void executeConsoleCommand(const String& line) override;
    bool handleCustomData(std::int32_t, std::int32_t, const std::uint8_t*) override { return false; }
    void stateWillRestore() override {}
    void stateRestored() override {}
    void parameterAutomated(DSP::Element*, const String&) override {}
    void modeSwitchDirect(bool, bool) override {}

    // ---- ConsoleCommand::Delegate ----
    Frame& frame() override;
    Util::ConfigFile& configFile() override;
    void handleUnknownCommand(const String& line) override;
    void showPaletteEditor() override;
    void setResourceDirectory(const checked_value<String>& folder) override;
    String versionInfo() override;
    DSP::DSPSetBase* dspSet() override;
    DSP::ParamSetImpl* paramSet() override;
    void paramsChanged() override {}
    void presetCommand(ConsoleCommand::ConsoleCommandPresetMessage, bool) override {}
    void showScriptConsole() override {}
    void addBugReportFields(std::map<String, String>&) override {}

    // ---- The window's own ----
    DSPFrame* rootFrame() const;
    // The frame's position in the native window.
    Point rootFrameState() const;
    // The key-forwarding depth; 0 without a host window.
    std::int32_t hostWindowState() const;
    Native::NativeHostWindow* hostWindow() const { return m_hostWindow.get(); }
    // The last line the host sent for the developer console (which comes
    // with the console issue).
    const String& lastConsoleLine() const { return m_lastConsoleLine; }

private:
    std::intptr_t onCustomMessage(std::uintptr_t code, std::intptr_t payload);

    std::shared_ptr<Canvas> m_canvas;
    Plugin* m_plugin;
    void* m_parentWindow;
    std::int32_t m_x;
    std::int32_t m_y;
    std::int32_t m_keyForwardDepth = 0;
    bool m_takeKeyboardFocus = true;
    String m_lastConsoleLine;
    ConsoleLineHandler m_unknownConsoleLines;
    std::unique_ptr<Native::NativeHostWindow> m_hostWindow;
    // Made with the window, after its host window, and gone before it.
    std::unique_ptr<ConsoleCommand::Manager> m_console;
};

} // namespace UI
