#pragma once

#include "plugincore/PluginEditor.h"
#include "plugincore/ui/DeferredPayloads.h"

#include "Canvas/UI/Native/windows/KeyboardMessageHandler.h"
#include "console/ConsoleCommandDelegate.h"

#include "params/Object.h"
#include "params/UI/Point.h"

#include "kvbase/util/ShellOpen.h"
#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class Plugin;
class PluginDefinition;

namespace ConsoleCommand {
class Manager;
}
namespace TestAutomation {
class ReplyDictionary;
}

namespace UI {

class Canvas;
class DSPFrame;
class MainPluginWindowNativeState;
class PulseOverlayTimer;
class Window;

namespace Native {
class NativeHostWindow;
}

// The framework's editor window of one plug-in instance: the instance's DSP
// frame, of the definition's editor size and size limits, in a host window
// inside the host's parent window (a top-level window when the host gives
// none). It paints its frame once its content is built, ticks every
// tickInterval ms, takes the instance's posted custom messages and answers
// the host's editor selectors. Console lines from the host and the prompt go
// to a console command manager it owns, for which it is the delegate.
//
// A product derives its editor from it and builds the content in build();
// the other virtual operations are hooks that do nothing here.
//
// The frame starts with the window's own default colours (kDefaultColors:
// every new window of it is red until given a colour, its texts too), and
// the canvas holds the instance's DSP set under "dsp" (unless something is
// stored there already), so that layouts and the design tools reach the
// elements' parameters by key paths such as "dsp.<element>.<parameter>".
//
// The host window lives in a native state shared with the plug-in core
// (placement().frameObject): a re-setup deletes this window and makes the
// next one in the same native window.
//
// Threads: the host's user-interface thread, under the instance's
// user-interface lock (PluginEditor says which calls come when).
class MainPluginWindow : public PluginEditor,
                         public Object,
                         public KeyboardMessageHandler,
                         public ConsoleCommand::Delegate {
public:
    // The help file's topic numbers start at topicBase; the table gives
    // their anchors (it must outlive the window).
    struct HtmlHelpContext {
        std::int32_t topicBase = 0;
        std::span<const Util::HelpTopic> topics;
    };

    // The custom message's codes.
    static constexpr std::uintptr_t kHistoryChanged = 0;
    static constexpr std::uintptr_t kModeSwitched = 3;
    // The frame's eight default colours (0xAARRGGBB): entry 2 is the colour
    // every new window of the frame starts with, entry 6 a text's.
    static constexpr std::array<std::uint32_t, 8> kDefaultColors{0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u,
                                                                 0xFF00FFFFu, 0xFFFF0000u, 0xFFFF0000u,
                                                                 0xFFFF0000u, 0xFFFFFFFFu};
    // tick() comes at most this often, whatever tickInterval() says.
    static constexpr std::uint32_t kTickGateMs = 33;
    // The canvas key the instance's DSP set is stored under.
    static constexpr const char* kDspKey = "dsp";

    // Whether a new native window passes Ctrl+Alt clicks on to the host's
    // top-level window: for the formats 3 and 4, in a host whose file name
    // holds both "pro" and "tools" in any letter case.
    static bool forwardsClicksToRoot(std::int32_t format, const String& hostFileName);

    // nativeState: the state a re-setup kept (from placement().frameObject),
    // or null for a new native window.
    MainPluginWindow(const std::shared_ptr<Canvas>& canvas, void* parentWindow, std::int32_t x,
                     std::int32_t y, Plugin& plugin, std::shared_ptr<Frame> nativeState);
    ~MainPluginWindow() override;

    // ---- PluginEditor ----
    // build, contentBuilt, onStateChanged; then painting and the tick start.
    // False when the display could not make the native window.
    bool finishOpening() override;
    void setKeyForwardDepth(std::int32_t depth) override;
    void setTakeKeyboardFocus(bool take) override;
    void* hostWindowHandle() const override;
    void editorOpened() override {}
    bool windowSystemLost() const override;
    Placement placement() const override;
    bool editorQuery() override { return true; }
    bool handleHostMessage(std::int32_t message) override;
    void setFramePosition(std::int32_t x, std::int32_t y) override;
    void resizeFromHost(std::int32_t width, std::int32_t height) override;
    bool handleKeyEvent(const KeyEventRecord& event) override;
    bool handleMouseEvent(const MouseEventRecord& event) override;
    void executeConsoleCommand(const String& line) override;
    // A test-automation request about the plug-in, or about a widget when
    // one is given: "GetPluginInfo" writes the build and version numbers,
    // the names and the wrapper's DSP and UI seconds; any other request
    // answers false and writes nothing.
    virtual bool getPluginInfo(const String& request, Window* widget, TestAutomation::ReplyDictionary& reply);
    bool handleCustomData(std::int32_t, std::int32_t, const std::uint8_t*) override { return false; }
    void stateWillRestore() override {}
    void stateRestored() override {}
    void parameterAutomated(DSP::Element*, const String&) override {}
    // Calls modeSwitchedDeferred at once.
    void modeSwitchDirect(bool flag, bool flagBClear) override;

    // ---- KeyboardMessageHandler: preHandleKey before the frame ----
    bool handleKeyboardMessage(std::int32_t phase, std::int32_t kind, std::uint32_t key,
                               std::uint8_t character, std::uint8_t modifiers, bool repeat,
                               bool& forward) override;

    // ---- ConsoleCommand::Delegate ----
    Frame& frame() override;
    Util::ConfigFile& configFile() override;
    // Fires consoleLine.
    void handleUnknownCommand(const String& line) override;
    void showPaletteEditor() override;
    void setResourceDirectory(const checked_value<String>& folder) override;
    String versionInfo() override;
    DSP::DSPSetBase* dspSet() override;
    DSP::ParamSetImpl* paramSet() override;
    // Calls onStateChanged.
    void paramsChanged() override;
    // Fires presetMessage.
    void presetCommand(ConsoleCommand::ConsoleCommandPresetMessage message, bool on) override;
    void showScriptConsole() override {}
    // "build", "format", "host" and "version", added or replaced.
    void addBugReportFields(std::map<String, String>& fields) override;

    // The top-level window that holds the editor (when another window owns
    // it, a host's floating editor) becomes percent / 100 opaque, never
    // fainter than 51 / 255; 100 and more, and any negative value, make it
    // opaque again. Answers 255 when that opacity is set already (nothing
    // is done), else the new alpha, which is recorded also when no window
    // could take it.
    virtual std::uint8_t setWindowOpacity(float percent);
    std::uint8_t lastOpacity() const { return m_lastOpacity; }

    // ---- The window's own ----
    // Calls modeSwitched at once, then posts the flag to modeSwitchedDeferred
    // through the run loop.
    void modeSwitchNotice(bool flag);
    // The prompt of the console: a text entry at (100, 10) of the frame,
    // 150 wide; a confirmed line goes to the console.
    void openConsolePrompt();

    DSPFrame* rootFrame() const;
    // The frame's position in the native window.
    Point rootFrameState() const;
    // The key-forwarding depth; 0 without a host window.
    std::int32_t hostWindowState() const;
    Native::NativeHostWindow* hostWindow() const { return m_hostWindow; }
    Plugin& plugin() const { return *m_plugin; }
    const PluginDefinition& definition() const { return *m_definition; }
    const std::shared_ptr<Canvas>& canvas() const { return m_canvas; }
    PulseOverlayTimer* pulseOverlayTimer() const { return m_pulseTimer; }
    // Payloads of deferred messages not delivered yet.
    std::size_t pendingDeferredPayloads() const { return m_payloads.pending(); }

    Signal<> contentBuilt;
    Signal<ConsoleCommand::ConsoleCommandPresetMessage, bool> presetMessage;
    Signal<const String&> consoleLine;

protected:
    // ---- Hooks ----
    virtual void build() {}
    virtual void onStateChanged() {}
    // At most every tickInterval ms while the host window ticks: it stops
    // ticking while nothing on the canvas is due, unless tickWhileIdle says
    // so.
    virtual void tick() {}
    // A window whose tick() follows something that announces no change
    // answers true: its host window then ticks every tickInterval ms for as
    // long as the editor is open.
    virtual bool tickWhileIdle() const { return false; }
    virtual void modeSwitchedDeferred(bool, bool) {}
    virtual void modeSwitched(bool) {}
    virtual void hostResized(std::int32_t, std::int32_t) {}
    // Deferred messages of every code but 0 and 3.
    virtual bool handleDeferredMessage(std::uintptr_t, std::intptr_t) { return false; }
    // Before the frame sees a key; true when handled.
    virtual bool preHandleKey(std::int32_t, std::uint32_t, std::uint8_t, std::uint8_t, bool) { return false; }
    virtual std::uint32_t tickInterval() const { return 33; }
    // The topic, offset by the HTML Help context's base, in the instance's
    // help file (Plugin::openHelp); helpUnavailable("") when it cannot be
    // shown. Without a context (no product here sets one) nothing happens.
    virtual void showHelp(std::int32_t topic);
    virtual void helpUnavailable(const String&) {}

    void setHtmlHelpContext(const checked_value<HtmlHelpContext>& context) { m_htmlHelp = context; }

    // The host window's tick: a parent window from the host is drawn again
    // once, on the first tick; then tick() when kTickGateMs passed since the
    // last one, and test automation's turn. Answers whether the window wants
    // the next tick for work of its own (tickWhileIdle, automation, a tick
    // skipped during a reconfiguration).
    bool onHostTick();
    // One custom message from the run loop.
    std::intptr_t handleDeferred(std::uintptr_t code, std::intptr_t payload);

private:
    static bool hostTickThunk(void* self);
    void openNativeWindow();

    std::shared_ptr<Canvas> m_canvas;
    Plugin* m_plugin;
    const PluginDefinition* m_definition;
    void* m_parentWindow;
    std::int32_t m_x;
    std::int32_t m_y;
    std::int32_t m_keyForwardDepth = 0;
    bool m_takeKeyboardFocus = true;
    bool m_paintingSuppressed = true;
    bool m_reused = false;
    bool m_parentRedrawn = false;
    std::uint8_t m_lastOpacity = 255;
    // Util::tickCount() of the last tick(): 32-bit and wrapping, compared by
    // unsigned difference only.
    std::uint32_t m_lastTick = 0;
    checked_value<HtmlHelpContext> m_htmlHelp;
    std::shared_ptr<MainPluginWindowNativeState> m_nativeState;
    Native::NativeHostWindow* m_hostWindow = nullptr;
    PulseOverlayTimer* m_pulseTimer = nullptr; // the frame's
    DeferredPayloads m_payloads;
    // Made with the window, after its host window, and gone before it.
    std::unique_ptr<ConsoleCommand::Manager> m_console;
};

} // namespace UI
