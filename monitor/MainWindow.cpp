/*
 * Keeps the monitor editor's picture, host note and status line in step with the monitor element's
 * state parameter. The first display is drawn while the window is built; after that, parameter
 * changes and the display switch both lead to updateStatus. A change signalled on another thread
 * becomes a message on the window's run loop. The signals' values are ignored and the update reads
 * everything afresh, so several changes can share one message.
 */
#include "monitor/MainWindow.h"

#include "monitor/MonitorDSPSet.h"
#include "monitor/MonitorElement.h"
#include "monitor/MonitorStatusDisplay.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/LockBracket.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"
#include "Canvas/UI/Tamsel/lists/ContextMenu.h"
#include "Canvas/UI/Tamsel/panels/ModuleWrapper.h"
#include "Canvas/UI/Tamsel/panels/ToolTip.h"
#include "Canvas/UI/Widgets/display/Bitmap.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "kvbase/util/ConfigFile.h"
#include "params/EnumParam.h"
#include "platform/RunLoop.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginUICodeToken.h"
#include "plugincore/ui/HelpManager.h"

namespace UI {

namespace {

constexpr int kToolTipLineWidth = 600;

// Null when the plug-in's set is of another type or holds no element. The pointer is borrowed: the
// set owns the element and replaces it in Prepare, so look it up again for each use.
DSP::MonitorElement* monitorElementOf(Plugin& plugin) {
    auto* set = dynamic_cast<DSP::MonitorDSPSet*>(&plugin.dspSet());
    return set ? set->monitorElement().get() : nullptr;
}

Controller::EnumParam* monitorStateController(Plugin& plugin) {
    DSP::MonitorElement* element = monitorElementOf(plugin);
    return element ? element->GetEnumController(String(DSP::MonitorElement::kStateParamName)) : nullptr;
}

} // namespace

MainWindow::MainWindow(const std::shared_ptr<Canvas>& canvas, void* parentWindow, std::int32_t x,
                       std::int32_t y, Plugin& plugin, std::shared_ptr<Frame> nativeState)
    : MainPluginWindow(canvas, parentWindow, x, y, plugin, std::move(nativeState))
    , m_displayState(plugin.settings()) {
    setUpWrapper(canvas.get(), frame(), &plugin.settings());
    setTitle(String("Monitor"));
    m_displayState.changed.connectM([this](bool) { statusChanged(); }, *this);
    // Runs updateStatus here for a change made on another thread.
    m_loop = Platform::RunLoop::forCurrentThread();
    m_statusTarget = m_loop->addTarget([this](std::uint32_t, std::uintptr_t, std::intptr_t) {
        // Cleared before the update reads the state: a change arriving during the update then
        // posts another message instead of being lost.
        m_statusPosted = false;
        const LockBracket bracket(this->plugin().uiCodeToken(), LockBracket::Wait::Block);
        updateStatus();
    });
}

MainWindow::~MainWindow() {
    // The target's callback captures this window, so it goes before anything the callback uses.
    m_loop->removeTarget(m_statusTarget);
    dropToolTip();
    m_helpManager.reset();
}

void MainWindow::build() {
    const PluginDefinition& def = definition();
    wrapper()->setGeometry(0, 0, def.editorWidth(), def.editorHeight());

    keepOnlyHelpButton();

    Frame& root = frame();
    delete root.contextMenu();
    root.setContextMenu(new Tamsel::ContextMenu(root, nullptr, String("Menu")));
    makeToolTip();

    m_statusImage = new Bitmap(root, nullptr, String("Status"), String("png/MONITOR connected.png"), Point{});
    root.setLayoutKey(String(kLayoutKey));
    root.loadLayout();

    // One connection lasts as long as the window, because the parameter object survives the
    // replacement of its element.
    if (Controller::EnumParam* state = monitorStateController(plugin()))
        state->valueChanged->connectM([this](const unsigned&) { statusChanged(); }, *this);
    helpButton()->clicked.connectM([this] { showHelp(kHelpTopic); }, *this);
    helpButton()->setStringByName("ToolTip", "Open the Qx documentation.");
    // Signals report later changes only, so the present state is drawn here, after the layout is
    // loaded, since updateStatus finds the texts by name.
    updateStatus();
}

void MainWindow::makeToolTip() {
    Frame* tipFrame = canvas()->toolTipFrame();
    if (!tipFrame)
        return;
    dropToolTip();
    auto* tip = new Tamsel::ToolTip(*tipFrame);
    tip->setMaximumLineWidth(kToolTipLineWidth);
    tip->setLineBreaking(true);
    m_toolTip = tip;
    canvas()->setToolTipWindow(tip);
}

void MainWindow::dropToolTip() {
    if (!m_toolTip)
        return;
    // Clears the canvas's pointer before the delete so that it does not dangle, but leaves a
    // tooltip window that someone else has set since.
    if (canvas()->toolTipWindow() == m_toolTip)
        canvas()->setToolTipWindow(nullptr);
    delete m_toolTip;
    m_toolTip = nullptr;
}

void MainWindow::statusChanged() {
    // A state restored or a parameter set by the host on another thread
    // (under the instance's user-interface lock) emits there: the windows
    // are this thread's, so the update runs here, after it.
    if (m_loop->isLoopThread()) {
        updateStatus();
        return;
    }
    // A post the full queue refused leaves the flag clear, so that the next
    // change tries again.
    if (!m_statusPosted.exchange(true) && !m_loop->post(m_statusTarget, 0))
        m_statusPosted = false;
}

// Without the note or the parameter it returns early and leaves the display as it was.
void MainWindow::updateStatus() {
    Frame& root = frame();
    auto* hostNote = dynamic_cast<Text*>(root.findTopLevelWindow(String("HostAppText")));
    if (!hostNote)
        return;
    Controller::EnumParam* state = monitorStateController(plugin());
    if (!state)
        return;
    const unsigned value = state->getValue();
    if (m_displayState.displayState()) {
        if (auto* line = dynamic_cast<Text*>(root.findTopLevelWindow(String("StatusText"))))
            line->setText(QxMonitor::monitorStatusLine(state->getValueName(value)));
    }

    const QxMonitor::MonitorStatusDisplay display = QxMonitor::monitorStatusDisplay(value);
    if (m_statusImage) {
        // Taken before the picture changes: only the horizontal position follows the state, while
        // top, width and height carry over.
        const Rect before = m_statusImage->rect();
        m_statusImage->setImage(String(display.image));
        m_statusImage->setGeometry(display.imageX, before.top, before.width(), before.height());
    }
    Util::ConfigFile& store = configFile();
    // Recording comes before the note reads the stored name, so a connected instance's note
    // already sees its own host. The element is not null here, since the parameter above came from
    // it.
    if (display.recordsHost)
        QxMonitor::recordConnectedHost(store, monitorElementOf(plugin())->GetClientName());
    hostNote->setText(QxMonitor::monitorHostNote(value, QxMonitor::storedHostName(store)));
}

void MainWindow::showHelp(std::int32_t topic) {
    // Made at the first request and then kept, so a help folder changed later has no effect on
    // this window. A null folder means no override.
    if (!m_helpManager) {
        const String folder = configFile().getString(String(kHelpFolderSetting), String());
        const checked_value<String> override =
            folder.isNull() ? checked_value<String>() : checked_value<String>(folder);
        m_helpManager = std::make_unique<Help::HelpManager>(definition().companionApplicationName(),
                                                            definition().helpTopicPages(), override);
    }
    m_helpManager->launch(topic, frame().nativeWindow());
}

void MainWindow::handleUnknownCommand(const String& line) {
    // The command writes and flushes the setting; its signal updates the
    // status.
    m_displayState.handleLine(line);
}

} // namespace UI
