/*
 * Builds, serves and takes apart one plug-in instance. The constructor assembles pools, context,
 * settings stores and DSP transform, each step relying on earlier ones, and starts the user
 * interface work last. Processing calls are forwarded to the transform, window calls to the
 * editor, which exists only between openEditor and closeEditor. Opening, closing and posted editor
 * work run between the UI code token's enter and leave; from that token readyToDelete and
 * modalLoopHoldsEditor learn whether a modal loop runs inside such code. The run-loop target and
 * the timer belong to one thread and are remade by moveUserInterfaceWork.
 */
#include "plugincore/Plugin.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Native/windows/ModalLoop.h"
#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "Canvas/UI/TestAutomation.h"
#include "analytics/AnalyticsManager.h"
#include "console/profiler/BufferProfiler.h"
#include "dsp/commands/DSPCommand.h"
#include "dsp/element/ChannelConfig.h"
#include "dsp/element/Element.h"
#include "dsp/set/ConfigParams.h"
#include "dsp/set/DSPSetBase.h"
#include "kvbase/context/ContextBase.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/FFTPool.h"
#include "kvbase/util/PerfLog.h"
#include "kvbase/util/ResourceArchive.h"
#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/ScratchPool.h"
#include "kvbase/util/SystemInfo.h"
#include "kvbase/util/TaskQueue.h"
#include "kvbase/util/UiThreadCheck.h"
#include "platform/RunLoop.h"
#include "plugincore/FileChangeChecker.h"
#include "plugincore/HostCallbackDispatcher.h"
#include "plugincore/ParamSetBase.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginEditor.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/PluginUICodeToken.h"
#include "plugincore/ThreadController.h"
#include "plugincore/TransformBase.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// Reserved before a traced stretch begins, so that the buffer does not reallocate until it
// outgrows this size.
constexpr std::size_t kTraceReserveBytes = 100000;
constexpr std::int32_t kTraceLimit = 200;
// readTrace reports and copies whole entries only: 20 bytes in the buffer count as 2 entries, and
// 16 bytes are copied.
constexpr std::size_t kTraceEntryBytes = 8;

// The second return address above the function that calls this one: the
// code that called the factory when the constructor asks.
__attribute__((noinline)) std::uintptr_t callerOfCaller() {
    void* addresses[3] = {nullptr, nullptr, nullptr};
    const unsigned int captured = Util::captureStackTrace(3, addresses);
    return captured >= 3 ? reinterpret_cast<std::uintptr_t>(addresses[1]) : 0;
}

} // namespace

std::unique_ptr<PluginCore> Plugin::create(WrapperCallbackFunction callback, void* userData,
                                           const String& instanceText, const PluginKey& key, float sampleRate,
                                           std::int32_t channelConfiguration, std::int32_t unusedFlag,
                                           bool traceFlag) {
    return PluginFactory::factoryFor(key).createPlugin(callback, userData, instanceText, key, sampleRate,
                                                       channelConfiguration, unusedFlag, traceFlag);
}

Plugin::Plugin(WrapperCallbackFunction callback, void* userData, const String& instanceText,
               const PluginKey& key, float sampleRate, std::int32_t channelConfiguration, std::int32_t,
               bool traceFlag)
    : PluginCore(callback, userData, instanceText, key)
    , DSP::ElementHost(kPoolAllocatorBytes) {
    // Stays set for the length of the construction only; the last lines of the constructor clear
    // it again.
    m_traceFlag = traceFlag;
    m_constructing.store(true);
    // Must be false before startUserInterfaceWork runs, which suspends the new timer on the
    // strength of it.
    m_active = false;
    m_sampleRate = sampleRate;
    m_channelConfiguration = channelConfiguration;
    // The comparison is made unsigned and before the conversion, so a configuration with too many
    // channels is cut to kMaxChannels and cannot turn negative.
    m_channelCount = static_cast<std::int32_t>(std::min<std::uint32_t>(
        DSP::channelCount(static_cast<std::uint32_t>(channelConfiguration)), kMaxChannels));
    m_delayCompensation = true;
    m_memoryPool = std::make_unique<Util::ScratchPool>(String("PluginMemoryPool"), 0);
    m_fftPool = std::make_unique<Util::FFTPool>(String("PluginFFTPool"));
    m_taskQueue = std::make_unique<Util::TaskQueue>(true);
    m_transportCopy = std::make_unique<TransportInfo>();
    m_lastHostTransport = std::make_unique<TransportInfo>();
    m_sessionIdentity = Util::Uuid::create();

    // Made before the try block, because the handler below detaches it without a null check and
    // createContext already needs it.
    m_uiCodeToken = std::make_shared<PluginUICodeToken>(threadController().userInterfaceLock(), this);

    // Members built so far go in reverse order when a step throws; the token
    // must not keep pointing at the half-built instance.
    try {
        PluginFactory& factory = PluginFactory::factoryFor(key);
        m_context = factory.createContext(m_uiCodeToken);
        // The any holds exactly a Plugin pointer, so it must be read back as that type:
        // boost::any_cast does not convert to a base class. The instance is still half built at
        // this point, without settings or transform.
        m_context->setExtension(boost::any(this));
        m_context->onAttach(this);

        Util::ResourceArchive::instance().load(reinterpret_cast<const void*>(&Plugin::create),
                                               String("KvResEmbed"));

        // Has to come before the first read of m_settings below, and before loadElementSettings,
        // which does nothing without a store.
        createSettingsStores();

        // The performance log reads its level once per process; reading it here
        // keeps that first read (settings store, allocations) off the audio
        // thread, whose settle call times itself with it.
        Util::PerfLog::instance();

        m_profiler =
            std::make_unique<DSP::BufferProfiler>(String("Plugin"), checked_value<unsigned int>(),
                                                  checked_value<float>(sampleRate), checked_value<String>());

        if (m_traceFlag) {
            m_traceBuffer.reserve(kTraceReserveBytes);
            m_creatorAddress = callerOfCaller();
        }

        m_delayCompensation = m_settings->getBool(String("DelayCompensationEnable"), true);
        // The default of -1 stands for "not frozen". Zero is a real setting: a stored 0 freezes
        // the delay at 0, a stored 64 at 64, and a missing or negative value leaves
        // m_frozenSystemDelay as it was.
        const int frozen = m_settings->getInt(String("FrozenSystemDelay"), -1);
        if (frozen >= 0)
            m_frozenSystemDelay = checked_value<int>(frozen);

        // Kept in a local until the null check has passed, so that m_transform never receives a
        // null pointer here.
        std::unique_ptr<DSP::TransformBase> transform = factory.createTransform(*this);
        if (!transform)
            throw std::logic_error("the product made no DSP transform");
        // Stored before initialise runs, so that dspSet and paramSet already work if the transform
        // comes back to this instance meanwhile.
        m_transform = std::move(transform);
        m_transform->initialise();

        createAnalytics();

        Context::ContextBase* context = m_context.get();
        m_transform->beforeSetupSignal().connect([context] { context->beforeSetup(); }, trackableInternals());
        m_transform->afterSetupSignal().connect([context] { context->afterSetup(); }, trackableInternals());

        updateLatency(1, false);
        updateLatency(0, false);

        rebuildElementParameterList();

        // Comes after the transform is in place, since the target and the timer call back into
        // this instance.
        startUserInterfaceWork();

        loadElementSettings();
    } catch (...) {
        // The destructor does not run when a constructor throws, so what it would undo first is
        // undone here. The target is tested because a step before startUserInterfaceWork may have
        // thrown.
        m_uiCodeToken->detach();
        if (m_userInterfaceTarget)
            userInterfaceLoop()->removeTarget(m_userInterfaceTarget);
        throw;
    }

    m_traceFlag = false;
    m_constructing.store(false);
}

// An override is taken as the whole key. Without one, maker "M" and product "P" give
// "SOFTWARE/M/P". With an empty shared name m_sharedSettings stays null.
void Plugin::createSettingsStores() {
    const PluginDefinition& def = definition();
    const String keyOverride = def.settingsKeyOverride();
    if (!keyOverride.isEmpty())
        m_settings = std::make_unique<Util::ConfigFile>(keyOverride);
    else
        m_settings = std::make_unique<Util::ConfigFile>(
            String("SOFTWARE/%1/%2").arg(def.makerName()).arg(def.productCode()));
    const String shared = def.sharedSettingsName();
    if (!shared.isEmpty())
        m_sharedSettings =
            std::make_unique<Util::ConfigFile>(String("SOFTWARE/%1/%2").arg(def.makerName()).arg(shared));
}

// Ties the target and the timer to the calling thread's run loop, so it must be called on the
// thread that is to do the user interface work.
void Plugin::startUserInterfaceWork() {
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    // The handler captures the bare instance pointer, so the target must be removed before the
    // instance goes; the destructor and the constructor's handler both do so.
    m_userInterfaceTarget =
        loop->addTarget([this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            runPostedEditorWork(message, wParam, lParam);
        });
    // A period of zero or less means no timer at all, which is why m_timer is tested before use
    // elsewhere.
    const std::int32_t period = definition().timerPeriod();
    if (period > 0) {
        m_timer = std::make_unique<UI::SimpleTimer>([this] { timerTick(); },
                                                    static_cast<std::uint32_t>(period), true, m_uiCodeToken);
        // Its ticks do nothing before activate, so until then they cost
        // the host's thread no wake-up either: a host may hold many
        // instances it never plays.
        if (!m_active)
            m_timer->suspend();
    }
}

// Call it on the new thread: everything bound to the old one is dropped first, then
// startUserInterfaceWork binds to the caller.
void Plugin::moveUserInterfaceWork() {
    // The ended thread's windows and timers: nothing runs them any more. The
    // canvas belongs to that thread too; the next opening makes one here.
    [[maybe_unused]] const Util::UiThreadCheck::Teardown teardown{};
    // The editor goes before the canvas it was created with, and its element settings are saved on
    // the way.
    closeEditor(true);
    m_fileChangeChecker.reset();
    m_canvas.reset();
    m_timer.reset();
    // Removed before startUserInterfaceWork overwrites m_userInterfaceTarget, or the handle to the
    // old target would be lost.
    userInterfaceLoop()->removeTarget(m_userInterfaceTarget);
    startUserInterfaceWork();
}

// The work runs later, from the run loop, and the arguments travel as plain integers. A pointer
// passed in lParam must therefore still be valid when runPostedEditorWork turns it back into one.
void Plugin::postEditorWork(EditorWork work, std::uintptr_t wParam, std::intptr_t lParam) {
    userInterfaceLoop()->post(m_userInterfaceTarget, static_cast<std::uint32_t>(work), wParam, lParam);
}

void Plugin::runPostedEditorWork(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The editor may have closed between the post and this call; the work is then dropped.
    if (!m_editor)
        return;
    m_uiCodeToken->enter();
    // Leaves through a scope guard, so that enter is matched even when the work throws.
    Util::ScopeExit leave([this] { m_uiCodeToken->leave(); });
    switch (static_cast<EditorWork>(message)) {
    case EditorWork::StateRestored:
        m_editor->stateWillRestore();
        m_editor->stateRestored();
        break;
    case EditorWork::CustomMessage:
        postCustomMessage(static_cast<std::int32_t>(wParam), reinterpret_cast<void*>(lParam));
        break;
    }
}

// Takes the instance apart in a deliberate order: first whatever could still call in, then the
// settings are saved while transform and store exist, then editor, context, transform and pools
// go.
Plugin::~Plugin() {
    m_busy.store(true);
    // Others may share the token and outlive this instance; detaching cuts their way back to it.
    if (m_uiCodeToken)
        m_uiCodeToken->detach();
    // Target and timer both call into this object, so they stop before any member they use is
    // released.
    userInterfaceLoop()->removeTarget(m_userInterfaceTarget);
    m_timer.reset();

    // A settings store that cannot be written must not keep the instance
    // alive: the wrapper has already let go of it.
    try {
        // Needs m_transform and m_settings, so it must stay ahead of both resets. An exception
        // that left the destructor would end the process.
        saveElementSettings();
    } catch (...) {
    }

    m_fileChangeChecker.reset();
    m_editorOpen.store(false, std::memory_order_release);
    // Released while the canvas, the context and the transform still exist, since it was created
    // with the canvas and this instance.
    m_editor.reset();
    m_uiCodeToken.reset();
    m_elementKeepAlive.clear();
    m_pendingRestore.clear();

    m_context.reset();
    m_transportCopy.reset();
    m_transportCopyValid = false;
    m_lastHostTransport.reset();
    m_lastHostTransportValid = false;
    // Goes before the task queue, the profiler and the pools below, all of which the constructor
    // made ahead of it.
    m_transform.reset();

    m_traceBuffer = std::vector<std::uint8_t>();
    m_parameterInterceptor = nullptr;
    m_elementParameters.clear();
    m_analytics.reset();
    m_taskQueue.reset();
    m_profiler.reset();
    m_fftPool.reset();
    m_memoryPool.reset();
    m_inFlightCommands.clear();

    m_sharedSettings.reset();
    m_settings.reset();
    m_canvas.reset();
}

// Ready when none of this instance's user interface code is on the calling thread's stack. With
// such code at modal depth 1 and the loops at depth 3, the deeper loops are told to end and the
// answer is Unwinding; with the loops also at depth 1 there is none to end, so the answer is
// HeldUp.
PluginCore::DeleteReadiness Plugin::readyToDelete() {
    const std::optional<int> depth =
        m_uiCodeToken ? m_uiCodeToken->modalDepthOfCodeOnThisThread() : std::nullopt;
    if (!depth)
        return DeleteReadiness::Ready;
    if (UI::Native::ModalLoop::depth() <= *depth)
        return DeleteReadiness::HeldUp;
    UI::Native::ModalLoop::endLoopsDeeperThan(*depth);
    return DeleteReadiness::Unwinding;
}

bool Plugin::userInterfaceCodeOnStack() const {
    return m_uiCodeToken && m_uiCodeToken->isInsideUserInterfaceCode();
}

// Uses m_transform unchecked, so saveElementSettings and loadElementSettings test it before they
// call this.
DSP::DSPSetBase& Plugin::dspSet() {
    return m_transform->dspSet(0);
}

DSP::ParamSetBase& Plugin::paramSet() {
    return m_transform->paramSet(0);
}

// Only contexts 0 and 1 have a slot; the test keeps another value from indexing outside the array
// and answers 0.
std::int32_t Plugin::computedLatency(std::int32_t context) const {
    return context == 0 || context == 1 ? m_computedLatency[context].load() : 0;
}

// Null while no valid copy is held. The pointer refers to the instance's own object, so the caller
// must not free it or keep it beyond the instance.
const TransportInfo* Plugin::transportCopy() const {
    return m_transportCopyValid ? m_transportCopy.get() : nullptr;
}

const TransportInfo* Plugin::lastHostTransport() const {
    return m_lastHostTransportValid ? m_lastHostTransport.get() : nullptr;
}

// Does nothing before the transform or the store exists. Each element is saved under its set key,
// the same key loadElementSettings reads it back with.
void Plugin::saveElementSettings() {
    if (!m_transform || !m_settings)
        return;
    for (const auto& [key, element] : dspSet().GetElements()) {
        if (element)
            DSP::SaveConfigParams(key, *element, *m_settings);
    }
}

void Plugin::loadElementSettings() {
    if (!m_transform || !m_settings)
        return;
    for (const auto& [key, element] : dspSet().GetElements()) {
        if (element)
            DSP::LoadConfigParams(key, *element, *m_settings);
    }
}

// Only calls made from inside user interface code are told to the token. afterWrapperCall tests
// the same condition, so a begin gets its end as long as that code is on the stack at both
// moments.
void Plugin::beforeWrapperCall(std::int32_t, std::int32_t, std::int32_t) {
    if (m_uiCodeToken && m_uiCodeToken->isInsideUserInterfaceCode())
        m_uiCodeToken->wrapperCallBegins();
}

void Plugin::afterWrapperCall() {
    if (m_uiCodeToken && m_uiCodeToken->isInsideUserInterfaceCode())
        m_uiCodeToken->wrapperCallEnds();
}

void Plugin::activate() {
    // Set here so that a later moveUserInterfaceWork leaves its new timer running instead of
    // suspending it.
    m_active = true;
    if (m_timer)
        m_timer->resume();
    m_transform->onActivate();
}

void Plugin::deactivate() {
    m_transform->onDeactivate();
    if (m_analytics)
        m_analytics->flush();
}

// Works in two steps: a call with a null buffer tells the entry count and keeps the trace, and a
// call with a buffer copies the trace out and empties it. The buffer must have room for every
// entry counted.
std::int32_t Plugin::readTrace(TraceRecord& record) {
    *record.countWord = m_traceCountWord;
    *record.limit = kTraceLimit;
    *record.entryCount = static_cast<std::int32_t>(m_traceBuffer.size() / kTraceEntryBytes);
    record.creatorAddress = m_creatorAddress;
    record.editorAddress = m_editorOpenerAddress;
    if (record.buffer) {
        const std::size_t bytes = (m_traceBuffer.size() / kTraceEntryBytes) * kTraceEntryBytes;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (bytes > 0)
            std::memcpy(record.buffer, m_traceBuffer.data(), bytes);
        // Assigning a new vector gives the reserved memory back, which clear would keep.
        m_traceBuffer = std::vector<std::uint8_t>();
    }
    return HostCallbackOk;
}

// ---- Transform forwards ----

std::int32_t Plugin::transformQuery(std::int32_t value) {
    return m_transform->query(value);
}

void Plugin::transformSetValue(float value) {
    m_transform->setValue(value);
}

void Plugin::transformReset() {
    m_transform->reset();
}

bool Plugin::transformExchange(std::int32_t a, std::int32_t b, std::int32_t c, std::uintptr_t word,
                               void* areaA, bool& flag, void* areaB) {
    return m_transform->exchange(a, b, c, word, areaA, flag, areaB);
}

bool Plugin::transformCommand(std::int32_t value, std::uintptr_t word) {
    // The answer is held back because afterStateChange has to follow the command, whether it
    // answered true or false.
    const bool answer = m_transform->command(value, word);
    m_transform->afterStateChange();
    return answer;
}

// Keeps the hint as given but announces it with negatives cut to 0. After 512, another 512 calls
// no watcher; after 0, a hint of -5 is stored as -5 yet announces nothing new.
void Plugin::setBlockSizeHint(std::int32_t frames) {
    std::lock_guard<std::mutex> lock(m_blockSizeHintMutex);
    m_blockSizeHint = checked_value<std::int32_t>(frames);
    const std::int32_t announced = frames > 0 ? frames : 0;
    if (m_blockSizeHintFrames.exchange(announced) == announced)
        return;
    // Under the lock, so that a watcher removed is not running.
    for (const auto& [key, changed] : m_blockSizeHintWatchers) {
        if (changed)
            changed();
    }
}

// Returns a copy taken under the lock, so a hint being set on another thread is never seen half
// written.
checked_value<std::int32_t> Plugin::blockSizeHint() const {
    std::lock_guard<std::mutex> lock(m_blockSizeHintMutex);
    return m_blockSizeHint;
}

// ---- Editor ----

bool Plugin::modalLoopHoldsEditor() const {
    // Covers a modal loop running inside a host call on this instance, which the token's depth
    // below need not show.
    if (HostCallbackDispatcher::modalLoopInCallOn(this))
        return true;
    const std::optional<int> depth =
        m_uiCodeToken ? m_uiCodeToken->modalDepthOfCodeOnThisThread() : std::nullopt;
    // The same comparison as in readyToDelete, but it only asks and ends no loop.
    return depth && UI::Native::ModalLoop::depth() > *depth;
}

// Answers false when an editor is already open, when the product makes none, or when its window
// cannot be finished; after the last, the new editor is closed again.
bool Plugin::openEditor(void* parentWindow, std::int32_t x, std::int32_t y, std::int32_t,
                        std::int32_t hostWindowState, bool takeFocus, std::shared_ptr<UI::Frame> frame,
                        bool trace) {
    // An editor whose windows went with a lost connection is closed first:
    // this opening makes a new connection.
    if (m_editor && m_editor->windowSystemLost() && !modalLoopHoldsEditor())
        closeEditor(true);
    // Also reached with a lost editor that a modal loop still holds: it was not closed above, so
    // this opening is refused.
    if (m_editor)
        return false;
    m_uiCodeToken->enter();
    Util::ScopeExit leave([this] { m_uiCodeToken->leave(); });
    m_userInterfaceThread.store(std::this_thread::get_id());
    if (!m_canvas) {
        // Before the canvas, which registers itself with a server that runs.
        TestAutomation::enable(String("PLG:%1").arg(definition().productCode()));
        createCanvas();
    }
    // A product without an editor window leaves the instance as it was (but
    // for the canvas), and the host hears that there is no editor.
    std::unique_ptr<PluginEditor> editor = PluginFactory::factoryFor(key()).createEditorWindow(
        m_canvas, parentWindow, x, y, *this, std::move(frame));
    if (!editor)
        return false;

    if (trace) {
        m_traceFlag = true;
        m_traceBuffer.reserve(kTraceReserveBytes);
        // callerOfCaller counts stack frames from here, so moving this call into a helper would
        // record a different address.
        m_editorOpenerAddress = callerOfCaller();
    }
    // Stored before finishOpening, so that calls arriving while the window is made already find
    // the editor.
    m_editor = std::move(editor);
    m_editorOpen.store(true, std::memory_order_release);
    if (!m_editor->finishOpening()) {
        // No window to show it in: the host hears that no editor was opened.
        m_traceFlag = false;
        // Passes false because an editor that never showed has no settings worth saving.
        closeEditor(false);
        return false;
    }
    m_editor->setKeyForwardDepth(hostWindowState);
    m_editor->setTakeKeyboardFocus(takeFocus);
    // editorNativeWindow hands this out later; without a window of the editor's own, the host's
    // parent window takes its place.
    void* hostWindow = m_editor->hostWindowHandle();
    m_editorParentWindow = hostWindow ? hostWindow : parentWindow;
    m_editor->editorOpened();
    m_traceFlag = false;
    afterEditorOpened();
    return true;
}

// Harmless without an editor, so callers need not check first. The canvas is kept, and the next
// openEditor uses it again.
void Plugin::closeEditor(bool saveSettings) {
    if (!m_editor)
        return;
    m_uiCodeToken->enter();
    Util::ScopeExit leave([this] { m_uiCodeToken->leave(); });
    if (saveSettings)
        saveElementSettings();
    m_editorParentWindow = nullptr;
    // Cleared before the editor is destroyed, so that the flag no longer says open while its
    // destructor runs.
    m_editorOpen.store(false, std::memory_order_release);
    m_editor.reset();
    m_historyNotificationPending = false;
    dspSet().Idle();
    // What the editor posted must not be posted again when it comes back
    // from the processing side.
    for (const InFlightCommand& pair : m_inFlightCommands) {
        // A pair may carry no command, hence the test.
        if (pair.second)
            pair.second->Finish();
    }
}

// The canvas outlives the editor, so both are tested. The loop-thread test comes before
// drawingWindows, so the window list is read only on the user interface thread.
bool Plugin::editorPaintingHere() const {
    return m_editor && m_canvas && userInterfaceLoop()->isLoopThread() && !m_canvas->drawingWindows().empty();
}

void Plugin::editorOperation2() {}

void Plugin::editorOperation3() {}

void Plugin::editorOperation4() {}

// Answers 1 without an editor, the same as when an open editor says yes.
std::uint8_t Plugin::editorQueryByte() {
    PluginEditor* const open = editor();
    if (!open)
        return 1;
    return open->editorQuery() ? 1 : 0;
}

// Null as soon as no editor is open, whatever window was remembered.
void* Plugin::editorNativeWindow() {
    return editor() ? m_editorParentWindow : nullptr;
}

// Without an editor the position is dropped, not kept for the next opening; setEditorSize does the
// same.
void Plugin::setEditorPosition(std::int32_t x, std::int32_t y) {
    if (PluginEditor* const open = editor())
        open->setFramePosition(x, y);
}

void Plugin::setEditorSize(std::int32_t width, std::int32_t height) {
    if (PluginEditor* const open = editor())
        open->resizeFromHost(width, height);
}

bool Plugin::editorWindowMessage(std::int32_t message, std::int32_t, std::int32_t) {
    PluginEditor* const open = editor();
    return open && open->handleHostMessage(message);
}

// The outcome goes into record.handled, 1 or 0, and not into the return value, which is false
// either way; mouseEvent answers in the same manner.
bool Plugin::keyEvent(KeyEventRecord& record) {
    PluginEditor* const open = editor();
    record.handled = open && open->handleKeyEvent(record) ? 1 : 0;
    return false;
}

bool Plugin::mouseEvent(MouseEventRecord& record) {
    PluginEditor* const open = editor();
    record.handled = open && open->handleMouseEvent(record) ? 1 : 0;
    return false;
}

// openEditor calls this as its last step, with the editor in place and the trace flag already
// cleared.
void Plugin::afterEditorOpened() {}
