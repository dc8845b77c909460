/*
 * Holds together what the frames of one user interface share, and runs their common tick.
 * Construction loads settings, resources, palette and style sheet; after that, frames register
 * themselves and draw on the fonts, palette values and tool windows kept here. Mouse events record
 * the pointer's frame and position and start a hover, and the tick later reads these back to open
 * or close the tooltip and to choose the dynamic help. Frames and windows are held as raw
 * pointers, so unregisterFrame and forgetWindow have to be called before one of them is deleted.
 */
#include "Canvas/UI/Canvas.h"

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/CanvasUICodeToken.h"
#include "Canvas/UI/CommandManager.h"
#include "Canvas/UI/DesignAidLink.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FreeTypeFontFaceCache.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/SetDynamicHelpLayoutCommand.h"
#include "Canvas/UI/TestAutomation.h"
#include "Canvas/UI/TextImageCache.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowFactory.h"
#include "Canvas/UI/WindowFactoryRegistration.h"

#include "kvbase/util/DeletionChecker.h"
#include "params/ParamConfigFileStorage.h"
#include "params/PropertySerialization.h"
#include "params/StringParamConfigFile.h"
#include "params/StyleSheet.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Path.h"
#include "kvbase/util/ResourceArchive.h"
#include "kvbase/util/Time.h"

#include <algorithm>
#include <utility>

namespace UI {

namespace {

const String kSettingsKey = "SOFTWARE/Quorlan";

} // namespace

// The order of the body matters. The resource override is applied and the standard converters are
// registered before loadStyleSheet, which looks in the archive and reads values through those
// converters. Test automation is given the canvas last, once it is complete.
Canvas::Canvas(const String& name, std::int32_t number1, std::int32_t number2, const String& text,
               const String& layoutFolder, const StringCacheSettings& stringCache)
    : m_name(name)
    , m_number1(number1)
    , m_number2(number2)
    , m_text(text)
    , m_layoutFolder(layoutFolder)
    , m_propertySerialization(std::make_unique<Util::PropertySerialization>())
    , m_windowFactory(std::make_unique<WindowFactory>())
    , m_commandManager(std::make_unique<Command::CommandManager>())
    , m_useStringCache(stringCache.use)
    , m_palette(CanvasServices::current().makePalette()) {
    // With this setting on, no measurement cache is made and stringMeasurementCache() stays null,
    // while useStringCache() still reports what the caller asked for.
    const bool forceSystemFontRenderer =
        Util::ConfigFile(kSettingsKey).getBool("ForceSystemFontRenderer", false);
    if (m_useStringCache && !forceSystemFontRenderer)
        m_stringMeasurementCache =
            CanvasServices::current().makeStringMeasurementCache(*this, stringCache.folder);
    m_uiCodeToken = Native::PlatformSupport::current().applicationUICodeToken();

    m_configFile = std::make_shared<Util::ConfigFile>(kSettingsKey);
    // The canvas name is part of the key: a canvas named "Main" reads and writes
    // "ResourceOverridePath.Main".
    m_resourceOverridePath = std::make_unique<Controller::StringParamConfigFile>(
        m_configFile.get(), String("%1.%2").args({String("ResourceOverridePath"), m_name}),
        Controller::WriteOnChange, String(""));
    // The connection serves later changes; the value already stored is applied once by the call
    // below.
    m_resourceOverridePath->valueChanged->connectM(
        [this](const String& value) { applyResourceOverridePath(value); }, *this);
    applyResourceOverridePath(m_resourceOverridePath->getValue());

    m_propertySerialization->registerStandardTypes();
    loadStyleSheet();
    m_widgetCreators = basicWidgetCreatorSet();
    WindowFactoryRegistration::applyTo(*m_windowFactory);
    TestAutomation::setCanvas(this);
}

Canvas::~Canvas() {
    // May run on another thread: a host deletes the instance there once this
    // one has ended.
    [[maybe_unused]] const Util::UiThreadCheck::Teardown teardown{};
    // A canvas made later may have registered itself in the meantime, and its registration must
    // stay.
    if (TestAutomation::registeredCanvas() == this)
        TestAutomation::setCanvas(nullptr);
    // The design aid goes while everything it may reach still exists.
    m_designAid.reset();
    // Each host is taken out of its member before it goes, so that the
    // windows its frame deletes (forgetWindow, setToolTipWindow) find the
    // canvas without it.
    std::unique_ptr<Native::HostWindow> paletteEditorHost = std::move(m_paletteEditorHost);
    paletteEditorHost.reset();
    std::shared_ptr<Native::HostWindow> designAidHost = std::move(m_designAidHost);
    designAidHost.reset();
    std::unique_ptr<Native::HostWindow> toolTipHost = std::move(m_toolTipHost);
    // With the window pointer cleared and the host moved out, a forgetWindow call that comes while
    // the host goes has nothing left to hide or uninstall.
    m_toolTipWindow = nullptr;
    toolTipHost.reset();
}

void Canvas::applyResourceOverridePath(const String& value) {
    // An empty setting keeps every look-up in the embedded archive: the
    // archive reads from disk only when the folder exists.
    const String folder = Util::Path::asDirectory(value);
    // The archive is reached through instance() and not owned by this canvas, so the folder set
    // here also applies to others that use the same archive.
    Util::ResourceArchive::instance().setSettings(folder.isNull() ? String("") : folder, true);
}

// The new sheet is made before the resource is looked up, so styleSheet() is not null after
// construction even when the archive has no such entry.
void Canvas::loadStyleSheet() {
    m_styleSheet = std::make_shared<Util::StyleSheet>();
    const Util::ResourceArchive::Bytes bytes = Util::ResourceArchive::instance().find("UI/StyleSheet.json");
    if (!bytes.data)
        return;
    const String text(std::string(reinterpret_cast<const char*>(bytes.data), bytes.size));
    // A sheet that does not read keeps what was read before the fault.
    (void)m_styleSheet->load(text, *m_propertySerialization);
}

// Key-value coding.

boost::any Canvas::valueForKey(const String& key) {
    requireUiThread("UI::Canvas::valueForKey");
    // The look-up must not insert. With operator[] a mere question would add an empty entry, and
    // setValueForKey would then refuse the real value.
    const auto it = m_values.find(key);
    return it == m_values.end() ? boost::any() : it->second;
}

std::set<String> Canvas::allKeys() {
    requireUiThread("UI::Canvas::allKeys");
    std::set<String> keys;
    for (const auto& [key, value] : m_values)
        keys.insert(key);
    return keys;
}

void Canvas::setValueForKey(const String& key, const boost::any& value) {
    requireUiThread("UI::Canvas::setValueForKey");
    // try_emplace does nothing for a key already present: storing 1 and then 2 under one key still
    // reads back 1, and the caller is not told.
    m_values.try_emplace(key, value);
}

// Frames and drawing.

void Canvas::registerFrame(Frame* frame) {
    requireUiThread("UI::Canvas::registerFrame");
    // A frame has to register once only, as a second entry would have it ticked twice in each
    // onTick.
    m_frames.push_back(frame);
}

// Drops the canvas's raw pointers to the frame, so that none is followed after the frame is
// deleted. A new member that points to a frame has to be cleared here too.
void Canvas::unregisterFrame(Frame* frame) {
    requireUiThread("UI::Canvas::unregisterFrame");
    m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
    if (m_mainFrame == frame)
        m_mainFrame = nullptr;
    if (m_keyForwardFrame == frame)
        m_keyForwardFrame = nullptr;
    if (m_pointerFrame == frame)
        m_pointerFrame = nullptr;
    // This also drops the images kept for the frame, and does no harm for a frame that was not
    // registered for caching.
    setTextImageCaching(frame, false);
    // If a frame goes in the middle of its own paint, its later popPaintingFrame finds another
    // frame on top, or none, and leaves the stack alone.
    m_paintingFrames.erase(std::remove(m_paintingFrames.begin(), m_paintingFrames.end(), frame),
                           m_paintingFrames.end());
}

// Made on the first call. setTextImageCaching tests the member instead of calling this, so that
// dropping a frame does not build a cache just to empty it.
TextImageCache& Canvas::textImageCache() {
    requireUiThread("UI::Canvas::textImageCache");
    if (!m_textImageCache)
        m_textImageCache = std::make_unique<TextImageCache>();
    return *m_textImageCache;
}

void Canvas::setTextImageCaching(Frame* frame, bool cached) {
    requireUiThread("UI::Canvas::setTextImageCaching");
    const auto it = std::find(m_textImageCacheFrames.begin(), m_textImageCacheFrames.end(), frame);
    if (cached) {
        // Registering twice keeps a single entry, so one call with false is enough to end the
        // caching.
        if (it == m_textImageCacheFrames.end())
            m_textImageCacheFrames.push_back(frame);
        return;
    }
    if (it != m_textImageCacheFrames.end())
        m_textImageCacheFrames.erase(it);
    // Its images are of no use to any other frame.
    if (m_textImageCache)
        m_textImageCache->dropFrame(frame);
}

void Canvas::pushPaintingFrame(Frame* frame) {
    requireUiThread("UI::Canvas::pushPaintingFrame");
    m_paintingFrames.push_back(frame);
}

void Canvas::popPaintingFrame(Frame* frame) {
    requireUiThread("UI::Canvas::popPaintingFrame");
    if (!m_paintingFrames.empty() && m_paintingFrames.back() == frame)
        m_paintingFrames.pop_back();
}

// Only the innermost painting frame counts. When an unregistered frame paints inside a registered
// one, the answer is null, and its texts do not end up among the outer frame's images.
Frame* Canvas::textImageCacheFrame() const {
    if (m_paintingFrames.empty())
        return nullptr;
    Frame* innermost = m_paintingFrames.back();
    const bool registered = std::find(m_textImageCacheFrames.begin(), m_textImageCacheFrames.end(),
                                      innermost) != m_textImageCacheFrames.end();
    return registered ? innermost : nullptr;
}

void Canvas::pushDrawingWindow(Window* window) {
    requireUiThread("UI::Canvas::pushDrawingWindow");
    m_drawingWindows.push_back(window);
}

void Canvas::popDrawingWindow(Window* window) {
    requireUiThread("UI::Canvas::popDrawingWindow");
    if (!m_drawingWindows.empty() && m_drawingWindows.back() == window)
        m_drawingWindows.pop_back();
}

String Canvas::filterText(const String& text) const {
    return m_textFilter ? m_textFilter(text) : text;
}

// Fonts.

Font* Canvas::font(checked_value<unsigned int> index, bool exactOnly) const {
    requireUiThread("UI::Canvas::font");
    if (m_fonts.empty())
        return nullptr;
    // An invalid index becomes 0 before the look-up, so exactOnly does not reject it: it still
    // gets font 0 when there is one.
    unsigned int key = index.valueOr(0);
    if (!m_fonts.count(key)) {
        if (exactOnly)
            return nullptr;
        key = 0;
    }
    // Fonts may exist without a font 0. With only font 5 set, a request for font 3 falls back to
    // key 0, finds nothing and returns null.
    const auto it = m_fonts.find(key);
    return it == m_fonts.end() ? nullptr : it->second.get();
}

void Canvas::setFont(unsigned int index, std::shared_ptr<Font> font) {
    requireUiThread("UI::Canvas::setFont");
    // Replacing a font releases the canvas's hold on the previous one, so a raw pointer got
    // earlier from font() for this index may no longer be valid.
    m_fonts[index] = std::move(font);
}

void Canvas::addFont(unsigned int index, const FontSpec& spec) {
    requireUiThread("UI::Canvas::addFont");
    setFont(index, CanvasServices::current().makeFont(*this, spec));
}

void Canvas::addDefaultFonts() {
    requireUiThread("UI::Canvas::addDefaultFonts");
    if (hasFonts())
        return;
    const std::shared_ptr<Font> font = CanvasServices::current().makeFont(*this, "Arial", 11.0f);
    // Nothing is stored when the font could not be made. Null entries would make hasFonts() true,
    // and a later call would not try again.
    if (font) {
        for (unsigned int index : {0u, 1u, 2u})
            setFont(index, font);
    }
}

Font* Canvas::fallbackFont(checked_value<unsigned int> index) {
    requireUiThread("UI::Canvas::fallbackFont");
    static const char* const faces[] = {"Arial Unicode MS", "New Gulim", "Microsoft JhengHei"};
    const unsigned int key = index.valueOr(0);
    // There is one flag for each of the three faces. An index of 3 or more builds nothing and can
    // only find a font that is already there: asking a new canvas for fallback font 7 gives null,
    // because font 0 is not built on the way.
    if (key < m_fallbackFontBuilt.size() && !m_fallbackFontBuilt.test(key)) {
        // Built once, whether or not the system had the face. Marked first:
        // the font being made maps its own glyphs, and a character its face
        // lacks asks for the fallback fonts again.
        m_fallbackFontBuilt.set(key);
        FontSpec spec(faces[key], 11.0f, 1);
        spec.fallbackFace = "Arial";
        if (std::shared_ptr<Font> made = CanvasServices::current().makeFont(*this, spec))
            m_fallbackFonts[key] = std::move(made);
    }
    if (m_fallbackFonts.empty())
        return nullptr;
    // A face that could not be made has its flag set but no entry, so the request ends at fallback
    // font 0 if that one exists.
    auto it = m_fallbackFonts.find(key);
    if (it == m_fallbackFonts.end())
        it = m_fallbackFonts.find(0);
    return it == m_fallbackFonts.end() ? nullptr : it->second.get();
}

void Canvas::setFallbackFont(unsigned int index, std::shared_ptr<Font> font) {
    requireUiThread("UI::Canvas::setFallbackFont");
    m_fallbackFonts[index] = std::move(font);
}

FreeTypeFontFaceCache& Canvas::fontFaceCache() {
    requireUiThread("UI::Canvas::fontFaceCache");
    if (!m_fontFaceCache)
        m_fontFaceCache = std::make_unique<FreeTypeFontFaceCache>();
    return *m_fontFaceCache;
}

// Palette.

checked_value<bool> Canvas::getPaletteBool(const String& name) const {
    requireUiThread("UI::Canvas::getPaletteBool");
    // Without a palette the result is not valid, which a caller can tell apart from a stored
    // false.
    return m_palette ? m_palette->GetBool(name) : checked_value<bool>();
}

checked_value<std::uint8_t> Canvas::getPaletteAlpha(const String& name) const {
    requireUiThread("UI::Canvas::getPaletteAlpha");
    return m_palette ? m_palette->GetAlpha(name) : checked_value<std::uint8_t>();
}

checked_value<std::uint32_t> Canvas::getPaletteColor(const String& name) const {
    requireUiThread("UI::Canvas::getPaletteColor");
    return m_palette ? m_palette->GetColor(name) : checked_value<std::uint32_t>();
}

checked_value<int> Canvas::getPaletteInt(const String& name) const {
    requireUiThread("UI::Canvas::getPaletteInt");
    return m_palette ? m_palette->GetInt(name) : checked_value<int>();
}

void Canvas::paletteBoolNames(std::vector<String>& names) const {
    if (m_palette)
        m_palette->GetBoolNames(names);
}

void Canvas::paletteAlphaNames(std::vector<String>& names) const {
    if (m_palette)
        m_palette->GetAlphaNames(names);
}

void Canvas::paletteColorNames(std::vector<String>& names) const {
    if (m_palette)
        m_palette->GetColorNames(names);
}

void Canvas::paletteIntNames(std::vector<String>& names) const {
    if (m_palette)
        m_palette->GetIntNames(names);
}

void Canvas::setPaletteBool(const String& name, checked_value<bool> value) {
    requireUiThread("UI::Canvas::setPaletteBool");
    if (m_palette)
        m_palette->SetBool(name, value);
}

void Canvas::setPaletteAlpha(const String& name, std::uint8_t alpha) {
    requireUiThread("UI::Canvas::setPaletteAlpha");
    if (m_palette)
        m_palette->SetAlpha(name, alpha);
}

void Canvas::setPaletteColor(const String& name, std::uint32_t color) {
    requireUiThread("UI::Canvas::setPaletteColor");
    if (m_palette)
        m_palette->SetColor(name, color);
}

void Canvas::setPaletteInt(const String& name, checked_value<int> value) {
    requireUiThread("UI::Canvas::setPaletteInt");
    if (m_palette)
        m_palette->SetInt(name, value);
}

void Canvas::setPalette(std::unique_ptr<Palette> palette) {
    requireUiThread("UI::Canvas::setPalette");
    // Null is accepted and leaves the canvas without a palette. A pointer got earlier from
    // palette() ends with the palette it pointed to.
    m_palette = std::move(palette);
}

// Tool windows.

Frame* Canvas::toolTipFrame() {
    requireUiThread("UI::Canvas::toolTipFrame");
    if (m_toolTipHost)
        return m_toolTipHost->frame();
    const String name = "ToolTip HostWindow";
    std::unique_ptr<Native::HostWindow> host =
        Native::PlatformSupport::current().createHostWindow(*this, name, 0, nullptr);
    if (!host)
        return nullptr;
    if (Frame* frame = host->frame()) {
        frame->setPaintingEnabled(true);
        // Keeps refreshDesignModes from reading design settings for the tooltip's frame.
        frame->setDesignExcluded(true);
    }
    host->setAuxFlag(false);
    const Native::WindowStyleFlags popupToolWindow{1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    host->create(0, 0, name, Rect(0, 0, 0, 0), false, false, popupToolWindow, false);
    // Stored only after create(), so a mouse event that arrives during creation still finds no
    // tooltip host and returns early.
    m_toolTipHost = std::move(host);
    return m_toolTipHost->frame();
}

// Each tick value is paired with a flag because 0 is a possible tick count once the counter wraps.
// m_toolTipHideRequested is left alone on purpose: it belongs to a showToolTip call that may be
// waiting for its observers.
void Canvas::clearToolTipState() {
    m_toolTipDismissed = nullptr;
    m_toolTipShownFor = nullptr;
    m_hoverStartTick = 0;
    m_hoverPending = false;
    m_toolTipHiddenTick = 0;
    m_toolTipRecentlyHidden = false;
    m_leaveCheckTick = 0;
    m_leaveCheckArmed = false;
    m_lastMousePosition = {};
}

void Canvas::setToolTipWindow(Window* window) {
    requireUiThread("UI::Canvas::setToolTipWindow");
    if (!m_toolTipHost)
        return;
    m_toolTipWindow = window;
    // The hover and the shown window belonged to the previous tooltip window, so the timing starts
    // afresh.
    clearToolTipState();
    if (Frame* frame = m_toolTipHost->frame())
        frame->setModalOverlay(window);
}

void Canvas::hideToolTip() {
    requireUiThread("UI::Canvas::hideToolTip");
    // Set ahead of the early return. showToolTip clears this flag, emits its signal and then reads
    // the flag, so an observer that calls hideToolTip stops a tip that is not yet visible.
    m_toolTipHideRequested = true;
    if (!m_toolTipWindow || !m_toolTipHost)
        return;
    // Only a tip that was really on screen starts the quick re-show; hiding one that is already
    // hidden must not give the next tip a zero delay.
    if (m_toolTipHost->isVisible()) {
        m_toolTipHost->hide();
        m_toolTipHiddenTick = Util::tickCount();
        m_toolTipRecentlyHidden = true;
    }
    m_toolTipShownFor = nullptr;
    m_hoverStartTick = 0;
    m_hoverPending = false;
    // With no last position, the next mouse event counts as movement even at the same point and
    // can start a new hover.
    m_lastMousePosition = {};
}

void Canvas::showToolTip(Window& window) {
    if (!m_toolTipWindow || !m_toolTipHost)
        return;
    m_toolTipHideRequested = false;
    // Observers may refresh the text, hide the tooltip, or even delete the
    // window.
    const Util::DeletionChecker checker(window);
    window.toolTipSignal.emit(&window);
    const bool hideRequested = m_toolTipHideRequested;
    m_toolTipHideRequested = false;
    // The deletion check comes before window is used again, as the reference may dangle by now. An
    // observer may also have uninstalled the tooltip window, so that is tested a second time.
    if (hideRequested || checker.wasDeleted() || !m_toolTipWindow || !m_toolTipHost)
        return;

    // Both pointers are set before the text is looked at. A window with an empty text is thus not
    // tried again until the pointer has left it.
    m_toolTipShownFor = &window;
    m_toolTipDismissed = &window;
    const String text = window.toolTipText();
    if (text.isEmpty()) {
        m_toolTipWindow->hide();
        return;
    }
    // Text first, then show, then the size: the window fits itself to its text, so a width read
    // earlier would belong to the previous tip.
    m_toolTipWindow->setStringByName("Text", text);
    m_toolTipWindow->show();
    // 20 of the tip's pixels below the pointer, on the pointer's monitor.
    const Point pointer = Cursor::screenPosition();
    const float scale = m_toolTipHost->scaleFactor();
    const Point at = frameToScreen(Point{0, 20}, pointer, scale);
    const int w = m_toolTipWindow->width();
    const int h = m_toolTipWindow->height();
    // A zero origin makes the conversion yield a size instead of a position.
    const Point size = frameToScreen(Point{w, h}, Point{}, scale);
    const Rect onScreen = Native::clampRectToArea(Rect(at.x, at.x + size.x - 1, at.y, at.y + size.y - 1),
                                                  Native::PlatformSupport::current().workAreaAt(pointer));
    // Only the corner comes from the clamped rectangle; the size returns to the tip's own w and h.
    // Edges are inclusive: with left 10 and w 100, right is 10 + 100 - 1 = 109.
    const Rect wanted(onScreen.left, onScreen.left + w - 1, onScreen.top, onScreen.top + h - 1);
    m_toolTipHost->setWindowRect(m_toolTipHost->fittedToWorkArea(wanted));
    m_toolTipHost->show(false);
}

void Canvas::showPaletteEditor(Frame& caller) {
    requireUiThread("UI::Canvas::showPaletteEditor");
    // A host whose native window has gone is built anew, while one that still has its window is
    // kept and simply shown again.
    if (!m_paletteEditorHost || !m_paletteEditorHost->nativeWindow()) {
        m_paletteEditorHost.reset();
        std::unique_ptr<Native::HostWindow> host = Native::PlatformSupport::current().createHostWindow(
            *this, "PaletteEditor Host Window", 0, m_configFile);
        if (!host)
            return;
        Frame* frame = host->frame();
        Window* editor = frame ? CanvasServices::current().makePaletteEditor(*frame, m_configFile) : nullptr;
        // A top-level tool window owned by the caller's top-level window: as
        // a child of the editor it would be clipped to it.
        Native::WindowHandle owner = caller.nativeWindow();
        if (owner)
            owner = Native::PlatformSupport::current().topLevelWindow(owner);
        const Native::WindowStyleFlags captionedToolWindow{0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0};
        // Rect takes left, right, top and bottom with inclusive edges: 509 - 100 + 1 = 410 wide
        // and 499 - 100 + 1 = 400 high. The width equals the minimum client width set below.
        host->createWithSavedGeometry(owner, 0, "Palette Editor", Rect(100, 509, 100, 499), false, false,
                                      captionedToolWindow, false, true);
        if (frame) {
            frame->setModalOverlay(editor);
            frame->setPaintingEnabled(true);
            frame->setDesignExcluded(true);
        }
        host->setMinimumClientSize(410, 250);
        m_paletteEditorHost = std::move(host);
    }
    m_paletteEditorHost->show(true);
}

std::shared_ptr<DesignAidLink> Canvas::designAid() {
    requireUiThread("UI::Canvas::designAid");
    if (!m_designAid) {
        std::shared_ptr<Native::HostWindow> host = Native::PlatformSupport::current().createHostWindow(
            *this, "Design Aid Host Window", 0, m_configFile);
        if (!host || !host->frame())
            return nullptr;
        std::shared_ptr<DesignAidLink> aid = CanvasServices::current().makeDesignAid(*host->frame(), m_configFile);
        if (!aid)
            return nullptr;
        // Both members are set only after every step has succeeded, so a failed attempt leaves
        // nothing behind and the next call tries again.
        m_designAidHost = std::move(host);
        m_designAid = std::move(aid);
    }
    return m_designAid;
}

namespace {

// A static inside a function is built on first use, so a builder can be installed during the
// start-up of another source file without depending on the order in which globals are made.
Canvas::ColorPickerDialogBuilder& colorPickerDialogBuilder() {
    static Canvas::ColorPickerDialogBuilder builder;
    return builder;
}

} // namespace

void Canvas::setColorPickerDialogBuilder(ColorPickerDialogBuilder builder) {
    colorPickerDialogBuilder() = std::move(builder);
}

Canvas::ColorPickerDialog Canvas::openColorPickerDialog(const std::vector<std::uint32_t>& swatches) {
    requireUiThread("UI::Canvas::openColorPickerDialog");
    const ColorPickerDialogBuilder& builder = colorPickerDialogBuilder();
    // Calling an empty std::function throws std::bad_function_call, so a missing builder is
    // answered with nulls instead.
    if (!builder)
        return {};
    return builder(*this, swatches);
}

// Prefers the frame the user is working in and falls back to the main frame's window, which is
// null when there is no main frame or it has no native window.
Native::WindowHandle Canvas::dialogParentWindow() const {
    requireUiThread("UI::Canvas::dialogParentWindow");
    const Native::WindowHandle mainWindow = m_mainFrame ? m_mainFrame->nativeWindow() : 0;
    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    const Native::WindowHandle active = platform.activeWindow();
    if (!active)
        return mainWindow;
    for (Frame* frame : m_frames) {
        const Native::WindowHandle native = frame->nativeWindow();
        // A frame matches when its native window is the active one or is the parent of the active
        // one.
        if (!native || (native != active && platform.parentWindow(active) != native))
            continue;
        Native::WindowHandle result = native;
        // An embedded frame's window sits inside a window of the host application, so that outer
        // window becomes the dialog's parent.
        if (frame->hostWindow() && frame->hostWindow()->isEmbedded())
            result = platform.parentWindow(native);
        if (result)
            return result;
        // Reached only by an embedded frame without a parent window; the search ends there and the
        // main frame's window is used.
        break;
    }
    return mainWindow;
}

// Event hooks and the tick.

void Canvas::onMouseEvent(Frame& frame, std::int32_t kind, Point point) {
    requireUiThread("UI::Canvas::onMouseEvent");
    // Recorded ahead of the early return below, because the dynamic help needs the pointer's place
    // even when there is no tooltip host.
    m_pointerFrame = &frame;
    m_pointerPosition = point;
    // The tooltip timing and the dynamic help follow the pointer at the
    // next tick.
    wakeTick();
    // Events in the tip's own frame carry points of that frame, which cannot be compared with the
    // rectangles of windows in other frames.
    if (!m_toolTipHost || m_toolTipHost->frame() == &frame)
        return;
    if (m_toolTipDismissed && !m_toolTipDismissed->frameRect().contains(point))
        m_toolTipDismissed = nullptr;
    // The tip stays only for an event of kind 6 inside the window it was shown for; any other
    // kind, or a point outside, closes it.
    if (m_toolTipShownFor && !(kind == 6 && m_toolTipShownFor->frameRect().contains(point)))
        hideToolTip();
    // Has to follow the hideToolTip call above, which sets these same two fields and would bring
    // the zero delay back.
    if (kind != 6) {
        // A click or the wheel ends the quick re-show.
        m_toolTipHiddenTick = 0;
        m_toolTipRecentlyHidden = false;
    }
    // An event of kind 6 at an unchanged point does not restart the hover. Otherwise repeated
    // events from a resting pointer would keep putting the tip off.
    if (!m_toolTipShownFor &&
        (kind != 6 || !m_lastMousePosition.valid || !(point == m_lastMousePosition.value))) {
        m_hoverStartTick = Util::tickCount();
        m_hoverPending = true;
    }
    m_lastMousePosition = point;
}

void Canvas::onPointerLeftFrame(Frame& frame) {
    requireUiThread("UI::Canvas::onPointerLeftFrame");
    // A leave that arrives after the pointer already moved into another of
    // our frames says nothing about where it is now.
    if (m_pointerFrame == &frame)
        m_pointerFrame = nullptr;
}

void Canvas::forgetWindow(Window* window) {
    requireUiThread("UI::Canvas::forgetWindow");
    if (m_toolTipDismissed == window)
        m_toolTipDismissed = nullptr;
    if (m_toolTipShownFor == window) {
        hideToolTip();
        // hideToolTip returns early without a tooltip window or host and then leaves this pointer
        // set, so it is cleared here in every case.
        m_toolTipShownFor = nullptr;
    }
    if (m_lastHelpWindow == window)
        m_lastHelpWindow = nullptr;
    if (m_toolTipWindow == window) {
        hideToolTip();
        setToolTipWindow(nullptr);
        // setToolTipWindow does nothing once the host has been taken out, so the pointer is
        // cleared directly as well.
        m_toolTipWindow = nullptr;
    }
}

void Canvas::onTick() {
    requireUiThread("UI::Canvas::onTick");
    // Re-read at each step: frames made during the tick are ticked too.
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        m_frames[i]->tick();
    // Runs after the frames' own ticks, so the tooltip and the help see the windows as those ticks
    // left them.
    updateToolTip(Util::tickCount());
    updateDynamicHelp();
    TestAutomation::tick();
}

bool Canvas::needsTick() const {
    for (const Frame* frame : m_frames) {
        if (frame->needsTick())
            return true;
    }
    // A pending hover counts only with a tooltip window and host. Without them updateToolTip
    // returns early and never clears the flag, which would keep the tick running for nothing.
    if (m_hoverPending && m_toolTipWindow && m_toolTipHost)
        return true;
    return m_toolTipShownFor != nullptr || TestAutomation::isEnabled();
}

void Canvas::wakeTick() {
    // Re-read at each step: a host window may add a frame as it wakes.
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        if (Native::HostWindow* host = m_frames[i]->hostWindow())
            host->tickWanted();
    }
}

void Canvas::updateToolTip(std::uint32_t now) {
    if (!m_toolTipWindow || !m_toolTipHost)
        return;
    // Tick differences are unsigned: the count wraps.
    const std::uint32_t delay =
        m_toolTipRecentlyHidden && now - m_toolTipHiddenTick <= toolTipReshowWindowMs ? 0 : toolTipDelayMs;
    // With a tip hidden at tick 5000, a pending hover opens at once up to tick 6000; from 6001 on
    // it must be 750 ms old. The subtraction also holds across the wrap: from 0xFFFFFFF0 to 0x10
    // it gives 32.
    if (m_hoverPending && now - m_hoverStartTick >= delay) {
        // The hover is used up whether or not a window with a tip is found, so a resting pointer
        // is tested once and not at every tick.
        m_hoverStartTick = 0;
        m_hoverPending = false;
        if (Frame* frame = frameUnderCursor()) {
            if (Window* target = toolTipTargetAt(*frame, pointerPosition()))
                showToolTip(*target);
        }
    }
    // Mouse events close the tip while the pointer moves in the canvas's frames. This check asks
    // for the screen position, at most once in 1000 ms after the first time, to notice a pointer
    // that left without such an event.
    if (m_toolTipShownFor && (!m_leaveCheckArmed || now - m_leaveCheckTick >= 1000)) {
        m_leaveCheckTick = now;
        m_leaveCheckArmed = true;
        const Point pointer = m_toolTipShownFor->frame().screenToFrame(Cursor::screenPosition());
        if (!m_toolTipShownFor->frameRect().contains(pointer)) {
            hideToolTip();
            // Started after hideToolTip, which clears the hover. If the tip was visible the delay
            // is now zero, so a tip under the new position can open at the next tick.
            m_hoverStartTick = now;
            m_hoverPending = true;
            m_toolTipDismissed = nullptr;
        }
    }
}

Frame* Canvas::frameUnderCursor() const {
    // Kept from the frames' own mouse and leave events: asking the window
    // system at every tick cost two round trips to the X server 30 times a
    // second while the editor sat idle. A frame whose native window went
    // has no pointer in it.
    return m_pointerFrame && m_pointerFrame->nativeWindow() ? m_pointerFrame : nullptr;
}

// Climbs from the window to its top-level ancestor and looks at each level for a dialog lying over
// that branch, since a dialog may cover an ancestor's sibling area and not be a sibling of the
// window itself.
bool Canvas::isCoveredByDialog(const Window& window, Point point) const {
    for (const Window* w = &window; w; w = w->parent()) {
        const std::vector<Window*>& siblings =
            w->parent() ? w->parent()->childList() : w->frame().topLevelWindows();
        const auto self = std::find(siblings.begin(), siblings.end(), w);
        // A window that is not in its own parent's list is reported as covered, so no tip opens
        // for it.
        if (self == siblings.end())
            return true;
        // Later entries lie above earlier ones. In a list of panel, knob and dialog, the search
        // for the knob looks at the dialog alone.
        for (auto it = self + 1; it != siblings.end(); ++it) {
            const Window* above = *it;
            if (above && above->isDialog() && above->isVisibleUpTo(nullptr) &&
                above->frameRect().contains(point))
                return true;
        }
    }
    return false;
}

Window* Canvas::deepestWindowAt(Frame& frame, Point point, const WindowTest& accepts) const {
    // Nothing is looked up in a frame under design.
    if (frame.design().isActive())
        return nullptr;
    // Top-most first; the focus indicator lies over everything else.
    const std::vector<Window*>& topLevel = frame.topLevelWindows();
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
        Window* window = *it;
        if (!window || window == frame.focusIndicator())
            continue;
        if (window->isVisible() && window->frameRect().contains(point)) {
            // A window that contains the point but yields no match does not end the search; the
            // next one below it is tried. This is why toolTipTargetAt tests for covering dialogs
            // itself.
            if (Window* found = deepestWindowIn(*window, point, accepts))
                return found;
        }
    }
    return nullptr;
}

// Children are asked before the window itself, so the deepest match wins. A knob without a tip
// inside a panel that has one gives the panel. An invisible child rules out its whole branch.
Window* Canvas::deepestWindowIn(Window& window, Point point, const WindowTest& accepts) const {
    const std::vector<Window*>& children = window.childList();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Window* child = *it;
        if (child->isVisible() && child->frameRect().contains(point)) {
            if (Window* found = deepestWindowIn(*child, point, accepts))
                return found;
        }
    }
    return accepts(window) ? &window : nullptr;
}

Window* Canvas::toolTipTargetAt(Frame& frame, Point point) const {
    return deepestWindowAt(frame, point, [&](const Window& window) {
        // The dismissed window is passed over without ending the search, so a parent with a tip of
        // its own can answer in its place.
        return window.hasToolTip() && &window != m_toolTipDismissed && !isCoveredByDialog(window, point);
    });
}

Window* Canvas::helpWindowAt(Frame& frame, Point point) const {
    return deepestWindowAt(frame, point, [](const Window& window) {
        const checked_value<String>& key = window.helpLayoutKey();
        return key.valid && !key.value.isEmpty();
    });
}

void Canvas::updateDynamicHelp() {
    Frame* frame = frameUnderCursor();
    if (!frame)
        return;
    Window* window = helpWindowAt(*frame, pointerPosition());
    // Over a place without a help window the last layout stays, and the command is not repeated
    // while the pointer remains in the same window.
    if (!window || window == m_lastHelpWindow)
        return;
    // Remembered before the command runs. If the command removes the window, forgetWindow clears
    // this pointer; an assignment made afterwards would leave it dangling.
    m_lastHelpWindow = window;
    if (!m_commandManager->hasCommand(Command::SetDynamicHelpLayoutCommand::name))
        return;
    const checked_value<String> key = window->getString("HelpLayoutKey");
    if (!key.valid || key.value.isEmpty())
        return;
    m_commandManager->invoke(Command::SetDynamicHelpLayoutCommand(window, key.value));
}

void Canvas::refreshDesignModes() {
    requireUiThread("UI::Canvas::refreshDesignModes");
    for (Frame* frame : m_frames) {
        if (!frame->isDesignExcluded())
            frame->design().readSettings();
    }
    // The tick may have stopped while nothing was going on, so it is started again under the
    // settings just read.
    wakeTick();
}

bool Canvas::invokeCommand(const Command::CommandInvocation& invocation) {
    requireUiThread("UI::Canvas::invokeCommand");
    return m_commandManager->invoke(invocation);
}

} // namespace UI
