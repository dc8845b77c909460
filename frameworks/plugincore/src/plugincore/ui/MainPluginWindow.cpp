#include "plugincore/ui/MainPluginWindow.h"

#include "plugincore/ui/MainPluginWindowNativeState.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/RootWindowOpacity.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/ReplyDictionary.h"
#include "Canvas/UI/TestAutomation.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimer.h"
#include "console/ConsoleCommandManager.h"
#include "console/PerfAndPanelCommands.h"
#include "dsp/set/DSPSetBase.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/SystemInfo.h"
#include "kvbase/util/Time.h"
#include "params/StringParam.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "plugincore/DSPFrame.h"
#include "plugincore/ParamSetImpl.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginFormat.h"
#include "plugincore/WrapperMessages.h"

#include <boost/any.hpp>

#include <cmath>

#include <algorithm>
#include <cstdint>

namespace UI {

namespace {

// The host's native window messages the editor answers: paint, erase and
// set-cursor.
constexpr std::int32_t kPaintMessage = 15;
constexpr std::int32_t kEraseMessage = 20;
constexpr std::int32_t kSetCursorMessage = 32;

// The console prompt's place and width in the frame.
constexpr Point kConsolePromptPoint{100, 10};
constexpr int kConsolePromptWidth = 150;

Rect editorRect(const PluginDefinition& definition) {
    return Rect(0, definition.editorWidth() - 1, 0, definition.editorHeight() - 1);
}

// The window system places windows in 16-bit coordinates, as the system the
// host's numbers come from does; an edge computed from the host's x or y
// anywhere in the int range is kept inside them rather than run past the
// int range.
constexpr std::int64_t kFirstWindowCoordinate = -32768;
constexpr std::int64_t kLastWindowCoordinate = 32767;

// Where a span of `size` pixels asked to start at `start` starts: moved in
// so that the whole span lies within the window coordinates.
int placedStart(std::int32_t start, std::int32_t size) {
    const std::int64_t latest =
        std::max(kLastWindowCoordinate - std::max<std::int64_t>(size, 1) + 1, kFirstWindowCoordinate);
    return static_cast<int>(std::clamp<std::int64_t>(start, kFirstWindowCoordinate, latest));
}

// A point of the host's, in the window coordinates: the frame works out
// positions from differences of points.
Point windowPoint(std::int32_t x, std::int32_t y) {
    const auto clamp = [](std::int32_t value) {
        return static_cast<int>(
            std::clamp<std::int64_t>(value, kFirstWindowCoordinate, kLastWindowCoordinate));
    };
    return Point{clamp(x), clamp(y)};
}

// The last pixel of a span of `size` pixels from `start`, cut at the last
// window coordinate.
int spanEnd(int start, std::int32_t size) {
    return static_cast<int>(std::min<std::int64_t>(std::int64_t(start) + size - 1,
                                                   std::max<std::int64_t>(start, kLastWindowCoordinate)));
}

} // namespace

MainPluginWindow::MainPluginWindow(const std::shared_ptr<Canvas>& canvas, void* parentWindow, std::int32_t x,
                                   std::int32_t y, Plugin& plugin, std::shared_ptr<Frame> nativeState)
    : Object(String("Main Window"))
    , m_canvas(canvas)
    , m_plugin(&plugin)
    , m_definition(&plugin.definition())
    , m_parentWindow(parentWindow)
    , m_x(x)
    , m_y(y)
    , m_nativeState(MainPluginWindowNativeState::fromFrameObject(nativeState)) {
    auto frame = std::make_unique<DSPFrame>(*canvas, Point{}, String("MainPluginWindow Frame"),
                                            editorRect(*m_definition), plugin);
    frame->setDefaultColors(kDefaultColors);
    frame->setCommandEntry([this] { openConsolePrompt(); });
    if (m_nativeState && m_nativeState->hostWindow()) {
        // A re-setup: the new frame goes into the native window that stays.
        m_reused = true;
        m_nativeState->hostWindow()->setFrame(std::move(frame));
    } else {
        // The instance's own store, which outlives every editor.
        std::shared_ptr<Util::ConfigFile> settings(&plugin.settings(), [](Util::ConfigFile*) {});
        m_nativeState =
            std::make_shared<MainPluginWindowNativeState>(std::make_unique<Native::NativeHostWindow>(
                *canvas, String("Main Window HostWindow"), std::move(frame), std::move(settings),
                Platform::WindowSystem::forCurrentThread()));
        if (forwardsClicksToRoot(plugin.format(), Util::processFileName()))
            m_nativeState->hostWindow()->setForwardToRoot(true);
    }
    m_hostWindow = m_nativeState->hostWindow();
    m_hostWindow->setTickCallback(&MainPluginWindow::hostTickThunk, this);
    m_hostWindow->setKeyboardHandlers(this, nullptr);

    m_hostWindow->setMinimumClientSize(m_definition->minimumEditorWidth(),
                                       m_definition->minimumEditorHeight());
    m_hostWindow->setMaximumClientSize(m_definition->maximumEditorWidth(),
                                       m_definition->maximumEditorHeight());

    canvas->setMainFrame(m_hostWindow->frame());
    canvas->setKeyForwardFrame(m_hostWindow->frame());
    // A later window of the instance finds its own set there already; what
    // is stored under the key continues every "dsp." key path.
    if (canvas->valueForKey(String(kDspKey)).empty())
        canvas->setValueForKey(String(kDspKey),
                               boost::any(static_cast<Controller::KeyValueCoding*>(&plugin.dspSet())));
    m_pulseTimer = new PulseOverlayTimer(*m_hostWindow->frame(), nullptr,
                                         String("MainPluginWindow Pulse Overlay Timer"));
    m_hostWindow->setMessageHandler(
        [this](std::uintptr_t code, std::intptr_t payload) { return handleDeferred(code, payload); },
        {WrapperMessages::customMessage()});
    TestAutomation::setMainPluginWindow(this);
    m_console = std::make_unique<ConsoleCommand::Manager>(*this);
    ConsoleCommand::installPerfAndPanelCommands(*m_console, *this);
}

MainPluginWindow::~MainPluginWindow() {
    m_hostWindow->setMessageHandler({}, {});
    m_hostWindow->setKeyboardHandlers(nullptr, nullptr);
    m_hostWindow->setTickCallback(nullptr, nullptr);
    if (m_canvas) {
        if (m_canvas->mainFrame() == rootFrame())
            m_canvas->setMainFrame(nullptr);
        if (m_canvas->keyForwardFrame() == rootFrame())
            m_canvas->setKeyForwardFrame(nullptr);
    }
    // The frame goes now; the native window stays while the plug-in core
    // keeps the native state for the next window. Without it (the instance
    // goes), the host window goes below and takes no frame in its place:
    // making one would reach the canvas services of a teardown that may run
    // as the process ends.
    if (m_nativeState.use_count() > 1)
        m_hostWindow->setFrame(nullptr);
    else
        m_hostWindow->dropFrame();
    m_hostWindow = nullptr;
    TestAutomation::setMainPluginWindow(nullptr);
    m_console.reset();
    m_nativeState.reset();
}

bool MainPluginWindow::windowSystemLost() const {
    return m_hostWindow && m_hostWindow->connectionLost();
}

DSPFrame* MainPluginWindow::rootFrame() const {
    return m_hostWindow ? dynamic_cast<DSPFrame*>(m_hostWindow->frame()) : nullptr;
}

bool MainPluginWindow::finishOpening() {
    build();
    contentBuilt.emit();
    onStateChanged();
    // The palette as the product's window left it (with the user's saved
    // one over it), before the first paint.
    if (const checked_value<std::uint32_t> background = m_canvas->getPaletteColor(String("BackgroundColor"));
        background.valid)
        m_hostWindow->frame()->setBackgroundColor(background);
    m_paintingSuppressed = false;
    if (!m_hostWindow->nativeWindow())
        openNativeWindow();
    // A parent of a visual the picture cannot be drawn in, or one that went:
    // a window that would stay blank or missing is no editor.
    if (!m_hostWindow->nativeWindow() && m_hostWindow->hasDisplay())
        return false;
    m_hostWindow->frame()->setPaintingEnabled(true);
    m_hostWindow->startTick(tickInterval());
    return true;
}

void MainPluginWindow::openNativeWindow() {
    const int width = m_definition->editorWidth();
    const int height = m_definition->editorHeight();
    const int left = placedStart(m_x, width);
    const int top = placedStart(m_y, height);
    const Rect rect(left, spanEnd(left, width), top, spanEnd(top, height));
    const String title = String("%1 HostWindow").arg(m_definition->productName());
    const auto parent = reinterpret_cast<Native::WindowHandle>(m_parentWindow);
    if (parent) {
        const Native::WindowStyleFlags child{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        m_hostWindow->create(0, parent, title, rect, false, true, child, false);
    } else {
        // Resizable within the size limits, with minimize and maximize boxes.
        const Native::WindowStyleFlags own{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
        m_hostWindow->create(0, 0, title, rect, false, true, own, true);
    }
}

void MainPluginWindow::setKeyForwardDepth(std::int32_t depth) {
    m_keyForwardDepth = depth;
    m_hostWindow->setKeyForwarding(depth, false);
}

void MainPluginWindow::setTakeKeyboardFocus(bool take) {
    m_takeKeyboardFocus = take;
    if (m_canvas)
        m_canvas->setTakeKeyboardFocus(take);
}

void* MainPluginWindow::hostWindowHandle() const {
    return reinterpret_cast<void*>(m_hostWindow->nativeWindow());
}

PluginEditor::Placement MainPluginWindow::placement() const {
    Placement placement;
    // The native window stays where it is; the next frame goes where this
    // one is inside it.
    placement.x = m_x;
    placement.y = m_y;
    placement.hostWindowState = hostWindowState();
    placement.takeKeyboardFocus = m_takeKeyboardFocus;
    placement.frameObject = MainPluginWindowNativeState::asFrameObject(m_nativeState);
    return placement;
}

Point MainPluginWindow::rootFrameState() const {
    return rootFrame() ? rootFrame()->origin() : Point{};
}

std::int32_t MainPluginWindow::hostWindowState() const {
    return m_hostWindow ? m_keyForwardDepth : 0;
}

bool MainPluginWindow::handleHostMessage(std::int32_t message) {
    if (message == kPaintMessage) {
        // The host names no area: the whole frame is drawn and shown now.
        if (Frame* frame = rootFrame(); frame && !m_paintingSuppressed) {
            frame->invalidate(frame->rect(), false);
            frame->paint(true);
        }
        return true;
    }
    return message == kEraseMessage || message == kSetCursorMessage;
}

void MainPluginWindow::setFramePosition(std::int32_t x, std::int32_t y) {
    if (Frame* frame = rootFrame())
        frame->setOrigin(windowPoint(x, y));
}

void MainPluginWindow::resizeFromHost(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        return;
    const Rect now = m_hostWindow->windowRect();
    m_hostWindow->setWindowRect(Rect(now.left, spanEnd(now.left, width), now.top, spanEnd(now.top, height)));
    hostResized(width, height);
}

bool MainPluginWindow::handleKeyEvent(const KeyEventRecord& event) {
    Frame* frame = rootFrame();
    if (!frame)
        return false;
    // A key from the host bypasses the host window: the tick it may give
    // work (the focus display's timeout) is woken here.
    if (m_canvas)
        m_canvas->wakeTick();
    return frame->handleKeyEvent(event.kind, static_cast<std::uint32_t>(event.key), event.character,
                                 static_cast<std::uint32_t>(event.modifiers), event.repeatFlag != 0);
}

bool MainPluginWindow::handleMouseEvent(const MouseEventRecord& event) {
    Frame* frame = rootFrame();
    if (!frame)
        return false;
    Point point = windowPoint(event.x, event.y);
    if (event.useCursorPosition && frame->nativeWindow()) {
        const checked_value<Point> screen = Native::PlatformSupport::current().cursorScreenPosition();
        if (screen.valid) {
            // The frame takes points of its host window: its own plus its
            // origin there.
            const Point inFrame = frame->screenToFrame(screen.value);
            point = Point{inFrame.x + frame->origin().x, inFrame.y + frame->origin().y};
        }
    }
    return frame->handleMouseEvent(event.kind, point, static_cast<std::uint32_t>(event.value08),
                                   event.value10);
}

void MainPluginWindow::executeConsoleCommand(const String& line) {
    m_console->execute(line);
}

bool MainPluginWindow::getPluginInfo(const String& request, Window*, TestAutomation::ReplyDictionary& reply) {
    if (request != "GetPluginInfo")
        return false;
    reply.setInt(m_definition->buildNumber(), String("BuildNumber"));
    reply.setString(m_definition->productFullName(), String("FullName"));
    reply.setString(m_definition->productCode(), String("ShortName"));
    reply.setInt(m_definition->versionNumber(), String("VersionNumber"));
    reply.setDouble(m_plugin->queryDspSeconds(), String("DSP seconds"));
    reply.setDouble(m_plugin->queryUiSeconds(), String("UI seconds"));
    return true;
}

void MainPluginWindow::modeSwitchDirect(bool flag, bool flagBClear) {
    modeSwitchedDeferred(flag, flagBClear);
}

void MainPluginWindow::modeSwitchNotice(bool flag) {
    modeSwitched(flag);
    const std::uintptr_t ticket = m_payloads.keep(DeferredPayloads::flagByte(flag));
    if (!m_hostWindow->postMessage(WrapperMessages::customMessage(), kModeSwitched,
                                   static_cast<std::intptr_t>(ticket)))
        m_payloads.discard(ticket);
}

bool MainPluginWindow::handleKeyboardMessage(std::int32_t phase, std::int32_t kind, std::uint32_t key,
                                             std::uint8_t character, std::uint8_t modifiers, bool repeat,
                                             bool&) {
    return phase == 0 && preHandleKey(kind, key, character, modifiers, repeat);
}

void MainPluginWindow::openConsolePrompt() {
    String line;
    if (Native::PlatformSupport::current().runTextEntry(frame(), kConsolePromptPoint, line,
                                                        checked_value<int>(kConsolePromptWidth), 0))
        m_console->executeFromPrompt(line);
}

Frame& MainPluginWindow::frame() {
    return *m_hostWindow->frame();
}

Util::ConfigFile& MainPluginWindow::configFile() {
    return m_plugin->settings();
}

void MainPluginWindow::handleUnknownCommand(const String& line) {
    consoleLine.emit(line);
}

void MainPluginWindow::showPaletteEditor() {
    if (m_canvas)
        m_canvas->showPaletteEditor(frame());
}

void MainPluginWindow::setResourceDirectory(const checked_value<String>& folder) {
    if (m_canvas)
        m_canvas->resourceOverridePathParam().setValue(folder.valid ? folder.value : String(""));
}

String MainPluginWindow::versionInfo() {
    constexpr std::int32_t kStandaloneFormat = 0;
    // The plug-in's, the host's and the system's versions, one line each.
    String text = String("%1 %2\n").args({m_definition->productName(), m_plugin->versionText(false)});
    text += Util::moduleDescription();
    if (m_plugin->format() == kStandaloneFormat)
        text += " SA Hook";
    text += String(" %1\n").args({Util::moduleVersion()});
    text += Util::osName(false) + "\n";
    return text.replace(String("\n"), String("\r\n"));
}

DSP::DSPSetBase* MainPluginWindow::dspSet() {
    return &m_plugin->dspSet();
}

DSP::ParamSetImpl* MainPluginWindow::paramSet() {
    return dynamic_cast<DSP::ParamSetImpl*>(&m_plugin->paramSet());
}

void MainPluginWindow::paramsChanged() {
    onStateChanged();
}

void MainPluginWindow::presetCommand(ConsoleCommand::ConsoleCommandPresetMessage message, bool on) {
    presetMessage.emit(message, on);
}

void MainPluginWindow::addBugReportFields(std::map<String, String>& fields) {
    fields[String("build")] = String::number(m_definition->buildNumber());
    fields[String("format")] = formatName(m_plugin->format());
    fields[String("host")] = Util::moduleDescription();
    fields[String("version")] = m_definition->versionText();
}

bool MainPluginWindow::hostTickThunk(void* self) {
    return static_cast<MainPluginWindow*>(self)->onHostTick();
}

bool MainPluginWindow::onHostTick() {
    // The skipped work comes with a later tick.
    if (m_plugin->isReconfiguring())
        return true;
    if (m_parentWindow && !m_parentRedrawn) {
        // The host's window, with ours inside it, is drawn once more now
        // that the editor shows something: some hosts leave the area they
        // gave the editor as it was until then.
        m_parentRedrawn = true;
        if (const auto system = Platform::WindowSystem::forCurrentThread())
            system->redrawWindowTree(reinterpret_cast<Platform::WindowId>(m_parentWindow));
    }
    const std::uint32_t now = Util::tickCount();
    if (now - m_lastTick >= kTickGateMs) {
        m_lastTick = now;
        tick();
    }
    TestAutomation::tick();
    return tickWhileIdle() || TestAutomation::isEnabled();
}

bool MainPluginWindow::forwardsClicksToRoot(std::int32_t format, const String& hostFileName) {
    constexpr std::int32_t kRealTimeFormat = 3;
    constexpr std::int32_t kAudioSuiteFormat = 4;
    if (format != kRealTimeFormat && format != kAudioSuiteFormat)
        return false;
    const String name = hostFileName.toLower();
    return name.indexOf("pro").valid && name.indexOf("tools").valid;
}

std::uint8_t MainPluginWindow::setWindowOpacity(float percent) {
    // Half away from zero; what falls outside a byte (negative percents
    // included) is opaque.
    const double scaled = std::round(double(percent) / 100.0 * 255.0);
    const std::uint8_t alpha = scaled >= 0.0 && scaled <= 255.0 ? static_cast<std::uint8_t>(scaled) : 255;
    if (alpha == m_lastOpacity)
        return 255;
    if (Frame* frame = rootFrame(); frame && frame->nativeWindow())
        Native::setRootWindowOpacity(frame->nativeWindow(), alpha);
    m_lastOpacity = alpha;
    return alpha;
}

void MainPluginWindow::showHelp(std::int32_t topic) {
    if (!m_htmlHelp.valid)
        return;
    const HtmlHelpContext& context = m_htmlHelp.value;
    if (!m_plugin->openHelp(checked_value<std::int32_t>(context.topicBase + topic),
                            static_cast<std::uint32_t>(context.topics.size()), context.topics.data()))
        helpUnavailable(String(""));
}

std::intptr_t MainPluginWindow::handleDeferred(std::uintptr_t code, std::intptr_t payload) {
    if (code == kHistoryChanged) {
        m_plugin->historyNotificationHandled();
        onStateChanged();
    } else if (code == kModeSwitched) {
        const DeferredPayloads::Payload flag = m_payloads.take(static_cast<std::uintptr_t>(payload));
        if (flag)
            modeSwitchedDeferred(*static_cast<const std::uint8_t*>(flag.get()) != 0, false);
    } else {
        handleDeferredMessage(code, payload);
    }
    return 0;
}

} // namespace UI
