/*
 * Runs a plug-in's basic editor: a DSP frame inside a host window, wired to the canvas, the
 * plug-in and a console manager. The constructor builds the chain and registers the frame with the
 * canvas, and finishOpening then creates the native window and starts the tick. Host paint, key
 * and mouse calls go to the frame, while posted custom messages arrive through a handler set on
 * the host window. Console lines run through the manager, which calls back into this object as its
 * delegate, so the host window has to outlive the manager.
 */
#include "plugincore/ui/MinimalEditorWindow.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Native/NativeHostWindow.h"
#include "Canvas/UI/PlatformSupport.h"
#include "console/ConsoleCommandManager.h"
#include "kvbase/util/ConfigFile.h"
#include "params/StringParam.h"
#include "platform/WindowSystem.h"
#include "plugincore/DSPFrame.h"
#include "plugincore/ParamSetImpl.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/WrapperMessages.h"

namespace UI {

namespace {

// The custom message's codes.
constexpr std::uintptr_t kHistoryChanged = 0;
constexpr std::uintptr_t kProcessingModeChanged = 3;

// The host's native window messages the editor answers: paint, erase and
// set-cursor.
constexpr std::int32_t kPaintMessage = 15;
constexpr std::int32_t kEraseMessage = 20;
constexpr std::int32_t kSetCursorMessage = 32;

} // namespace

MinimalEditorWindow::MinimalEditorWindow(const std::shared_ptr<Canvas>& canvas, void* parentWindow,
                                         std::int32_t x, std::int32_t y, Plugin& plugin,
                                         ConsoleLineHandler unknownConsoleLines)
    : m_canvas(canvas)
    , m_plugin(&plugin)
    , m_parentWindow(parentWindow)
    , m_x(x)
    , m_y(y)
    , m_unknownConsoleLines(std::move(unknownConsoleLines)) {
    const PluginDefinition& definition = plugin.definition();
    // Rect takes left, right, top, bottom, and its far edges are inclusive, hence the - 1: an
    // editor 600 wide and 400 high gives 0..599 and 0..399.
    const Rect rect(0, definition.editorWidth() - 1, 0, definition.editorHeight() - 1);
    auto frame =
        std::make_unique<DSPFrame>(*canvas, Point{}, String("Main Window HostWindow Frame"), rect, plugin);
    // The instance's own store, which outlives every editor.
    std::shared_ptr<Util::ConfigFile> settings(&plugin.settings(), [](Util::ConfigFile*) {});
    // The host window takes ownership of the frame here; the local pointer is null afterwards, so
    // the lines below reach the frame through m_hostWindow.
    m_hostWindow = std::make_unique<Native::NativeHostWindow>(*canvas, String("Main Window HostWindow"),
                                                              std::move(frame), std::move(settings),
                                                              Platform::WindowSystem::forCurrentThread());
    canvas->setMainFrame(m_hostWindow->frame());
    canvas->setKeyForwardFrame(m_hostWindow->frame());
    // Without a valid palette entry the frame keeps the background it already has.
    if (const checked_value<std::uint32_t> background = canvas->getPaletteColor(String("BackgroundColor"));
        background.valid)
        m_hostWindow->frame()->setBackgroundColor(background);
    // The handler captures a bare this, so it must not be called once this window is gone.
    m_hostWindow->setMessageHandler(
        [this](std::uintptr_t code, std::intptr_t payload) { return onCustomMessage(code, payload); },
        {WrapperMessages::customMessage()});
    // Made last because the manager gets this object as its delegate, and frame() dereferences
    // m_hostWindow.
    m_console = std::make_unique<ConsoleCommand::Manager>(*this);
}

MinimalEditorWindow::~MinimalEditorWindow() {
    // The manager goes first, while the delegate calls it could make still find a host window.
    m_console.reset();
    if (m_canvas) {
        // Cleared only when the canvas still points at this window's frame, so a frame registered
        // since by another window stays. This has to come before the host window is reset, as
        // rootFrame() answers null after that.
        if (m_canvas->mainFrame() == rootFrame())
            m_canvas->setMainFrame(nullptr);
        if (m_canvas->keyForwardFrame() == rootFrame())
            m_canvas->setKeyForwardFrame(nullptr);
    }
    m_hostWindow.reset();
}

DSPFrame* MinimalEditorWindow::rootFrame() const {
    // The downcast holds because the constructor hands the host window a DSPFrame.
    return m_hostWindow ? static_cast<DSPFrame*>(m_hostWindow->frame()) : nullptr;
}

void MinimalEditorWindow::finishOpening() {
    Frame* frame = m_hostWindow->frame();
    frame->setPaintingEnabled(true);
    const PluginDefinition& definition = m_plugin->definition();
    const int width = definition.editorWidth();
    const int height = definition.editorHeight();
    const auto parent = reinterpret_cast<Native::WindowHandle>(m_parentWindow);
    // With a parent the window is created as its child at the given position; otherwise it becomes
    // a top-level window. Both rectangles use inclusive edges: x 100 and width 600 end at 699.
    if (parent) {
        const Native::WindowStyleFlags child{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        m_hostWindow->create(0, parent, definition.productName(),
                             Rect(m_x, m_x + width - 1, m_y, m_y + height - 1), false, true, child, false);
    } else {
        // A window of its own, of fixed size, where it was last.
        const Native::WindowStyleFlags fixed{0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
        m_hostWindow->createWithSavedGeometry(0, 0, definition.productName(),
                                              Rect(m_x, m_x + width - 1, m_y, m_y + height - 1), false, true,
                                              fixed, true, true);
    }
    m_hostWindow->startTick(kTickIntervalMs);
}

void MinimalEditorWindow::setKeyForwardDepth(std::int32_t depth) {
    m_keyForwardDepth = depth;
    m_hostWindow->setKeyForwarding(depth, false);
}

void MinimalEditorWindow::setTakeKeyboardFocus(bool take) {
    m_takeKeyboardFocus = take;
    if (m_canvas)
        m_canvas->setTakeKeyboardFocus(take);
}

void* MinimalEditorWindow::hostWindowHandle() const {
    return m_hostWindow ? reinterpret_cast<void*>(m_hostWindow->nativeWindow()) : nullptr;
}

// The frame's offset is added to the window's position, so a window made at x 10 whose frame was
// moved to 5 reports 15.
PluginEditor::Placement MinimalEditorWindow::placement() const {
    Placement placement;
    const Point origin = rootFrameState();
    placement.x = m_x + origin.x;
    placement.y = m_y + origin.y;
    placement.hostWindowState = hostWindowState();
    placement.takeKeyboardFocus = m_takeKeyboardFocus;
    return placement;
}

Point MinimalEditorWindow::rootFrameState() const {
    return rootFrame() ? rootFrame()->origin() : Point{};
}

std::int32_t MinimalEditorWindow::hostWindowState() const {
    return m_hostWindow ? m_keyForwardDepth : 0;
}

bool MinimalEditorWindow::handleHostMessage(std::int32_t message) {
    // Paint counts as answered even when there is no frame to draw. Erase and set-cursor are only
    // claimed, with nothing done for them; any other message answers false.
    if (message == kPaintMessage) {
        if (Frame* frame = rootFrame())
            frame->paint(false);
        return true;
    }
    return message == kEraseMessage || message == kSetCursorMessage;
}

// Moves the frame within the native window; m_x and m_y stay as they were, and placement() adds
// the two.
void MinimalEditorWindow::setFramePosition(std::int32_t x, std::int32_t y) {
    if (Frame* frame = rootFrame())
        frame->setOrigin(Point{x, y});
}

void MinimalEditorWindow::resizeFromHost(std::int32_t width, std::int32_t height) {
    // An empty or negative size is ignored, as it would put the right or bottom edge before the
    // left or top one.
    if (!m_hostWindow || width <= 0 || height <= 0)
        return;
    // The top-left corner stays put: left 20 with a new width of 300 gives a right edge of 319.
    const Rect now = m_hostWindow->windowRect();
    m_hostWindow->setWindowRect(Rect(now.left, now.left + width - 1, now.top, now.top + height - 1));
}

bool MinimalEditorWindow::handleKeyEvent(const KeyEventRecord& event) {
    Frame* frame = rootFrame();
    return frame && frame->handleKeyEvent(event.kind, static_cast<std::uint32_t>(event.key), event.character,
                                          static_cast<std::uint32_t>(event.modifiers), event.repeatFlag != 0);
}

bool MinimalEditorWindow::handleMouseEvent(const MouseEventRecord& event) {
    Frame* frame = rootFrame();
    if (!frame)
        return false;
    Point point{event.x, event.y};
    // The event's own coordinates are replaced by the cursor's, converted from screen to client: a
    // cursor at (500, 400) over a client origin of (120, 100) gives (380, 300). If either query
    // fails, the event's coordinates stand.
    if (event.useCursorPosition && frame->nativeWindow()) {
        Native::PlatformSupport& platform = Native::PlatformSupport::current();
        const checked_value<Point> screen = platform.cursorScreenPosition();
        const checked_value<Point> client = platform.clientOriginOnScreen(frame->nativeWindow());
        if (screen.valid && client.valid)
            point = Point{screen.value.x - client.value.x, screen.value.y - client.value.y};
    }
    return frame->handleMouseEvent(event.kind, point, static_cast<std::uint32_t>(event.value08),
                                   event.value10);
}

void MinimalEditorWindow::executeConsoleCommand(const String& line) {
    // Stored before it runs, so lastConsoleLine() already gives this line while the command
    // executes.
    m_lastConsoleLine = line;
    m_console->execute(line);
}

Frame& MinimalEditorWindow::frame() {
    return *m_hostWindow->frame();
}

Util::ConfigFile& MinimalEditorWindow::configFile() {
    return m_plugin->settings();
}

void MinimalEditorWindow::handleUnknownCommand(const String& line) {
    // The handler is optional, and calling an empty std::function would throw; without one the
    // line is dropped.
    if (m_unknownConsoleLines)
        m_unknownConsoleLines(line);
}

void MinimalEditorWindow::showPaletteEditor() {
    if (m_canvas)
        m_canvas->showPaletteEditor(frame());
}

void MinimalEditorWindow::setResourceDirectory(const checked_value<String>& folder) {
    if (m_canvas)
        m_canvas->resourceOverridePathParam().setValue(folder.valid ? folder.value : String(""));
}

String MinimalEditorWindow::versionInfo() {
    return m_plugin->versionText(false);
}

DSP::DSPSetBase* MinimalEditorWindow::dspSet() {
    return &m_plugin->dspSet();
}

DSP::ParamSetImpl* MinimalEditorWindow::paramSet() {
    // Null when the plug-in's parameter set is of another type, so callers must check.
    return dynamic_cast<DSP::ParamSetImpl*>(&m_plugin->paramSet());
}

// The payload is read for the mode code alone, where it must be a pointer from a single-object new
// and be delivered just once, since it is deleted here. Every code answers 0.
std::intptr_t MinimalEditorWindow::onCustomMessage(std::uintptr_t code, std::intptr_t payload) {
    if (code == kHistoryChanged) {
        m_plugin->historyNotificationHandled();
    } else if (code == kProcessingModeChanged) {
        // The one-byte block the poster allocated is this handler's to free.
        delete reinterpret_cast<std::uint8_t*>(payload);
    }
    return 0;
}

} // namespace UI
