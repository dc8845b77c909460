#pragma once

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/StringCacheSettings.h"
#include "Canvas/UI/WidgetCreatorSet.h"

#include "params/KeyValueCoding.h"
#include "params/UI/Point.h"

#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/UiThreadCheck.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <boost/any.hpp>

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Command {
class CommandInvocation;
class CommandManager;
} // namespace Command
namespace Controller {
class StringParam;
}
namespace Util {
class ConfigFile;
class PropertySerialization;
class StyleSheet;
} // namespace Util

namespace UI {

class CanvasUICodeToken;
class ColorPicker;
class DesignAidLink;
class Font;
struct FontSpec;
class Frame;
class FreeTypeFontFaceCache;
class Palette;
class StringMeasurementCache;
class TextImageCache;
class Window;
class WindowFactory;

namespace Native {
class HostWindow;
}

// The root of one plug-in instance's user interface, made when the editor
// first opens and kept until the instance goes. It holds what the instance's
// frames, windows and widgets share: the list of frames (each frame adds and
// removes itself), the command manager, the palette, the fonts and fallback
// fonts, the style sheet and the property type converters, the
// string-measurement cache, the widget creators, the resource-override
// setting, the tool windows (tooltip, palette editor, design aid) and a small
// key-value store through which key paths starting with "dsp" reach the DSP
// set. Its tick (onTick, driven by a host window's timer) runs the frames'
// timers, the tooltips and the dynamic help.
//
// The frame under the pointer and the pointer's place in it follow the
// frames' mouse events and their leave notifications: an idle tick asks the
// window system nothing, and the dynamic help runs only while the pointer is
// inside one of the canvas's frames.
//
// Every frame must be gone before the canvas: the canvas itself deletes only
// its tool windows.
//
// Threads: the user-interface thread only, the one that made the canvas;
// the canvas takes no lock. Its frames and their windows belong to the same
// thread, and the entry points of all three check it (requireUiThread; not
// in builds with NDEBUG). The destructors may run on another thread: a host
// deletes the instance there once the canvas's own thread has ended.
class Canvas : noncopyable, public Controller::KeyValueCoding, public Trackable {
public:
    // The tooltip delay, and the time after a tooltip closed within which
    // the next one opens at once.
    static constexpr std::uint32_t toolTipDelayMs = 750;
    static constexpr std::uint32_t toolTipReshowWindowMs = 1000;

    // number1, number2 and text are kept for the embedding application;
    // layoutFolder is the archive folder of layout files ("UI/Layout").
    Canvas(const String& name, std::int32_t number1, std::int32_t number2, const String& text,
           const String& layoutFolder, const StringCacheSettings& stringCache);
    virtual ~Canvas();

    const String& name() const { return m_name; }

    // Throws std::logic_error naming the operation when called on a thread
    // other than the one that made the canvas; for the canvas, its frames
    // and their windows. Nothing in builds with NDEBUG.
    void requireUiThread(const char* operation) const { m_uiThread.requireUiThread(operation); }
    std::int32_t number1() const { return m_number1; }
    std::int32_t number2() const { return m_number2; }
    const String& text() const { return m_text; }
    String layoutFolder() const { return m_layoutFolder; }

    // Key-value coding: the canvas's own store. setValueForKey keeps the
    // first value stored under a key.
    boost::any valueForKey(const String& key) override;
    std::set<String> allKeys() override;
    void setValueForKey(const String& key, const boost::any& value);

    Util::PropertySerialization& propertySerialization() const { return *m_propertySerialization; }
    Command::CommandManager& commandManager() const { return *m_commandManager; }
    const std::shared_ptr<Util::StyleSheet>& styleSheet() const { return m_styleSheet; }
    WidgetCreatorSet& widgetCreators() { return m_widgetCreators; }
    // Filled by the functions added to WindowFactoryRegistration when the
    // canvas is made.
    WindowFactory& windowFactory() const { return *m_windowFactory; }
    const std::shared_ptr<StringMeasurementCache>& stringMeasurementCache() const {
        return m_stringMeasurementCache;
    }
    const std::shared_ptr<Util::ConfigFile>& configFile() const { return m_configFile; }
    bool useStringCache() const { return m_useStringCache; }
    std::shared_ptr<CanvasUICodeToken> uiCodeToken() const { return m_uiCodeToken; }
    // Host windows made afterwards get the new token.
    void setUICodeToken(std::shared_ptr<CanvasUICodeToken> token) { m_uiCodeToken = std::move(token); }
    Controller::StringParam& resourceOverridePathParam() const { return *m_resourceOverridePath; }

    // Frames, in creation order.
    const std::vector<Frame*>& frames() const { return m_frames; }
    void registerFrame(Frame* frame);
    // Also clears the main and key-forward frame when they are this one.
    void unregisterFrame(Frame* frame);
    Frame* mainFrame() const { return m_mainFrame; }
    void setMainFrame(Frame* frame) { m_mainFrame = frame; }
    // The frame that gets the keys another frame did not handle.
    Frame* keyForwardFrame() const { return m_keyForwardFrame; }
    void setKeyForwardFrame(Frame* frame) { m_keyForwardFrame = frame; }
    // Whether frames give their native window the keyboard focus.
    bool takeKeyboardFocus() const { return m_takeKeyboardFocus; }
    void setTakeKeyboardFocus(bool take) { m_takeKeyboardFocus = take; }
    bool designModeAllowed() const { return m_designModeAllowed; }
    void setDesignModeAllowed(bool allowed) {
        m_designModeAllowed = allowed;
        wakeTick();
    }
    bool designToggle() const { return m_designToggle; }
    // The frames' ticks follow the toggle.
    void setDesignToggle(bool on) {
        m_designToggle = on;
        wakeTick();
    }

    // The stack of windows drawing now; pop does nothing unless the window
    // is on top.
    void pushDrawingWindow(Window* window);
    void popDrawingWindow(Window* window);
    const std::vector<Window*>& drawingWindows() const { return m_drawingWindows; }

    bool textFilterSet() const { return static_cast<bool>(m_textFilter); }
    String filterText(const String& text) const;

    // Fonts. An invalid index counts as 0; an index without a font falls back
    // to font 0 unless exactOnly. Null when there are no fonts.
    Font* font(checked_value<unsigned int> index = {}, bool exactOnly = false) const;
    void setFont(unsigned int index, std::shared_ptr<Font> font);
    bool hasFonts() const { return !m_fonts.empty(); }
    void addFont(unsigned int index, const FontSpec& spec);
    // Gives a canvas without fonts the default ones ("Arial" 11 as fonts 0
    // to 2), as its first frame does; a canvas with fonts keeps its own.
    void addDefaultFonts();
    // Builds the fallback font of the index (0 to 2) on first request, then
    // looks it up like font().
    Font* fallbackFont(checked_value<unsigned int> index = {});
    void setFallbackFont(unsigned int index, std::shared_ptr<Font> font);
    // The font faces the canvas's fonts share; made on first use.
    FreeTypeFontFaceCache& fontFaceCache();

    // Texts drawn while a frame registered for it paints are rendered once
    // into images kept in the text-image cache (made on first use); a frame
    // that goes takes its images along.
    TextImageCache& textImageCache();
    void setTextImageCaching(Frame* frame, bool cached);
    // Each frame's paint pass brackets itself with these; pop does nothing
    // unless the frame is on top.
    void pushPaintingFrame(Frame* frame);
    void popPaintingFrame(Frame* frame);
    // The frame whose images the text being drawn goes to: the innermost
    // painting frame when it is registered for caching; null otherwise.
    Frame* textImageCacheFrame() const;

    // Palette (an empty one until the product installs its own); without
    // one the getters answer nothing and the rest does nothing. An empty
    // optional removes a bool or int entry; colours and alphas stay once
    // set.
    checked_value<bool> getPaletteBool(const String& name) const;
    checked_value<std::uint8_t> getPaletteAlpha(const String& name) const;
    checked_value<std::uint32_t> getPaletteColor(const String& name) const;
    checked_value<int> getPaletteInt(const String& name) const;
    void paletteBoolNames(std::vector<String>& names) const;
    void paletteAlphaNames(std::vector<String>& names) const;
    void paletteColorNames(std::vector<String>& names) const;
    void paletteIntNames(std::vector<String>& names) const;
    void setPaletteBool(const String& name, checked_value<bool> value);
    void setPaletteAlpha(const String& name, std::uint8_t alpha);
    void setPaletteColor(const String& name, std::uint32_t color);
    void setPaletteInt(const String& name, checked_value<int> value);
    // Takes the palette; the previous one is deleted.
    void setPalette(std::unique_ptr<Palette> palette);
    Palette* palette() const { return m_palette.get(); }

    // Tool windows.

    // The tooltip host's frame, the host made on the first call; null when
    // the platform makes no host windows.
    Frame* toolTipFrame();
    // Installs the window that shows tooltip texts in its "Text" property
    // (null uninstalls); nothing before the tooltip host exists. The window
    // covers the tooltip frame and sizes itself to its text.
    void setToolTipWindow(Window* window);
    Window* toolTipWindow() const { return m_toolTipWindow; }
    Window* toolTipShownFor() const { return m_toolTipShownFor; }
    void hideToolTip();
    void showPaletteEditor(Frame& caller);
    std::shared_ptr<DesignAidLink> designAid();
    // The design aid as it is now, without making one.
    const std::shared_ptr<DesignAidLink>& existingDesignAid() const { return m_designAid; }
    // The native window dialogs should use as parent, or null.
    Native::WindowHandle dialogParentWindow() const;

    // A "Choose Color" dialog: a picker offering the swatches, in a frame of
    // a new host window of this canvas. Both are handed to the caller, who
    // keeps them; Accept, Cancel and the close button only hide the window.
    // Every call builds a new one. The standard widgets install the builder
    // at library start; without it (or without host windows) nothing is
    // made and the result holds nulls.
    struct ColorPickerDialog {
        std::unique_ptr<Native::HostWindow> host;
        ColorPicker* picker = nullptr;
    };
    using ColorPickerDialogBuilder =
        std::function<ColorPickerDialog(Canvas& canvas, const std::vector<std::uint32_t>& swatches)>;
    // The process's builder: installed at library start (installToolkit) or
    // a test's set-up, and only read by the canvases of every thread after.
    static void setColorPickerDialogBuilder(ColorPickerDialogBuilder builder);
    ColorPickerDialog openColorPickerDialog(const std::vector<std::uint32_t>& swatches);

    // Event hooks and the tick.

    // Every frame reports every mouse event (frame point) before dispatching
    // it; this drives the tooltip timing and the pointer tracking.
    void onMouseEvent(Frame& frame, std::int32_t kind, Point point);
    // Every frame reports the pointer leaving its host window.
    void onPointerLeftFrame(Frame& frame);
    // The frame the pointer was last seen moving in, until it left; null
    // when it is outside every frame.
    Frame* pointerFrame() const { return m_pointerFrame; }
    // Every window reports its removal from a frame.
    void forgetWindow(Window* window);
    void onTick();
    // Whether the next tick has work: a frame's timer, animation or focus
    // display timeout, a pointer rest that may open a tooltip, a shown
    // tooltip's leave check, or test automation. Without any, the host
    // window that runs the tick stops it until wakeTick().
    bool needsTick() const;
    // Starts the stopped tick again: every host window of the canvas's
    // frames hears Native::HostWindow::tickWanted.
    void wakeTick();
    // Re-reads the runtime-design settings of every frame not excluded from
    // design.
    void refreshDesignModes();
    bool invokeCommand(const Command::CommandInvocation& invocation);

private:
    void applyResourceOverridePath(const String& value);
    void loadStyleSheet();
    void updateToolTip(std::uint32_t now);
    void updateDynamicHelp();
    void showToolTip(Window& window);
    Frame* frameUnderCursor() const;
    // The pointer's last frame point; only meaningful with a pointer frame.
    Point pointerPosition() const { return m_pointerPosition; }
    using WindowTest = std::function<bool(const Window& window)>;
    // The deepest visible window at a frame point that passes the test,
    // searched from the top-most window down.
    Window* deepestWindowAt(Frame& frame, Point point, const WindowTest& accepts) const;
    Window* deepestWindowIn(Window& window, Point point, const WindowTest& accepts) const;
    Window* toolTipTargetAt(Frame& frame, Point point) const;
    Window* helpWindowAt(Frame& frame, Point point) const;
    bool isCoveredByDialog(const Window& window, Point point) const;
    void clearToolTipState();

    // First, so that the constructor runs on the thread it records.
    [[no_unique_address]] Util::UiThreadCheck m_uiThread;
    String m_name;
    std::int32_t m_number1;
    std::int32_t m_number2;
    String m_text;
    String m_layoutFolder;
    bool m_designModeAllowed = true;
    std::unique_ptr<Util::PropertySerialization> m_propertySerialization;
    WidgetCreatorSet m_widgetCreators;
    std::unique_ptr<WindowFactory> m_windowFactory;
    std::unique_ptr<Command::CommandManager> m_commandManager;
    std::map<String, boost::any> m_values;
    std::vector<Frame*> m_frames;
    Frame* m_mainFrame = nullptr;
    Frame* m_keyForwardFrame = nullptr;
    std::vector<Window*> m_drawingWindows;
    std::map<unsigned int, std::shared_ptr<Font>> m_fonts;
    std::map<unsigned int, std::shared_ptr<Font>> m_fallbackFonts;
    std::bitset<3> m_fallbackFontBuilt;
    std::unique_ptr<FreeTypeFontFaceCache> m_fontFaceCache;
    std::unique_ptr<TextImageCache> m_textImageCache;
    std::vector<Frame*> m_textImageCacheFrames;
    std::vector<Frame*> m_paintingFrames;
    bool m_takeKeyboardFocus = true;
    bool m_useStringCache;
    // Kept before the parameter that stores into it, so that it outlives it.
    std::shared_ptr<Util::ConfigFile> m_configFile;
    std::unique_ptr<Controller::StringParam> m_resourceOverridePath;
    Window* m_toolTipWindow = nullptr;
    std::unique_ptr<Native::HostWindow> m_toolTipHost;
    Window* m_toolTipShownFor = nullptr;
    // The window whose tooltip was just shown; it does not show again until
    // the mouse has left it.
    Window* m_toolTipDismissed = nullptr;
    std::uint32_t m_hoverStartTick = 0;
    bool m_hoverPending = false;
    std::uint32_t m_toolTipHiddenTick = 0;
    bool m_toolTipRecentlyHidden = false;
    std::uint32_t m_leaveCheckTick = 0;
    bool m_leaveCheckArmed = false;
    checked_value<Point> m_lastMousePosition;
    bool m_toolTipHideRequested = false;
    Window* m_lastHelpWindow = nullptr;
    Frame* m_pointerFrame = nullptr;
    Point m_pointerPosition;
    std::unique_ptr<Palette> m_palette;
    std::shared_ptr<CanvasUICodeToken> m_uiCodeToken;
    std::shared_ptr<StringMeasurementCache> m_stringMeasurementCache;
    std::function<String(const String&)> m_textFilter;
    std::shared_ptr<Native::HostWindow> m_designAidHost;
    std::shared_ptr<DesignAidLink> m_designAid;
    std::unique_ptr<Native::HostWindow> m_paletteEditorHost;
    bool m_designToggle = false;
    std::shared_ptr<Util::StyleSheet> m_styleSheet;
};

} // namespace UI
