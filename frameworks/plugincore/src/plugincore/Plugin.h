#pragma once

#include "dsp/host/ElementHost.h"
#include "dsp/parameters/ElementParamHandle.h"
#include "dsp/parameters/ElementParamIdentity.h"
#include "plugincore/HistoryDelegate.h"
#include "plugincore/PluginCore.h"
#include "plugincore/PluginEditor.h"
#include "plugincore/TransportInfo.h"

#include "kvbase/context/Value.h"
#include "kvbase/util/ShellOpen.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/Uuid.h"
#include "kvbase/util/checked_value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Analytics {
class AnalyticsManager;
}
namespace Context {
class ContextBase;
}
namespace DSP {
class BufferProfiler;
class DSPCommand;
class DSPSetBase;
class Element;
class ParamSetBase;
class TransformBase;
} // namespace DSP
namespace UI {
class Canvas;
class FileChangeChecker;
class SimpleTimer;
} // namespace UI
namespace Util {
class ConfigFile;
class FFTPool;
class ScratchPool;
class TaskQueue;
} // namespace Util

class PluginUICodeToken;

// The framework's plug-in instance: what selector 1 creates, every later
// selector reaches through the PluginCore operations, and selector 7
// deletes. It owns the product's DSP transform and everything the instance
// needs around it (settings stores, pools, task queue, profiler, timer,
// context, analytics), processes the host's blocks, answers the DSP
// elements as their element host and the undo history as its delegate.
//
// Threads: the host callback calls each PluginCore operation under the lock
// of the call's context (ThreadController): process, processAuxiliary and
// onSettle on the host's audio thread under the processing lock; the editor
// and most parameter operations on the user-interface thread under the
// user-interface lock; the state under that lock on whichever thread asks
// (an open editor hears of a restore made elsewhere through the instance's
// message target, on its own thread, as postCustomMessage posts from
// elsewhere). When the user-interface thread ends, the thread that adopts
// the instance runs moveUserInterfaceWork. Whoever needs both locks takes the processing
// lock first: re-setup (setSampleRateAndConfiguration, resetup) takes the
// processing lock, then the user-interface lock, and the host callback takes
// the processing lock ahead of the user-interface lock for selectors 17, 19
// and 20 in the user-interface context, whose operations need it (a caller
// that holds only the user-interface lock must not call them). Timer ticks and
// window work run inside the user-interface code token. The element-host
// operations run where DSP::ElementHost says; the marks they read that the
// audio thread writes (processing thread, last-block tick, in-block flag,
// block flags, recompute-pending flags) are atomics. Construction and
// destruction run without locks while the wrapper makes no other call.
class Plugin : public PluginCore, public DSP::ElementHost, public Trackable, public Util::HistoryDelegate {
public:
    using ParameterInterceptor =
        std::function<std::int32_t(Plugin*, std::int32_t context, std::int32_t index)>;
    using InFlightCommand = std::pair<DSP::Element*, DSP::DSPCommand*>;

    // Processing counts as live this long after the last block started.
    static constexpr std::uint32_t kProcessingActiveMs = 2500;
    // Above these the host's bus tables have no room.
    static constexpr std::int32_t kMaxAuxiliaryBuses = 16;
    static constexpr std::int32_t kMaxChannels = 24;
    // The per-block scratch store the elements' pool allocator works in.
    static constexpr std::uint32_t kPoolAllocatorBytes = 256 * 1024;

    // The body of selector 1: the key's factory makes the instance with the
    // arguments unchanged. Exceptions pass to the host callback's barrier.
    static std::unique_ptr<PluginCore> create(WrapperCallbackFunction callback, void* userData,
                                              const String& instanceText, const PluginKey& key,
                                              float sampleRate, std::int32_t channelConfiguration,
                                              std::int32_t unusedFlag, bool traceFlag);

    Plugin(WrapperCallbackFunction callback, void* userData, const String& instanceText, const PluginKey& key,
           float sampleRate, std::int32_t channelConfiguration, std::int32_t unusedFlag, bool traceFlag);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // ---- PluginCore: state (selector 31) ----
    std::int32_t stateSize() override;
    bool saveStateVariant(std::int32_t size, std::uint8_t* bytes) override;
    bool saveState(std::int32_t size, std::uint8_t* bytes) override;
    bool restoreState(std::int32_t size, const std::uint8_t* bytes, std::int32_t version) override;
    bool compareState(std::int32_t size, const std::uint8_t* bytes, float tolerance, bool& equal) override;

    // ---- PluginCore: automation gestures ----
    void automationBegin(DSP::Element* element, const String& parameterName) override;
    void automationEnd(DSP::Element* element, const String& parameterName) override;
    void automationValue(DSP::Element* element, const String& parameterName, float value) override;

    // Selector 7.
    ~Plugin() override;
    // Not Ready while user-interface code of the instance runs on this
    // thread (under its code token), the call-outs to the wrapper it makes
    // included; the modal loops that code began are ended.
    DeleteReadiness readyToDelete() override;
    bool userInterfaceCodeOnStack() const override;

    void beforeWrapperCall(std::int32_t api, std::int32_t selector, std::int32_t context) override;
    void afterWrapperCall() override;

    void activate() override;
    void deactivate() override;
    std::int32_t readTrace(TraceRecord& record) override;

    // ---- PluginCore: host parameters (selectors 8 to 16) ----
    std::int32_t parameterCount(std::int32_t& count) override;
    std::int32_t describeParameters(std::int32_t count, void* entries) override;
    std::int32_t getParameter(std::int32_t context, ParameterValueRecord& record) override;
    std::int32_t setParameter(std::int32_t context, ParameterValueRecord& record) override;
    std::int32_t elementParameterCount(std::int32_t& count) override;
    std::int32_t describeElementParameters(std::int32_t count, void* entries) override;
    std::int32_t getListValue(std::int32_t context, ParameterValueRecord& record) override;
    std::int32_t setListValue(std::int32_t context, ParameterValueRecord& record) override;
    std::int32_t parameterAtPoint(ParameterAtPointRecord& record) override;

    // ---- PluginCore: re-setup and latency (selectors 17, 18) ----
    void setSampleRateAndConfiguration(float sampleRate, std::int32_t channelConfiguration) override;
    void resetup() override;
    std::int32_t latency(std::int32_t context) override;

    // ---- PluginCore: processing (selectors 19 to 23) ----
    std::int32_t flush(std::int32_t context) override;
    void setProcessingModes(std::int32_t context, bool flagA, bool flagB) override;
    void onSettle() override;
    void process(std::int32_t frames, float** channels, void* transport, bool flagA, bool flagB,
                 std::int32_t auxiliaryBusCount, float** const* auxiliaryBuses,
                 const std::int32_t* auxiliaryChannelCounts) override;
    void beginBlock(std::int32_t count, void* area) override;
    void endBlock() override;
    std::int32_t mainChannelCount() const noexcept override;
    void processAuxiliary(std::int32_t value, std::uintptr_t wordB, std::uintptr_t wordC) override;

    // ---- PluginCore: transform forwards (selectors 24 to 27) ----
    std::int32_t transformQuery(std::int32_t value) override;
    void transformSetValue(float value) override;
    void transformReset() override;
    bool transformExchange(std::int32_t a, std::int32_t b, std::int32_t c, std::uintptr_t word, void* areaA,
                           bool& flag, void* areaB) override;

    // ---- PluginCore: editor (selectors 28 to 30) ----
    // The editor is what the factory's createEditorWindow makes; a product
    // that makes none has no editor: opening answers false, the queries
    // answer as without an editor and the rest do nothing.
    bool openEditor(void* parentWindow, std::int32_t x, std::int32_t y, std::int32_t unused,
                    std::int32_t hostWindowState, bool takeFocus, std::shared_ptr<UI::Frame> frame,
                    bool trace) override;
    void closeEditor(bool saveSettings) override;
    void editorOperation2() override;
    void editorOperation3() override;
    void editorOperation4() override;
    std::uint8_t editorQueryByte() override;
    void* editorNativeWindow() override;
    void setEditorPosition(std::int32_t x, std::int32_t y) override;
    void setEditorSize(std::int32_t width, std::int32_t height) override;
    bool editorWindowMessage(std::int32_t message, std::int32_t paramA, std::int32_t paramB) override;
    bool hasEditor() const override { return m_editorOpen.load(std::memory_order_acquire); }
    bool editorPaintingHere() const override;
    bool keyEvent(KeyEventRecord& record) override;
    bool mouseEvent(MouseEventRecord& record) override;

    // ---- PluginCore: presets, custom data, queries (selectors 32 to 40) ----
    std::int32_t presetCount(std::int32_t& count) override;
    std::int32_t presetQueryA(void* record) override;
    std::int32_t presetQueryB(void* record) override;
    std::int32_t customData(std::int32_t context, std::int32_t code, std::int32_t size,
                            const std::uint8_t* data) override;
    bool transformCommand(std::int32_t value, std::uintptr_t word) override;
    std::int32_t infoQuery(InfoQueryRecord& record) override;
    void setBlockSizeHint(std::int32_t frames) override;

    // ---- Plugin's own operations ----
    // No block is running and one started less than 2.5 s ago.
    virtual bool isBetweenBlocks();
    virtual std::int32_t requestHostFlag(bool userInterfaceContext, std::uint8_t value);
    virtual std::int32_t requestHost();
    virtual void setParameterInterceptor(ParameterInterceptor interceptor);
    // A mouse event of the editor's DSP frame (the frame's kinds and flags)
    // over controls of element parameters: those of them that are host
    // parameters go to the wrapper (callback 15) with the event's action,
    // button and modifiers. True when the wrapper took the event. Presses and
    // releases are reported, moves only while a button is held, nothing else.
    virtual bool reportParameterMouseEvent(std::int32_t kind, std::uint32_t flags,
                                           const std::vector<DSP::ElementParamIdentity>& controls);
    virtual void afterEditorOpened();
    // After a re-setup that could not close the editor from its thread: the
    // editor closes and opens again in place, with the state the re-setup
    // kept. Nothing without an editor.
    virtual void reopenEditor();

    // The state's building blocks. JSON texts are byte strings (UTF-8).
    virtual std::string stateToJson(const Context::Dictionary& state);
    virtual Context::Dictionary jsonToState(const std::string& text);
    virtual Context::Dictionary saveStateDictionary();
    virtual Context::Dictionary saveDspState();
    virtual Context::Dictionary saveContextState();
    virtual Context::Dictionary saveDefaultStateDictionary();
    virtual Context::Dictionary saveDspDefaults();
    virtual Context::Dictionary saveContextDefaults();
    virtual void restoreFromJson(const std::string& text);
    virtual void restoreLegacyDictionary(const Context::Dictionary& state);
    // The context's part is handed over to the context, out of state, not
    // copied: a state from the host may nest deep, and a copy of it would
    // take its depth in stack on a host's thread that may be small.
    virtual void restoreVersion1(Context::Dictionary& state);
    virtual void restoreDspState(const Context::Dictionary& state);
    virtual void restoreContextState(Context::Dictionary& state);
    virtual bool writeState(std::int32_t size, std::uint8_t* bytes);
    virtual bool writeDefaultState(std::int32_t size, std::uint8_t* bytes);
    virtual bool writeBlob(const std::string& text, std::int32_t size, std::uint8_t* bytes);
    virtual std::int32_t blobSize(const std::string& text);
    virtual std::vector<std::uint8_t> compressJson(const std::string& text);
    virtual bool restoreLegacyState(std::int32_t size, const std::uint8_t* bytes, std::int32_t version);

    // ---- DSP::ElementHost ----
    void ReserveMemory(unsigned bytes) override;
    void* AllocateMemory(unsigned bytes) override;
    void FreeMemory(void* block, unsigned bytes) override;
    unsigned GetMemoryInUse() override;
    bool IsProcessingActive() override;
    Atomic::CriticalSection* GetProcessingLock() override;
    bool GetBlockFlagA() override;
    bool GetBlockFlagB() override;
    void ElementLatencyChanged(int context) override;
    bool IsConstructing() override;
    bool IsOffProcessingThread() override;
    bool CanTouchProcessingState() override;
    bool IsBusy() override;
    void CommandPosted(DSP::Element* element, DSP::DSPCommand* command) override;
    void CommandRetired(DSP::Element* element, DSP::DSPCommand* command) override;
    void RequestControllerRefresh() override;
    Util::TaskQueue* GetTaskQueue() override;
    int GetMaxBlockSize() override;
    int GetBlockSizeHint() override;
    void WatchBlockSizeHint(const void* key, std::function<void()> changed) override;
    std::int64_t GetProcessedSampleCount() override;
    void SetBlockOffset(std::int64_t samples) override;
    std::int64_t GetBlockOffset() override;
    bool HasEditor() override;
    void GetPlayState(checked_value<bool>& playing, checked_value<std::int64_t>& samplePosition) override;
    checked_value<std::int64_t> GetSamplePosition() override;
    void BeginParamGesture(DSP::Element* element, const String& paramName) override;
    void EndParamGesture(DSP::Element* element, const String& paramName) override;
    void ParamChanged(DSP::Element* element, const String& paramName) override;
    int GetTransportState() override;
    checked_value<double> GetTempo() override;
    void GetTransportRange(checked_value<bool>& flag, checked_value<double>& first,
                           checked_value<double>& second) override;
    void GetTimeSignature(checked_value<int>& numerator, checked_value<int>& denominator) override;
    checked_value<std::uint64_t> GetTransportValue28() override;
    checked_value<std::uint64_t> GetTransportValue38() override;
    checked_value<std::uint64_t> GetTransportValue40() override;
    checked_value<double> GetSamplesToNextBeat() override;
    checked_value<std::uint64_t> GetTransportValue50() override;
    void PrepareFFTOrder(unsigned order, unsigned size) override;
    const Platform::RealFFT* GetFFTSpec(unsigned order) override;
    void* GetFFTBuffer() override;

    // ---- Util::HistoryDelegate ----
    std::uint32_t historyStateSize() override;
    std::uint32_t historyDefaultStateSize() override;
    std::int32_t historyStateVersion() override;
    bool historySaveState(std::uint32_t size, std::uint8_t* bytes) override;
    bool historyRestoreState(std::uint32_t size, const std::uint8_t* bytes, std::int32_t version) override;
    bool historySaveDefaultState(std::uint32_t size, std::uint8_t* bytes) override;
    String historyFilePath() override;
    void historyChanged() override;
    // The editor handled the history notification.
    void historyNotificationHandled();

    // ---- Services for the other parts of the instance, the windows and tools ----
    DSP::DSPSetBase& dspSet();
    DSP::ParamSetBase& paramSet();
    DSP::TransformBase& transform() { return *m_transform; }
    Context::ContextBase& context() { return *m_context; }
    Util::ConfigFile& settings() { return *m_settings; }
    // Null when the definition names no shared settings.
    Util::ConfigFile* sharedSettings() { return m_sharedSettings.get(); }
    const std::shared_ptr<Analytics::AnalyticsManager>& analytics() const { return m_analytics; }
    DSP::BufferProfiler* profiler() const { return m_profiler.get(); }
    const std::shared_ptr<PluginUICodeToken>& uiCodeToken() const { return m_uiCodeToken; }
    UI::SimpleTimer* timer() const { return m_timer.get(); }
    // Null while the editor is closed, and once its windows went with the
    // window system's connection (PluginEditor::windowSystemLost).
    PluginEditor* editor() const {
        return m_editor && !m_editor->windowSystemLost() ? m_editor.get() : nullptr;
    }
    const Util::Uuid& sessionIdentity() const { return m_sessionIdentity; }

    float sampleRate() const { return m_sampleRate; }
    std::int32_t channelConfiguration() const { return m_channelConfiguration; }
    std::int32_t channelCount() const { return m_channelCount; }
    bool isActive() const { return m_active; }
    bool isReconfiguring() const { return m_reconfiguring; }
    bool delayCompensation() const { return m_delayCompensation; }
    const checked_value<int>& frozenSystemDelay() const { return m_frozenSystemDelay; }
    std::int32_t computedLatency(std::int32_t context) const;
    checked_value<std::int32_t> blockSizeHint() const;
    const std::vector<InFlightCommand>& inFlightCommands() const { return m_inFlightCommands; }
    // The live transport copy (only inside process) and the last block's
    // record as the host gave it; null when there is none.
    const TransportInfo* transportCopy() const;
    const TransportInfo* lastHostTransport() const;
    // The auxiliary buses of the current sub-block, for the transform while
    // it processes one (audio thread, inside process only; empty otherwise).
    std::int32_t auxiliaryBusCount() const noexcept;
    float* const* auxiliaryBus(std::int32_t bus) const noexcept;
    std::int32_t auxiliaryBusChannelCount(std::int32_t bus) const noexcept;

    // Re-setup, when nothing is constructing; force rebuilds even for the
    // same rate and configuration.
    virtual void reconfigure(float sampleRate, std::int32_t channelConfiguration, bool force);
    virtual void updateLatency(std::int32_t context, bool notify);
    virtual void scheduleLatencyUpdate(std::int32_t context);
    // The elements' configuration parameters in the settings store.
    virtual void saveElementSettings();
    virtual void loadElementSettings();

    // Host parameters, timer and settings services.
    virtual void setElementParameterFromHost(std::int32_t context, const DSP::ElementParamHandle& parameter,
                                             float value);
    virtual void rebuildElementParameterList();
    virtual void timerTick();
    virtual void createAnalytics();
    virtual String helpFilePath();
    virtual String languageCode();
    virtual String dataFolder();
    virtual String versionText(bool twoLines);
    virtual void postCustomMessage(std::int32_t code, void* pointer);
    // Opens the help file at a topic of the table; without the file, tells
    // the user so in a message box over the editor (when one is open).
    virtual bool openHelp(checked_value<std::int32_t> topic, std::uint32_t topicCount,
                          const Util::HelpTopic* topics);
    // The developer's re-creation trigger: watches the files that
    // "reinstantiate.txt" in the resource-override folder lists, and asks the
    // wrapper to create the instance again when one of them changes.
    virtual void watchReinstantiateList();
    // The lines of "reinstantiate.txt" in the folder, each joined to the
    // folder with "/"; nothing when the file cannot be read.
    static std::optional<std::vector<String>> readReinstantiateList(const String& folder);
    // The editor's canvas; null before the first opening.
    const std::shared_ptr<UI::Canvas>& canvas() const { return m_canvas; }
    UI::FileChangeChecker* fileChangeChecker() const { return m_fileChangeChecker.get(); }

protected:
    // The host transport record the element-host queries read: the current
    // block's inside process, the instance's own copy of the last block's
    // record between blocks (the wrapper may have freed its record), null
    // before the first block with a record.
    const TransportInfo* hostRecord() const;

    void moveUserInterfaceWork() override;

private:
    // What another thread asks of the editor, run on the user-interface
    // thread by the instance's message target there.
    enum class EditorWork : std::uint32_t {
        // A state restored on another thread: the editor hears both of its
        // notifications afterwards.
        StateRestored = 1,
        // postCustomMessage(wParam, lParam) called on another thread.
        CustomMessage = 2,
    };

    // On the user-interface thread: the instance's message target and timer.
    void startUserInterfaceWork();
    // Whether a modal loop begun inside a call on the instance or inside its
    // user-interface code runs on this thread: that code returns through
    // the editor, which must stay until it has.
    bool modalLoopHoldsEditor() const;
    // Any thread.
    void postEditorWork(EditorWork work, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    void runPostedEditorWork(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    void createSettingsStores();
    // The first opening's part: the canvas, its resource-override watch,
    // the opening's analytics hits, the context's notice.
    void createCanvas();
    void clearBlockMarks() noexcept;
    void processSubBlocks(std::int32_t frames, float** channels, std::int32_t auxiliaryBusCount,
                          float** const* auxiliaryBuses, const std::int32_t* auxiliaryChannelCounts);
    static bool onThisThread(const std::atomic<std::thread::id>& mark) noexcept;
    // A block started less than kProcessingActiveMs ago (in it or not).
    bool lastBlockIsRecent() const noexcept;

    // Parameters, timer, host queries, state and history
    // While the instance rebuilds, waits to restore a state for the editor or
    // is being made, no automation is reported.
    bool gesturesSuppressed() const;
    // Reports one automation gesture (0 begin, 1 value, 2 end) of a host
    // parameter to the wrapper, unless the instance is in no state to.
    void reportGesture(std::int32_t gesture, DSP::Element* element, const String& parameterName);
    // End of parameters, timer, host queries, state and history

    // The destructor frees these in its own teardown order (element settings
    // saved while the elements live, the context before the transform, the
    // pools after it), not in reverse declaration order; the reverse order
    // only serves a constructor that throws.
    std::shared_ptr<UI::Canvas> m_canvas; // the editor's; none until the user interface exists
    bool m_traceFlag = false;
    std::atomic<bool> m_constructing{true};
    bool m_active = false;
    std::unique_ptr<Util::ConfigFile> m_settings;
    std::unique_ptr<Util::ConfigFile> m_sharedSettings;
    float m_sampleRate = 0.0f;
    std::int32_t m_channelConfiguration = 0;
    std::int32_t m_channelCount = 0;
    bool m_delayCompensation = true;
    checked_value<int> m_frozenSystemDelay;
    // Both threads recompute the processing context's latency (the end of a
    // block, a flush or an element's report on the user-interface side).
    std::atomic<std::int32_t> m_reportedLatency[2] = {0, 0};
    std::atomic<std::int32_t> m_computedLatency[2] = {0, 0};
    std::atomic<std::int32_t> m_latencyPending[2] = {0, 0};
    void* m_editorParentWindow = nullptr;
    bool m_historyNotificationPending = false;
    std::vector<InFlightCommand> m_inFlightCommands;
    std::unique_ptr<Util::ScratchPool> m_memoryPool;
    std::unique_ptr<Util::FFTPool> m_fftPool;
    float** const* m_blockBusTable = nullptr;
    const std::int32_t* m_blockBusChannelCounts = nullptr;
    std::int32_t m_blockBusCount = 0;
    std::unique_ptr<DSP::BufferProfiler> m_profiler;
    std::unique_ptr<Util::TaskQueue> m_taskQueue;
    std::shared_ptr<Analytics::AnalyticsManager> m_analytics;
    std::vector<DSP::ElementParamHandle> m_elementParameters;
    Util::Uuid m_sessionIdentity;
    ParameterInterceptor m_parameterInterceptor;
    std::vector<std::uint8_t> m_traceBuffer;
    std::int32_t m_traceCountWord = 0;
    std::uintptr_t m_creatorAddress = 0;
    std::uintptr_t m_editorOpenerAddress = 0;
    std::atomic<std::thread::id> m_processingThread{};
    std::atomic<std::thread::id> m_lastProcessingThread{};
    std::atomic<bool> m_inBlock{false};
    std::atomic<bool> m_hostParameterChanged{false};
    std::atomic<std::uint32_t> m_lastBlockTick{0};
    std::unique_ptr<DSP::TransformBase> m_transform;
    std::atomic<bool> m_blockFlagA{false};
    std::atomic<bool> m_blockFlagB{false};
    std::unique_ptr<TransportInfo> m_transportCopy;
    bool m_transportCopyValid = false;
    // The last block's record as the host gave it (not advanced).
    std::unique_ptr<TransportInfo> m_lastHostTransport;
    bool m_lastHostTransportValid = false;
    std::unique_ptr<UI::SimpleTimer> m_timer;
    std::uint64_t m_userInterfaceTarget = 0; // on userInterfaceLoop()
    std::unique_ptr<Context::ContextBase> m_context;
    std::atomic<std::thread::id> m_userInterfaceThread{};
    bool m_reconfiguring = false;
    bool m_reopenRequested = false;
    std::vector<std::uint8_t> m_pendingRestore;
    std::vector<std::shared_ptr<DSP::Element>> m_elementKeepAlive;
    std::shared_ptr<PluginUICodeToken> m_uiCodeToken;
    std::unique_ptr<PluginEditor> m_editor; // null while the editor is closed
    // Whether m_editor is set, for the threads that ask without the
    // user-interface lock.
    std::atomic<bool> m_editorOpen{false};
    std::unique_ptr<UI::FileChangeChecker> m_fileChangeChecker;
    // The hint and its watchers, under their own lock: selector 38 may come
    // on any thread, without the instance's locks.
    mutable std::mutex m_blockSizeHintMutex;
    checked_value<std::int32_t> m_blockSizeHint;
    std::vector<std::pair<const void*, std::function<void()>>> m_blockSizeHintWatchers;
    // The hint, for the element host's readers on any thread (0: none).
    std::atomic<std::int32_t> m_blockSizeHintFrames{0};
    std::atomic<bool> m_busy{false};
};
