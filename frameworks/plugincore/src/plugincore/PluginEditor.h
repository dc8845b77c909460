#pragma once

#include "kvbase/util/String.h"
#include "plugincore/HostCallbackRecords.h"

#include <cstdint>
#include <memory>

namespace DSP {
class Element;
}
namespace UI {
class Frame;
}

// The editor of one plug-in instance as the plug-in core sees it: what the
// host's editor selectors (28 to 30) and custom data (40), a re-setup's
// close-and-reopen and the instance's notifications ask of the editor
// window. The product's factory makes it (PluginFactory::createEditorWindow)
// when the host opens the editor; the instance owns it from then on, and
// deleting it closes the window. The plug-in windows implement it; the core
// never names a window class.
//
// Opening runs, once, in this order: finishOpening, setKeyForwardDepth,
// setTakeKeyboardFocus, hostWindowHandle, editorOpened. Every other call
// comes between that and the destructor.
//
// Threads: the host's user-interface thread, under the instance's
// user-interface lock (the host callback's context 1, or the instance's
// user-interface code token). The one exception is parameterAutomated: it
// comes wherever the DSP set's controllers are brought up to date, which is
// the user-interface side except when an element reports a new latency
// while processing stands still; it must only note the change. Nothing else
// here is called from a processing context.
class PluginEditor {
public:
    // What a re-setup keeps of an open editor to open the next one in its
    // place: the root frame's position inside its native window, the host
    // window state, the keyboard-focus setting and the shared frame object,
    // which keeps the native window alive from one editor to the next.
    struct Placement {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t hostWindowState = 0;
        bool takeKeyboardFocus = true;
        std::shared_ptr<UI::Frame> frameObject;
    };

    PluginEditor() = default;
    PluginEditor(const PluginEditor&) = delete;
    PluginEditor& operator=(const PluginEditor&) = delete;
    // Closes the window; the native window lives on while a frame object
    // taken from placement() holds it.
    virtual ~PluginEditor();

    // ---- Opening ----
    // Builds the content and starts painting and ticking. False when the
    // editor's window could not be made: the instance then closes the
    // editor at once, and the opening ends there.
    virtual bool finishOpening() = 0;
    // The host-window state the host passed to selector 28/0: how many
    // parent levels up the keys the editor does not handle go.
    virtual void setKeyForwardDepth(std::int32_t depth) = 0;
    virtual void setTakeKeyboardFocus(bool take) = 0;
    // The native handle of the editor's own host window, which becomes the
    // instance's editor parent window; null when it has none, and then the
    // parent the host gave stays.
    virtual void* hostWindowHandle() const = 0;
    // The last step of every opening.
    virtual void editorOpened() = 0;

    // The editor's windows went with the window system's connection (the
    // display's server ended, or killed it): the editor answers the host as
    // a closed one, and the instance closes it at the next opening, closing
    // or re-setup.
    virtual bool windowSystemLost() const { return false; }

    // ---- Re-setup ----
    // Read before a re-setup closes the editor, handed back when it reopens.
    virtual Placement placement() const = 0;

    // ---- Host selectors ----
    // 28/5.
    virtual bool editorQuery() = 0;
    // 28/7: a native window message number; true when the editor took it.
    virtual bool handleHostMessage(std::int32_t message) = 0;
    // 28/8 and 28/9.
    virtual void setFramePosition(std::int32_t x, std::int32_t y) = 0;
    virtual void resizeFromHost(std::int32_t width, std::int32_t height) = 0;
    // 29 and 30: true when the editor's frame handled the event. A mouse
    // event whose position flag is set is at the cursor's position in the
    // editor's native window, not at the record's.
    virtual bool handleKeyEvent(const KeyEventRecord& event) = 0;
    virtual bool handleMouseEvent(const MouseEventRecord& event) = 0;
    // Selector 40: the text of code 0x695034AD, and any other code that the
    // transform declined in context 1 (true when the editor took it).
    virtual void executeConsoleCommand(const String& line) = 0;
    virtual bool handleCustomData(std::int32_t code, std::int32_t size, const std::uint8_t* data) = 0;

    // ---- Notifications from the instance ----
    // Around a state restore.
    virtual void stateWillRestore() = 0;
    virtual void stateRestored() = 0;
    // A control-side parameter change that is reported to the host.
    virtual void parameterAutomated(DSP::Element* element, const String& parameterName) = 0;
    // Selector 20 in the user-interface context: flag A, and whether flag B
    // was clear.
    virtual void modeSwitchDirect(bool flag, bool flagBClear) = 0;
};
