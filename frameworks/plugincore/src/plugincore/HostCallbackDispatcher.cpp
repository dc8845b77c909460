#include "plugincore/HostCallbackDispatcher.h"

#include "Canvas/UI/Native/windows/ModalLoop.h"
#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/InputWaitLocks.h"
#include "kvbase/util/UiThreadCheck.h"
#include "platform/DebugOutput.h"
#include "platform/RunLoop.h"
#include "platform/ThreadCancellation.h"
#include "platform/WorkBeforeExit.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/InstanceCalls.h"
#include "plugincore/PluginCore.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/ThreadController.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using ScopedLock = Atomic::CriticalSection::ScopedLock;

constexpr std::uint32_t kLastSelector = 40;

// What a selector needs before its handler runs: an instance, a context
// index it allows, and the lock it takes.
enum class Rule : std::uint8_t {
    NoInstance, // none of the three: the instance is not there yet or not needed
    Unlocked,   // the instance, any context, no lock
    NoLock,     // context below 2, no lock
    Either,     // context below 2, the lock of the context
    // Context below 2, the lock of the context; in context 1 the processing
    // lock first. The two locks are always taken processing lock first, and
    // these selectors (re-setup, flushing, settling the elements) need the
    // processing lock inside the user-interface one: taken there second, it
    // would wait for an audio thread that itself waits for the user-interface
    // lock in a re-setup.
    EitherProcessingFirst,
    AnyValue,   // any context, the lock of the context (1: user interface, else processing)
    Processing, // context exactly 0, the processing lock
    Interface,  // context exactly 1, the user-interface lock
};

// Where a missing argument record is caught: before the context check, or
// by the handler itself (inside the lock when the rule takes one), for the
// selectors that read no record or look at it only once the lock is held.
enum class Record : std::uint8_t { CheckedFirst, ByHandler };

// Where the operation runs: on the calling thread, or on the instance's
// user-interface thread, whose run loop holds the editor's windows and the
// timers of the user interface: they are made, used and destroyed there
// only. A call from another thread is handed to that loop (see the header).
enum class RunsOn : std::uint8_t {
    Caller,
    // The calling thread, whichever it is: the state, which hosts save from
    // background threads. The lock of the context serialises it with the
    // instance's user-interface work (timer ticks and window messages run
    // under the same lock), and it reaches no window.
    AnyThread,
    InstanceThread,
    // Selector 40: in context 1, or with the code that hands the editor a
    // text; the transform's own codes stay on the calling thread.
    InstanceThreadForEditor,
};

std::atomic<std::uint32_t> g_handOffTimeoutMs{HostCallbackDispatcher::kDefaultHandOffTimeoutMs};

// The least a delete waits for the instance's thread in each later round,
// while that thread runs a call of ours that takes no hand-off.
constexpr std::uint32_t kDeleteRetryMinimumMs = 50;

// The least a delete waits for other threads' calls in flight on the
// instance before it leaves the instance to the last of them: a block or a
// state save ends well within it, a call held up in the host does not.
constexpr std::uint32_t kDeleteDrainMinimumMs = 1000;

// The calls of the host callback this thread is inside: more than one when
// the wrapper calls in again from one of the instance's calls into it.
thread_local int t_callDepth = 0;

struct CallDepth {
    CallDepth() noexcept { ++t_callDepth; }
    ~CallDepth() { --t_callDepth; }
    CallDepth(const CallDepth&) = delete;
    CallDepth& operator=(const CallDepth&) = delete;
};

// The calls that run on this thread, innermost first, each with its
// instance and the number of modal loops the thread was running when the
// call began: a delete handed to this thread from inside one of them (a
// modal loop that the call runs) ends those loops and waits until the call
// is over. Each record lives on the stack and links to the one outside it,
// so calls at any depth are recorded without room set aside (the audio
// thread runs calls too).
struct RecordCall;
thread_local const RecordCall* t_innermostCall = nullptr;

struct RecordCall {
    explicit RecordCall(const PluginCore* call) noexcept
        : instance(call)
        , modalDepth(UI::Native::ModalLoop::depth())
        , outer(t_innermostCall) {
        t_innermostCall = this;
    }
    ~RecordCall() { t_innermostCall = outer; }
    RecordCall(const RecordCall&) = delete;
    RecordCall& operator=(const RecordCall&) = delete;

    const PluginCore* const instance;
    const int modalDepth;
    const RecordCall* const outer;
};

// The modal loops this thread ran when the outermost call on the instance
// began; none when no call on it runs here.
std::optional<int> modalDepthOfCallOnStack(const PluginCore* instance) {
    std::optional<int> outermost;
    for (const RecordCall* call = t_innermostCall; call; call = call->outer)
        if (call->instance == instance)
            outermost = call->modalDepth;
    return outermost;
}

bool contextAllowed(Rule rule, std::uint32_t context) {
    switch (rule) {
    case Rule::NoLock:
    case Rule::Either:
    case Rule::EitherProcessingFirst:
        return context < 2;
    case Rule::Processing:
        return context == 0;
    case Rule::Interface:
        return context == 1;
    default:
        return true;
    }
}

bool takesLock(Rule rule) {
    return rule != Rule::NoInstance && rule != Rule::Unlocked && rule != Rule::NoLock;
}

Atomic::CriticalSection& lockFor(PluginCore& instance, std::uint32_t context) {
    return instance.threadController().get(context == 1 ? 1 : 0);
}

// One call of the host callback, as its handler sees it. The instance is
// there for every rule but NoInstance; the record is there when the row
// checks it first.
struct Call {
    PluginCore* instance;
    std::uint32_t context;
    void* args;

    PluginCore& plugin() const { return *instance; }
    // The context the instance's operations take: 1 for the user interface,
    // 0 for anything else.
    std::int32_t side() const { return context == 1 ? 1 : 0; }
    template <typename T>
    T& record() const {
        return *static_cast<T*>(args);
    }
};

std::int32_t describe(void* args) {
    auto* record = static_cast<DescribeRecord*>(args);
    if (!record)
        return HostCallbackNoRecord;
    record->key.name[PluginKey::kNameSize - 1] = '\0';
    const PluginKey key = record->key;
    // Looked up before the out pointer is checked, so that a describe without
    // a record to fill still sets up the format's factory.
    const PluginDefinition& definition = PluginFactory::definitionFor(key);
    if (!record->description)
        return HostCallbackNoRecord;
    fillPluginDescription(definition, *record->description);
    return HostCallbackOk;
}

std::int32_t create(void* args) {
    auto* record = static_cast<CreateRecord*>(args);
    if (!record || !record->instanceOut)
        return HostCallbackNoRecord;
    *record->instanceOut = nullptr;
    PluginKey key = record->key;
    key.name[PluginKey::kNameSize - 1] = '\0';
    const String instanceText(record->instanceText, static_cast<unsigned int>(sizeof record->instanceText));
    std::unique_ptr<PluginCore> instance = PluginFactory::factoryFor(key).createPlugin(
        record->callback, record->userData, instanceText, key, record->sampleRate,
        record->channelConfiguration, record->unusedFlag, record->traceFlag != 0);
    InstanceCalls::add(instance.get());
    *record->instanceOut = instance.release();
    return HostCallbackOk;
}

std::int32_t readTrace(PluginCore& instance, void* args) {
    auto* record = static_cast<TraceRecord*>(args);
    if (!record || !record->countWord || !record->limit || !record->entryCount)
        return HostCallbackNoRecord;
    return instance.readTrace(*record);
}

std::int32_t process(PluginCore& instance, void* args) {
    auto* record = static_cast<ProcessRecord*>(args);
    if (!record)
        return HostCallbackNoRecord;
    if (record->frames == 0)
        return HostCallbackOk;
    if (record->frames < 0 || record->auxiliaryBusCount < 0)
        return HostCallbackOutOfRange;
    if (!record->channels)
        return HostCallbackNoRecord;
    // The record has room for 16 buses; a larger count is clamped to them.
    const std::int32_t buses = std::min(record->auxiliaryBusCount, ProcessRecord::kMaxAuxiliaryBuses);
    instance.beginBlock(record->blockCount, record->blockArea);
    instance.process(record->frames, record->channels, record->transport, record->flagA != 0,
                     record->flagB != 0, buses, record->auxiliaryBuses, record->auxiliaryChannelCounts);
    instance.endBlock();
    return HostCallbackOk;
}

std::int32_t editor(PluginCore& instance, EditorRecord& record) {
    switch (record.operation) {
    case 0:
        return instance.openEditor(record.parentWindow, record.x, record.y, record.value20,
                                   record.hostWindowState, record.takeFocus != 0,
                                   std::shared_ptr<UI::Frame>(), record.traceFlag != 0)
                   ? HostCallbackOk
                   : HostCallbackNoEditor;
    case 1:
        instance.closeEditor(true);
        return HostCallbackOk;
    case 2:
        instance.editorOperation2();
        return HostCallbackOk;
    case 3:
        instance.editorOperation3();
        return HostCallbackOk;
    case 4:
        instance.editorOperation4();
        return HostCallbackOk;
    case 5:
        record.queryByte = instance.editorQueryByte();
        return HostCallbackOk;
    case 6:
        record.nativeWindow = instance.editorNativeWindow();
        return HostCallbackOk;
    case 7:
        record.handled =
            instance.editorWindowMessage(record.message, record.messageParamA, record.messageParamB) ? 1 : 0;
        return HostCallbackOk;
    case 8:
        instance.setEditorPosition(record.x, record.y);
        return HostCallbackOk;
    case 9:
        instance.setEditorSize(record.width, record.height);
        return HostCallbackOk;
    case 10: {
        // Clamped in floating point, lower bound first, each bound only when
        // the definition gives one; truncated back.
        const PluginDefinition& definition = instance.definition();
        auto clamp = [](std::int32_t requested, checked_value<std::int32_t> minimum,
                        checked_value<std::int32_t> maximum) {
            float value = static_cast<float>(requested);
            if (minimum.valid)
                value = std::max(value, static_cast<float>(minimum.value));
            if (maximum.valid)
                value = std::min(value, static_cast<float>(maximum.value));
            return static_cast<std::int32_t>(value);
        };
        record.width = clamp(record.width, definition.minimumEditorWidth(), definition.maximumEditorWidth());
        record.height =
            clamp(record.height, definition.minimumEditorHeight(), definition.maximumEditorHeight());
        return HostCallbackOk;
    }
    case 11:
        record.value20 = 0;
        record.queryByte = 1;
        return HostCallbackOk;
    default:
        return HostCallbackOutOfRange;
    }
}

std::int32_t state(PluginCore& instance, StateRecord& record) {
    if (record.operation == 0) {
        record.size = instance.stateSize();
        return HostCallbackOk;
    }
    if (record.operation < 1 || record.operation > 4)
        return HostCallbackOutOfRange;
    if (record.size < 0)
        return HostCallbackOutOfRange;
    // A size without bytes is one more unusable blob: the sub-operation fails
    // through the record, as for a damaged one, without reaching the instance.
    const bool usable = record.bytes || record.size == 0;
    bool ok = true;
    switch (record.operation) {
    case 1:
        ok = usable && instance.saveStateVariant(record.size, record.bytes);
        break;
    case 2:
        ok = usable && instance.saveState(record.size, record.bytes);
        instance.setStateIsDefault(false);
        break;
    case 3:
        instance.setStateIsDefault(false);
        ok = usable && instance.restoreState(record.size, record.bytes, record.version);
        break;
    case 4: {
        bool equal = false;
        ok = usable && instance.compareState(record.size, record.bytes, record.tolerance, equal);
        if (ok)
            record.equal = equal ? 1 : 0;
        break;
    }
    }
    if (!ok)
        record.failed = 1;
    return HostCallbackOk;
}

void copyWithTerminator(char* destination, const String& text) {
    if (text.length() > 0)
        std::memcpy(destination, text.c_str(), text.length());
    destination[text.length()] = '\0';
}

std::int32_t definitionQuery(PluginCore& instance, DefinitionQueryRecord& record) {
    const PluginDefinition& definition = instance.definition();
    switch (record.query) {
    case 0:
        record.answer08 = definition.definitionQuery0(instance);
        return HostCallbackOk;
    case 1:
        record.answer10 = definition.definitionQuery1(record.index);
        return HostCallbackOk;
    case 2:
        record.answer10 = definition.definitionQuery2(record.index);
        return HostCallbackOk;
    case 3: {
        // The wrapper sizes both buffers for the product's answers.
        if (!record.text || !record.bytes)
            return HostCallbackNoRecord;
        String text;
        std::vector<std::uint8_t> bytes;
        definition.definitionQuery3(record.index, text, bytes);
        copyWithTerminator(record.text, text);
        if (!bytes.empty())
            std::memcpy(record.bytes, bytes.data(), bytes.size());
        return HostCallbackOk;
    }
    case 4:
        record.answer10 = definition.definitionQuery4(instance);
        return HostCallbackOk;
    case 5:
        if (!record.text)
            return HostCallbackNoRecord;
        copyWithTerminator(record.text, definition.definitionQuery5());
        return HostCallbackOk;
    default:
        return HostCallbackOutOfRange;
    }
}

void reportRefusal(std::uint32_t selector, const char* reason) noexcept {
    char line[200];
    std::snprintf(line, sizeof line, "PluginCoreCallback: selector %u refused: %s\n", selector, reason);
    Platform::debugOutput().write(line);
}

// ---- The selectors' handlers ----

std::int32_t describeSelector(const Call& call) {
    return describe(call.args);
}

std::int32_t createSelector(const Call& call) {
    return create(call.args);
}

std::int32_t readTraceSelector(const Call& call) {
    return readTrace(call.plugin(), call.args);
}

std::int32_t unusedSelector(const Call&) {
    return HostCallbackOutOfRange;
}

std::int32_t activateSelector(const Call& call) {
    call.plugin().activate();
    return HostCallbackOk;
}

std::int32_t deactivateSelector(const Call& call) {
    call.plugin().deactivate();
    return HostCallbackOk;
}

// Selector 7 has its own path (deleteCall); its row never runs a handler.
std::int32_t deleteSelector(const Call&) {
    return HostCallbackOutOfRange;
}

std::int32_t parameterCountSelector(const Call& call) {
    return call.plugin().parameterCount(call.record<Int32Record>().value);
}

std::int32_t describeParametersSelector(const Call& call) {
    auto& record = call.record<DescribeParametersRecord>();
    if (!record.entries && record.count > 0)
        return HostCallbackNoRecord;
    return call.plugin().describeParameters(record.count, record.entries);
}

std::int32_t getParameterSelector(const Call& call) {
    return call.plugin().getParameter(call.side(), call.record<ParameterValueRecord>());
}

std::int32_t setParameterSelector(const Call& call) {
    return call.plugin().setParameter(call.side(), call.record<ParameterValueRecord>());
}

std::int32_t elementParameterCountSelector(const Call& call) {
    return call.plugin().elementParameterCount(call.record<Int32Record>().value);
}

std::int32_t describeElementParametersSelector(const Call& call) {
    auto& record = call.record<DescribeParametersRecord>();
    if (!record.entries && record.count > 0)
        return HostCallbackNoRecord;
    return call.plugin().describeElementParameters(record.count, record.entries);
}

std::int32_t getListValueSelector(const Call& call) {
    return call.plugin().getListValue(call.side(), call.record<ParameterValueRecord>());
}

std::int32_t setListValueSelector(const Call& call) {
    return call.plugin().setListValue(call.side(), call.record<ParameterValueRecord>());
}

std::int32_t parameterAtPointSelector(const Call& call) {
    auto& record = call.record<ParameterAtPointRecord>();
    record.found = 0;
    return call.plugin().parameterAtPoint(record);
}

std::int32_t sampleRateSelector(const Call& call) {
    const auto& record = call.record<SampleRateRecord>();
    call.plugin().setSampleRateAndConfiguration(record.sampleRate, record.channelConfiguration);
    return HostCallbackOk;
}

std::int32_t latencySelector(const Call& call) {
    call.record<Int32Record>().value = call.plugin().latency(call.side());
    return HostCallbackOk;
}

std::int32_t flushSelector(const Call& call) {
    call.record<Int32Record>().value = call.plugin().flush(call.side());
    return HostCallbackOk;
}

std::int32_t processingModesSelector(const Call& call) {
    const auto& record = call.record<ProcessingModesRecord>();
    call.plugin().setProcessingModes(call.side(), record.flagA != 0, record.flagB != 0);
    return HostCallbackOk;
}

std::int32_t settleSelector(const Call& call) {
    call.plugin().onSettle();
    return HostCallbackOk;
}

std::int32_t processSelector(const Call& call) {
    return process(call.plugin(), call.args);
}

std::int32_t processAuxiliarySelector(const Call& call) {
    auto* record = static_cast<AuxiliaryProcessRecord*>(call.args);
    if (!record)
        return HostCallbackNoRecord;
    if (record->value != 0)
        call.plugin().processAuxiliary(record->value, record->wordB, record->wordC);
    return HostCallbackOk;
}

std::int32_t transformQuerySelector(const Call& call) {
    auto* record = static_cast<Int32Record*>(call.args);
    if (!record)
        return HostCallbackNoRecord;
    record->value = call.plugin().transformQuery(record->value);
    return HostCallbackOk;
}

std::int32_t transformSetValueSelector(const Call& call) {
    const auto* record = static_cast<FloatRecord*>(call.args);
    if (!record)
        return HostCallbackNoRecord;
    call.plugin().transformSetValue(record->value);
    return HostCallbackOk;
}

std::int32_t transformResetSelector(const Call& call) {
    call.plugin().transformReset();
    return HostCallbackOk;
}

std::int32_t transformExchangeSelector(const Call& call) {
    auto* record = static_cast<TransformExchangeRecord*>(call.args);
    if (!record)
        return HostCallbackNoRecord;
    bool flag = record->flag != 0;
    const bool answered = call.plugin().transformExchange(record->a, record->b, record->c, record->word,
                                                          record->areaA, flag, record->areaB);
    record->flag = flag ? 1 : 0;
    record->result = answered ? 1 : 0;
    return HostCallbackOk;
}

std::int32_t editorSelector(const Call& call) {
    auto& record = call.record<EditorRecord>();
    // Closing or resizing the editor from inside its own drawing (the
    // wrapper's drawing notification) would take apart the windows and
    // buffers being drawn on this thread's stack.
    if ((record.operation == 1 || record.operation == 9) && call.plugin().editorPaintingHere()) {
        reportRefusal(28, "called from inside the editor's drawing");
        return HostCallbackOutOfRange;
    }
    return editor(call.plugin(), record);
}

std::int32_t keyEventSelector(const Call& call) {
    auto& record = call.record<KeyEventRecord>();
    record.handled = 0;
    call.plugin().keyEvent(record);
    return HostCallbackOk;
}

std::int32_t mouseEventSelector(const Call& call) {
    auto& record = call.record<MouseEventRecord>();
    record.handled = 0;
    call.plugin().mouseEvent(record);
    return HostCallbackOk;
}

std::int32_t stateSelector(const Call& call) {
    return state(call.plugin(), call.record<StateRecord>());
}

std::int32_t transformCommandSelector(const Call& call) {
    auto& record = call.record<TransformCommandRecord>();
    if (!call.plugin().transformCommand(record.value, record.word))
        record.failed = 1;
    return HostCallbackOk;
}

std::int32_t definitionQuerySelector(const Call& call) {
    return definitionQuery(call.plugin(), call.record<DefinitionQueryRecord>());
}

std::int32_t presetCountSelector(const Call& call) {
    auto& record = call.record<Int32Record>();
    record.value = 0;
    return call.plugin().presetCount(record.value);
}

std::int32_t presetQueryASelector(const Call& call) {
    return call.plugin().presetQueryA(call.args);
}

std::int32_t presetQueryBSelector(const Call& call) {
    return call.plugin().presetQueryB(call.args);
}

std::int32_t infoQuerySelector(const Call& call) {
    return call.plugin().infoQuery(call.record<InfoQueryRecord>());
}

std::int32_t blockSizeHintSelector(const Call& call) {
    call.plugin().setBlockSizeHint(call.record<Int32Record>().value);
    return HostCallbackOk;
}

std::int32_t changedSelector(const Call& call) {
    call.plugin().changed().emit();
    return HostCallbackOk;
}

std::int32_t customDataSelector(const Call& call) {
    const auto& record = call.record<CustomDataRecord>();
    if (record.size < 0)
        return HostCallbackOutOfRange;
    if (!record.data && record.size > 0)
        return HostCallbackNoRecord;
    return call.plugin().customData(call.side(), record.code, record.size, record.data);
}

// ---- The host boundary: every selector's rule, record check and handler ----

struct SelectorRow {
    std::uint32_t selector;
    Rule rule;
    Record record;
    RunsOn runsOn;
    std::int32_t (*handler)(const Call&);
};

constexpr SelectorRow kSelectors[] = {
    {0, Rule::NoInstance, Record::ByHandler, RunsOn::Caller, describeSelector},
    {1, Rule::NoInstance, Record::ByHandler, RunsOn::Caller, createSelector},
    {2, Rule::Either, Record::ByHandler, RunsOn::Caller, readTraceSelector},
    {3, Rule::NoInstance, Record::ByHandler, RunsOn::Caller, unusedSelector},
    {4, Rule::NoInstance, Record::ByHandler, RunsOn::Caller, unusedSelector},
    {5, Rule::Either, Record::ByHandler, RunsOn::Caller, activateSelector},
    {6, Rule::Either, Record::ByHandler, RunsOn::Caller, deactivateSelector},
    {7, Rule::Unlocked, Record::ByHandler, RunsOn::InstanceThread, deleteSelector},
    {8, Rule::Either, Record::CheckedFirst, RunsOn::Caller, parameterCountSelector},
    {9, Rule::Either, Record::CheckedFirst, RunsOn::Caller, describeParametersSelector},
    {10, Rule::Either, Record::CheckedFirst, RunsOn::Caller, getParameterSelector},
    {11, Rule::Either, Record::CheckedFirst, RunsOn::Caller, setParameterSelector},
    {12, Rule::Either, Record::CheckedFirst, RunsOn::Caller, elementParameterCountSelector},
    {13, Rule::Either, Record::CheckedFirst, RunsOn::Caller, describeElementParametersSelector},
    {14, Rule::Either, Record::CheckedFirst, RunsOn::Caller, getListValueSelector},
    {15, Rule::Either, Record::CheckedFirst, RunsOn::Caller, setListValueSelector},
    {16, Rule::Either, Record::CheckedFirst, RunsOn::InstanceThread, parameterAtPointSelector},
    {17, Rule::EitherProcessingFirst, Record::CheckedFirst, RunsOn::Caller, sampleRateSelector},
    {18, Rule::Either, Record::CheckedFirst, RunsOn::Caller, latencySelector},
    {19, Rule::EitherProcessingFirst, Record::CheckedFirst, RunsOn::Caller, flushSelector},
    {20, Rule::EitherProcessingFirst, Record::CheckedFirst, RunsOn::Caller, processingModesSelector},
    {21, Rule::Processing, Record::ByHandler, RunsOn::Caller, settleSelector},
    {22, Rule::Processing, Record::ByHandler, RunsOn::Caller, processSelector},
    {23, Rule::Processing, Record::ByHandler, RunsOn::Caller, processAuxiliarySelector},
    {24, Rule::AnyValue, Record::ByHandler, RunsOn::Caller, transformQuerySelector},
    {25, Rule::AnyValue, Record::ByHandler, RunsOn::Caller, transformSetValueSelector},
    {26, Rule::AnyValue, Record::ByHandler, RunsOn::Caller, transformResetSelector},
    {27, Rule::AnyValue, Record::ByHandler, RunsOn::Caller, transformExchangeSelector},
    {28, Rule::Interface, Record::CheckedFirst, RunsOn::InstanceThread, editorSelector},
    {29, Rule::Interface, Record::CheckedFirst, RunsOn::InstanceThread, keyEventSelector},
    {30, Rule::Interface, Record::CheckedFirst, RunsOn::InstanceThread, mouseEventSelector},
    {31, Rule::Interface, Record::CheckedFirst, RunsOn::AnyThread, stateSelector},
    {32, Rule::Interface, Record::CheckedFirst, RunsOn::Caller, transformCommandSelector},
    {33, Rule::Either, Record::CheckedFirst, RunsOn::Caller, definitionQuerySelector},
    {34, Rule::Either, Record::CheckedFirst, RunsOn::Caller, presetCountSelector},
    {35, Rule::Either, Record::CheckedFirst, RunsOn::Caller, presetQueryASelector},
    {36, Rule::Either, Record::CheckedFirst, RunsOn::Caller, presetQueryBSelector},
    {37, Rule::NoLock, Record::CheckedFirst, RunsOn::Caller, infoQuerySelector},
    {38, Rule::NoLock, Record::CheckedFirst, RunsOn::Caller, blockSizeHintSelector},
    {39, Rule::Unlocked, Record::ByHandler, RunsOn::Caller, changedSelector},
    {40, Rule::Either, Record::CheckedFirst, RunsOn::InstanceThreadForEditor, customDataSelector},
};

constexpr bool everySelectorInItsRow() {
    std::uint32_t expected = 0;
    for (const SelectorRow& row : kSelectors) {
        if (row.selector != expected++ || !row.handler)
            return false;
    }
    return expected == kLastSelector + 1;
}
static_assert(everySelectorInItsRow());

// The lock of the row around its handler.
std::int32_t runLocked(const SelectorRow& row, const Call& call) {
    const RecordCall running(call.instance);
    if (!takesLock(row.rule))
        return row.handler(call);
    std::optional<ScopedLock> processingFirst;
    if (row.rule == Rule::EitherProcessingFirst && call.context == 1)
        processingFirst.emplace(call.instance->threadController().get(0));
    Atomic::CriticalSection& section = lockFor(*call.instance, call.context);
    ScopedLock lock(section);
    // The editor's calls may run a modal loop (a text entry), which lets go
    // of the user-interface lock while it waits for input.
    std::optional<Atomic::InputWaitLocks::Registration> releasable;
    if (call.context == 1)
        releasable.emplace(section);
    return row.handler(call);
}

bool belongsToInstanceThread(const SelectorRow& row, const Call& call) {
    switch (row.runsOn) {
    case RunsOn::InstanceThread:
        return true;
    case RunsOn::InstanceThreadForEditor:
        return call.context == 1 || call.record<CustomDataRecord>().code == CustomDataRecord::kEditorTextCode;
    default:
        return false;
    }
}

// A call that needs the instance's thread (the editor and its input, the
// parameter under a point, custom data for the editor): when that thread
// has ended, its caller becomes that thread. The state and the parameters
// run on any thread and never adopt: a host's autosave thread, which runs
// no loop, would take the instance's windows and timers with it. A delete
// needs no thread of its own.
bool adoptsAnEndedThread(const SelectorRow& row, const Call& call) {
    return row.selector != 7 && belongsToInstanceThread(row, call);
}

// What a call the instance's thread did not take answers: an editor that
// did not open, else a sub-operation not supported from this thread.
std::int32_t refusalCode(const SelectorRow& row, const Call& call) {
    if (row.selector == 28 && call.record<EditorRecord>().operation == 0)
        return HostCallbackNoEditor;
    return HostCallbackOutOfRange;
}

#ifndef NDEBUG
// Which thread the host may call on follows the context the rule accepts:
// context 1 is the host's user-interface thread, which is the instance's (the
// thread that created it), and context 0 its audio thread. The plug-in cannot
// tell the audio thread from any other, and a host with one thread (the test
// host) processes on its user-interface thread, so only the interface rule is
// checked: a call from another thread is reported with one line on standard
// error and then carried out as in every build (the host's fault is outside
// input: it never aborts the host, and nothing is thrown at the boundary).
bool calledOnItsThread(const SelectorRow& row, const PluginCore& instance) {
    return row.rule != Rule::Interface || row.runsOn == RunsOn::AnyThread ||
           instance.userInterfaceLoop()->isLoopThread();
}

void reportWrongThread(std::uint32_t selector) noexcept {
    char line[200];
    std::snprintf(line, sizeof line,
                  "PluginCoreCallback: selector %u called on a thread other than the instance's "
                  "user-interface thread\n",
                  selector);
    Platform::debugOutput().write(line);
}
#endif


// ---- The delete ----

std::uint32_t deleteDrainBoundMs() {
    return std::max(g_handOffTimeoutMs.load(), kDeleteDrainMinimumMs);
}

using DeleteClock = std::chrono::steady_clock;

// How long a delete may still wait, from its start: one bound for all its
// waits together, whatever the instance's thread does meanwhile.
std::uint32_t msLeftUntil(DeleteClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - DeleteClock::now()).count();
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

// Takes the instance apart, on a thread that may take its windows apart
// (its own, or one that holds its loop's work lock); on any other thread
// the windows' checks let it pass only in a teardown.
void destroyInstance(PluginCore* instance) {
    [[maybe_unused]] const Util::UiThreadCheck::Teardown teardown{};
    // Before the delete: once the memory is free, another thread may make an
    // instance at the same address and make it known.
    InstanceCalls::remove(instance);
    delete instance;
}

void leaveDelete(PluginCore* instance, const std::shared_ptr<Platform::RunLoop>& loop);

// The end of a delete that returned before it could take the instance
// apart: on the instance's thread once nothing of the instance runs there,
// else handed to that thread; on the calling thread when that thread has
// ended (nothing runs its loop, and its work lock is free then).
void finishDelete(PluginCore* instance, const std::shared_ptr<Platform::RunLoop>& loop) {
    // Whoever comes last may come while the process exits, whose handlers
    // destroy the statics a teardown reaches: begun before, the exit waits
    // for it; after, the instance goes with the process.
    const Platform::WorkBeforeExit admitted;
    if (!admitted)
        return;
    if (loop->isLoopThread()) {
        const std::lock_guard<std::recursive_mutex> work(loop->workLock());
        if (InstanceCalls::callsInFlight(instance) > 0 ||
            instance->readyToDelete() != PluginCore::DeleteReadiness::Ready) {
            leaveDelete(instance, loop);
            return;
        }
        destroyInstance(instance);
        return;
    }
    if (loop->postWork([instance, loop] { finishDelete(instance, loop); }))
        return;
    const std::lock_guard<std::recursive_mutex> work(loop->workLock());
    destroyInstance(instance);
}

// The delete returns without having taken the instance apart: a call of
// another thread is still inside it (held up in the wrapper, say, on a lock
// of the host's that the deleting thread holds), or its own code is on its
// thread's stack. The wrapper hears nothing more from it, and whoever comes
// last takes it apart: the last call in flight when it returns, else the
// instance's thread at the end of its loop's round, or as that thread ends
// when it runs no round first (RunLoop::postWork).
void leaveDelete(PluginCore* instance, const std::shared_ptr<Platform::RunLoop>& loop) {
    // Every static the teardown reaches is made by now: the exit's wait for
    // it is registered after them, so it comes before their destructors.
    Platform::WorkBeforeExit::expect();
    instance->cutOffWrapper();
    if (InstanceCalls::leaveToLastCall(instance, [instance, loop] { finishDelete(instance, loop); }))
        return;
    if (loop->postWork([instance, loop] { finishDelete(instance, loop); }))
        return;
    const std::lock_guard<std::recursive_mutex> work(loop->workLock());
    destroyInstance(instance);
}

// The delete where the instance's windows may be taken apart (see
// destroyInstance), once none of the instance's own code is on this
// thread's stack: waits for the calls of other threads to end (a thread
// that handed the delete here makes none: it is not inside another call);
// any still in flight take the instance apart after it. A call of this
// thread's own that the delete came from inside, at any depth, keeps the
// instance until it returns: the delete is left to it at once, as waiting
// for the others would not let the instance go any sooner.
std::int32_t deleteHere(PluginCore* instance, const std::shared_ptr<Platform::RunLoop>& loop,
                        DeleteClock::time_point deadline) {
    // Once the others have drained nothing new is admitted: the instance is
    // closed. A refused call still counts itself for a moment, so the count
    // is not read again here, or such a call would put the delete off.
    if (InstanceCalls::Pass::heldOnThisThread(instance) > 0 ||
        !InstanceCalls::waitForOtherCalls(instance, msLeftUntil(deadline))) {
        leaveDelete(instance, loop);
        return HostCallbackOk;
    }
    destroyInstance(instance);
    return HostCallbackOk;
}

// Selector 7, from a thread other than the instance's: it always deletes.
// The instance's thread deletes it when it takes the call, unless the
// instance's own code is on that thread's stack (a text entry's modal loop
// ran the hand-off): then that code is ended and unwinds, and the delete is
// handed over again. When that thread takes no call for the whole bound
// (it runs nothing of ours, or has ended), the delete runs here, holding
// the loop's work lock, under which nothing of that thread runs meanwhile.
// When it can get neither within the drain bound (that thread is held up
// inside the instance's code), the delete is left to that code's end. The
// bound counts from the delete's start, for the hand-off and the wait for
// other threads' calls together: a thread that keeps working (other calls
// handed to it, its code unwinding) does not put the answer off.
std::int32_t deleteFromAnotherThread(PluginCore* instance) {
    // Held here: the instance goes, and with it its reference.
    const std::shared_ptr<Platform::RunLoop> loop = instance->userInterfaceLoop();
    std::uint32_t boundMs = g_handOffTimeoutMs.load();
    const DeleteClock::time_point deadline =
        DeleteClock::now() + std::chrono::milliseconds(deleteDrainBoundMs());
    const auto pastDeadline = [deadline] {
        return DeleteClock::now() >= deadline;
    };
    for (;;) {
        bool done = false;
        std::int32_t result = HostCallbackOk;
        const auto deleteThere = [&] {
            // The instance's code on that thread's stack, inside a call into
            // the wrapper that runs a loop of the host's (the hand-off came
            // through it): nothing of ours unwinds it, so the delete is left
            // to that code's end rather than waited for.
            const auto leaveToCodeOnStack = [&] {
                leaveDelete(instance, loop);
                done = true;
            };
            if (const std::optional<int> depth = modalDepthOfCallOnStack(instance)) {
                if (UI::Native::ModalLoop::depth() <= *depth)
                    return leaveToCodeOnStack();
                UI::Native::ModalLoop::endLoopsDeeperThan(*depth);
                return;
            }
            switch (instance->readyToDelete()) {
            case PluginCore::DeleteReadiness::Unwinding:
                return;
            case PluginCore::DeleteReadiness::HeldUp:
                return leaveToCodeOnStack();
            case PluginCore::DeleteReadiness::Ready:
                break;
            }
            result = deleteHere(instance, loop, deadline);
            done = true;
        };
        if (loop->runOnLoopThreadUnless(deleteThere, boundMs, pastDeadline)) {
            if (done)
                return result;
            // The instance's thread is working: its code unwinds.
            if (pastDeadline()) {
                leaveDelete(instance, loop);
                return HostCallbackOk;
            }
            continue;
        }
        std::unique_lock<std::recursive_mutex> work(loop->workLock(), std::try_to_lock);
        if (work.owns_lock()) {
            // Between two rounds of a loop that the instance's code runs
            // inside a call-out (the host's own, say): that code returns
            // through the instance, so the instance goes after it.
            if (instance->userInterfaceCodeOnStack()) {
                leaveDelete(instance, loop);
                return HostCallbackOk;
            }
            return deleteHere(instance, loop, deadline);
        }
        if (pastDeadline()) {
            leaveDelete(instance, loop);
            return HostCallbackOk;
        }
        // The thread is inside a call of ours that takes no hand-off yet
        // (one that runs no loop): it will be out of it, or run its loop.
        // Each round waits a little at least, so that a short bound does not
        // make this a busy loop.
        boundMs = std::max<std::uint32_t>(boundMs, kDeleteRetryMinimumMs);
    }
}

// Selector 7. New calls on the instance are refused from here on, and the
// calls queued for its thread are withdrawn.
std::int32_t deleteCall(const Call& call) {
    // A delete always completes, within its bound: the host's cancellation
    // of this thread meanwhile waits for its end.
    const Platform::CancellationDeferred completes;
    PluginCore* instance = call.instance;
    InstanceCalls::Close closed = InstanceCalls::Close::Unknown;
    {
        // Held until the instance is closed, so that the instance closed is
        // the one looked at: while a call on it is counted, nothing takes
        // it apart and no other instance takes its address. Refused for an
        // address that names no instance open to calls (a second delete,
        // or one of an instance gone), which closes nothing.
        const InstanceCalls::Pass pass(instance);
        if (!pass) {
            if (InstanceCalls::isBeingDeleted(instance))
                reportRefusal(7, "the instance is being deleted already");
            return HostCallbackNoInstance;
        }
        // Waiting for the instance's thread from inside another call could
        // wait for a lock that call holds. Decided before the close, so that
        // a refused delete changes nothing: its owner's calls and delete go
        // on as if it had never been made. The answer holds meanwhile: only
        // an ended thread's instance moves to another thread.
        if (t_callDepth > 1 && !instance->userInterfaceLoop()->isLoopThread()) {
            reportRefusal(7, "called from inside another call, off the instance's user-interface thread");
            return HostCallbackOutOfRange;
        }
        closed = InstanceCalls::close(instance);
    }
    if (closed != InstanceCalls::Close::Closed) {
        reportRefusal(7, "the instance is being deleted already");
        return HostCallbackNoInstance;
    }
    const std::shared_ptr<Platform::RunLoop> loop = instance->userInterfaceLoop();
    const bool onItsThread = loop->isLoopThread();
    if (!onItsThread)
        return deleteFromAnotherThread(instance);
    // Its user-interface code may be on this stack (the wrapper deletes
    // from inside one of its calls out, a timer's "begin" say, or from a
    // paint's notification): that code returns through the instance, so
    // the instance goes once it has.
    const std::lock_guard<std::recursive_mutex> work(loop->workLock());
    if (instance->readyToDelete() != PluginCore::DeleteReadiness::Ready) {
        leaveDelete(instance, loop);
        return HostCallbackOk;
    }
    return deleteHere(instance, loop, DeleteClock::now() + std::chrono::milliseconds(deleteDrainBoundMs()));
}

// Runs the call on the instance's user-interface thread while this one
// waits; the lock is taken there, so this thread holds none while it waits.
// A delete of the instance withdraws the call.
std::int32_t runOnInstanceThread(const SelectorRow& row, const Call& call) {
    // The outer call may hold the instance's lock, which the instance's
    // thread would wait for while this one waits for it.
    if (t_callDepth > 1) {
        reportRefusal(row.selector,
                      "called from inside another call, off the instance's user-interface thread");
        return refusalCode(row, call);
    }
    const PluginCore* instance = call.instance;
    const std::shared_ptr<Platform::RunLoop> loop = call.instance->userInterfaceLoop();
    std::int32_t result = HostCallbackOk;
    bool withdrawn = false;
    const auto work = [&] {
        if (InstanceCalls::isClosing(instance)) {
            withdrawn = true;
            return;
        }
        result = runLocked(row, call);
    };
    const bool ran = loop->runOnLoopThreadUnless(work, g_handOffTimeoutMs.load(),
                                                 [instance] { return InstanceCalls::isClosing(instance); });
    if (ran && !withdrawn)
        return result;
    if (withdrawn || InstanceCalls::isClosing(instance)) {
        reportRefusal(row.selector, "the instance was deleted while the call waited for its thread");
        return HostCallbackNoInstance;
    }
    reportRefusal(row.selector, "the instance's user-interface thread did not take the call");
    return refusalCode(row, call);
}

} // namespace

std::uint32_t HostCallbackDispatcher::setHandOffTimeoutMs(std::uint32_t timeoutMs) {
    return g_handOffTimeoutMs.exchange(timeoutMs);
}

bool HostCallbackDispatcher::modalLoopInCallOn(const PluginCore* instance) {
    const std::optional<int> depth = modalDepthOfCallOnStack(instance);
    return depth && UI::Native::ModalLoop::depth() > *depth;
}

std::int32_t HostCallbackDispatcher::dispatch(std::int32_t api, std::uint32_t selector, std::uint32_t context,
                                              PluginCore* instance, void* args) {
    const CallDepth depth;
    if (api != PluginCore::kApiVersion)
        return HostCallbackWrongApi;
    if (selector > kLastSelector)
        return HostCallbackBadSelector;
    const SelectorRow& row = kSelectors[selector];
    const Call call{instance, context, args};
    if (row.rule == Rule::NoInstance)
        return row.handler(call);

    if (!instance)
        return HostCallbackNoInstance;
    if (row.record == Record::CheckedFirst && !args)
        return HostCallbackNoRecord;
    if (!contextAllowed(row.rule, context))
        return HostCallbackBadContext;
    if (selector == 7)
        return deleteCall(call);
    // Held to the end of the call, so that a delete on another thread waits
    // for it; refused once a delete has begun.
    const InstanceCalls::Pass pass(instance);
    if (!pass)
        return HostCallbackNoInstance;
    // The audio thread's blocks reach no window and wait for no other
    // thread: they take only their own lock.
    if (row.rule == Rule::Processing)
        return runLocked(row, call);
    if (adoptsAnEndedThread(row, call))
        instance->adoptIfUserInterfaceThreadEnded();
#ifndef NDEBUG
    if (!calledOnItsThread(row, *instance))
        reportWrongThread(selector);
#endif
    const std::shared_ptr<Platform::RunLoop> loop = instance->userInterfaceLoop();
    if (!loop->isLoopThread()) {
        if (!belongsToInstanceThread(row, call))
            return runLocked(row, call);
        if (row.selector == 16) {
            // Without an editor there is nothing under the point: answered
            // here at once, without the user-interface lock, which the
            // instance's thread may hold while it waits in the wrapper for
            // this caller.
            call.record<ParameterAtPointRecord>().found = 0;
            if (!instance->hasEditor())
                return HostCallbackOk;
        }
        return runOnInstanceThread(row, call);
    }
    // On the loop's own thread the call may reach its windows: another
    // thread doing that thread's work (a delete it did not take) holds the
    // work lock meanwhile.
    const std::lock_guard<std::recursive_mutex> work(loop->workLock());
    return runLocked(row, call);
}
