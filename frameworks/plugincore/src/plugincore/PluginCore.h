#pragma once

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "plugincore/HookCallWrapper.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginKey.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {
class RunLoop;
}
namespace DSP {
class Element;
}
namespace UI {
class Frame;
}

class PluginDefinition;
class PluginFactory;
class ThreadController;

// The abstract plug-in instance that the host callback's selectors reach:
// one per instance, from selector 1 to selector 7. It keeps what the core
// needs of the instance (the creation key and the definition it selects, the
// wrapper's callback and user data, the host's name and version once asked,
// the thread controller with the instance's two locks) and makes every call
// into the wrapper (the send and query functions below), each through a
// HookCallWrapper so that the instance sees it coming and going. The
// framework's instance derives from it and implements the operations; the
// selector that reaches each is in its comment.
//
// Threads: the host callback calls each operation under the lock of the
// call's context (ThreadController): context 0 is the host's audio thread,
// context 1 its user-interface thread, which is the thread that created the
// instance (userInterfaceLoop; the host callback hands the calls that belong
// there to it), or the thread that adopted it once that one ended. The calls
// into the wrapper happen on whatever thread the
// caller is on, with whatever lock it holds; hostName() and hostVersion()
// belong to the user-interface thread. Construction and destruction run
// without locks, while the wrapper makes no other call on the instance.
class PluginCore {
public:
    // The api version of every call in both directions.
    static constexpr std::int32_t kApiVersion = 1079;
    // The code of the re-creation request (callback 21).
    static constexpr std::int32_t kReinstantiateCode = static_cast<std::int32_t>(0x800523BBu);

    // The key's name is read up to byte 1023 whatever the wrapper left there.
    PluginCore(WrapperCallbackFunction callback, void* userData, const String& instanceText,
               const PluginKey& key);
    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    // State (selector 31).
    virtual std::int32_t stateSize() = 0;
    virtual bool saveStateVariant(std::int32_t size, std::uint8_t* bytes) = 0;
    virtual bool saveState(std::int32_t size, std::uint8_t* bytes) = 0;
    virtual bool restoreState(std::int32_t size, const std::uint8_t* bytes, std::int32_t version) = 0;
    // The base finds nothing equal: equal = false, and succeeds.
    virtual bool compareState(std::int32_t size, const std::uint8_t* bytes, float tolerance, bool& equal);

    // Gestures on element parameters, from the parameter side.
    virtual void automationBegin(DSP::Element* element, const String& parameterName) = 0;
    virtual void automationEnd(DSP::Element* element, const String& parameterName) = 0;
    virtual void automationValue(DSP::Element* element, const String& parameterName, float value) = 0;

    // Selector 7.
    virtual ~PluginCore();
    // Asked on the instance's user-interface thread before selector 7 deletes
    // it there: Ready when none of the instance's own code is on this
    // thread's stack. Otherwise it ends what keeps that code there (the
    // modal loops it runs: a text entry, a message box) and answers
    // Unwinding; HeldUp when that code runs no loop of its own to end (it
    // is inside a call into the wrapper, which may run a loop of the
    // host's). The host callback deletes the instance once that code has
    // returned. The base is never on the stack.
    enum class DeleteReadiness { Ready, Unwinding, HeldUp };
    virtual DeleteReadiness readyToDelete();
    // Whether the instance's user-interface code is on its thread's stack,
    // asked from any thread (one holding that thread's work lock, which the
    // code's call-outs do not hold). The base is never on the stack.
    virtual bool userInterfaceCodeOnStack() const { return false; }

    // Around every call into the wrapper; nothing in the base.
    virtual void beforeWrapperCall(std::int32_t api, std::int32_t selector, std::int32_t context);
    virtual void afterWrapperCall();

    virtual void activate() = 0;                             // 5
    virtual void deactivate() = 0;                           // 6
    virtual std::int32_t readTrace(TraceRecord& record) = 0; // 2

    // Host parameters (selectors 8 to 16).
    virtual std::int32_t parameterCount(std::int32_t& count) = 0;
    virtual std::int32_t describeParameters(std::int32_t count, void* entries) = 0;
    virtual std::int32_t getParameter(std::int32_t context, ParameterValueRecord& record) = 0;
    virtual std::int32_t setParameter(std::int32_t context, ParameterValueRecord& record) = 0;
    virtual std::int32_t elementParameterCount(std::int32_t& count) = 0;
    virtual std::int32_t describeElementParameters(std::int32_t count, void* entries) = 0;
    virtual std::int32_t getListValue(std::int32_t context, ParameterValueRecord& record) = 0;
    virtual std::int32_t setListValue(std::int32_t context, ParameterValueRecord& record) = 0;
    virtual std::int32_t parameterAtPoint(ParameterAtPointRecord& record) = 0;

    virtual void setSampleRateAndConfiguration(float sampleRate, std::int32_t channelConfiguration) = 0; // 17
    virtual void resetup() = 0;
    virtual std::int32_t latency(std::int32_t context) = 0;                            // 18
    virtual std::int32_t flush(std::int32_t context) = 0;                              // 19
    virtual void setProcessingModes(std::int32_t context, bool flagA, bool flagB) = 0; // 20
    virtual void onSettle() = 0;                                                       // 21

    // Selector 22, in this order: beginBlock, process, endBlock.
    virtual void process(std::int32_t frames, float** channels, void* transport, bool flagA, bool flagB,
                         std::int32_t auxiliaryBusCount, float** const* auxiliaryBuses,
                         const std::int32_t* auxiliaryChannelCounts) = 0;
    virtual void beginBlock(std::int32_t count, void* area);
    virtual void endBlock();
    // The main channels the buffers of selector 22 hold: when processing
    // fails, the host callback silences that many.
    virtual std::int32_t mainChannelCount() const noexcept = 0;
    virtual void processAuxiliary(std::int32_t value, std::uintptr_t wordB, std::uintptr_t wordC); // 23

    virtual std::int32_t transformQuery(std::int32_t value) = 0; // 24
    virtual void transformSetValue(float value) = 0;             // 25
    virtual void transformReset() = 0;                           // 26
    virtual bool transformExchange(std::int32_t a, std::int32_t b, std::int32_t c, std::uintptr_t word,
                                   void* areaA, bool& flag, void* areaB) = 0; // 27

    // Editor (selector 28 and its sub-operations).
    virtual bool openEditor(void* parentWindow, std::int32_t x, std::int32_t y, std::int32_t unused,
                            std::int32_t hostWindowState, bool takeFocus, std::shared_ptr<UI::Frame> frame,
                            bool trace) = 0;                                 // 28/0
    virtual void closeEditor(bool saveSettings) = 0;                         // 28/1
    virtual void editorOperation2() = 0;                                     // 28/2
    virtual void editorOperation3() = 0;                                     // 28/3
    virtual void editorOperation4() = 0;                                     // 28/4
    virtual std::uint8_t editorQueryByte() = 0;                              // 28/5
    virtual void* editorNativeWindow() = 0;                                  // 28/6
    virtual void setEditorPosition(std::int32_t x, std::int32_t y) = 0;      // 28/8
    virtual void setEditorSize(std::int32_t width, std::int32_t height) = 0; // 28/9
    virtual bool editorWindowMessage(std::int32_t message, std::int32_t paramA,
                                     std::int32_t paramB) = 0; // 28/7
    // An editor is open (any thread, no lock needed); the base never has
    // one.
    virtual bool hasEditor() const;
    // The editor's windows are drawing on this thread (the wrapper's drawing
    // notification is called from inside): what would take them apart
    // waits or is refused. Never in the base.
    virtual bool editorPaintingHere() const;
    virtual bool keyEvent(KeyEventRecord& record) = 0;     // 29
    virtual bool mouseEvent(MouseEventRecord& record) = 0; // 30

    virtual std::int32_t presetCount(std::int32_t& count) = 0; // 34
    virtual std::int32_t presetQueryA(void* record) = 0;       // 35
    virtual std::int32_t presetQueryB(void* record) = 0;       // 36
    virtual std::int32_t customData(std::int32_t context, std::int32_t code, std::int32_t size,
                                    const std::uint8_t* data) = 0; // 40
    // The base declines.
    virtual bool transformCommand(std::int32_t value, std::uintptr_t word); // 32
    virtual std::int32_t infoQuery(InfoQueryRecord& record) = 0;            // 37
    virtual void setBlockSizeHint(std::int32_t frames) = 0;                 // 38

    // Calls into the wrapper. Each answers the wrapper's code where the
    // caller uses it (0: handled).
    void sendAutomation(std::int32_t gesture, std::int32_t hostIndex, float value);
    void sendLatency(std::int32_t context, std::int32_t samples);
    std::int32_t sendHostRequest();
    void sendUserInterfaceEnd();
    void sendUserInterfaceBegin();
    // Asks for the host's name and version and keeps what the wrapper gives.
    void fetchHostInfo();
    // The host's delete returned before the instance could be taken apart
    // (a call of another thread was still inside it): from now on every
    // call into the wrapper is skipped, as the wrapper has let go of the
    // instance. Any thread.
    void cutOffWrapper() noexcept { m_wrapperCutOff.store(true, std::memory_order_release); }
    // True when the wrapper handled the event over these parameters; nothing
    // is sent without an index, and only the first 32 are.
    bool sendParameterMouseEvent(std::int32_t action, bool rightButton, std::uint32_t eventFlags,
                                 const std::vector<std::int32_t>& hostIndices);
    std::int32_t sendHostFlag(std::int32_t context, std::uint8_t value);
    float queryDspSeconds();
    float queryUiSeconds();
    std::int32_t sendCustomMessage(std::int32_t context, std::int32_t code, std::int32_t value,
                                   std::uint64_t value64);

    // Asked from the wrapper while not known yet.
    const String& hostName();
    checked_value<float> hostVersion();

    const PluginKey& key() const { return m_key; }
    std::int32_t format() const { return m_format; }
    const PluginDefinition& definition() const { return *m_definition; }
    ThreadController& threadController() const { return *m_threadController; }
    void* userData() const { return m_userData; }
    const String& instanceText() const { return m_instanceText; }
    // A language index from a "Lang:" item of the key; invalid without one.
    const checked_value<int>& languageOverride() const { return m_languageOverride; }
    bool stateIsDefault() const { return m_stateIsDefault; }
    void setStateIsDefault(bool isDefault) { m_stateIsDefault = isDefault; }
    // Emitted by selector 39.
    Signal<>& changed() { return m_changed; }
    // The run loop of the instance's user-interface thread, where its timers
    // tick and its editor's windows live: the thread that created it, until
    // that thread ends and another adopts the instance. Any thread.
    std::shared_ptr<Platform::RunLoop> userInterfaceLoop() const;
    // Makes the calling thread the instance's user-interface thread when the
    // present one has ended (the host created the instance on a loader
    // thread): the work of the ended thread's loop moves to the caller's
    // (moveUserInterfaceWork). Nothing while that thread lives. Takes the
    // user-interface lock; the host callback calls it before a call of the
    // user-interface side.
    void adoptIfUserInterfaceThreadEnded();

protected:
    // On the adopting thread, under the user-interface lock, before the
    // instance's loop becomes that thread's: what lived on the ended thread's
    // loop (timers, windows) is taken apart and made again on the calling
    // thread's. Nothing in the base.
    virtual void moveUserInterfaceWork();

private:
    static void hookBefore(PluginCore* core, std::int32_t api, std::int32_t selector, std::int32_t context);
    static void hookAfter(PluginCore* core);
    std::int32_t callWrapper(std::int32_t selector, std::int32_t context, void* args);
    void readLanguageOverride();

    Signal<> m_changed;
    PluginKey m_key;
    checked_value<int> m_languageOverride;
    // The instance's own hold on its factory, which owns the definition.
    std::shared_ptr<const PluginFactory> m_factory;
    const PluginDefinition* m_definition = nullptr;
    bool m_stateIsDefault = true;
    HookCallWrapper m_wrapper;
    std::atomic<bool> m_wrapperCutOff{false};
    void* m_userData = nullptr;
    String m_instanceText;
    std::int32_t m_format = 0;
    String m_hostName;
    checked_value<float> m_hostVersion;
    std::unique_ptr<ThreadController> m_threadController;
    // Replaced only on adoption; read from any thread.
    mutable std::mutex m_userInterfaceLoopMutex;
    std::shared_ptr<Platform::RunLoop> m_userInterfaceLoop;
};
