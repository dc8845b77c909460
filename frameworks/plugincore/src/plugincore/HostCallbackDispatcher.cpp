#include "plugincore/HostCallbackDispatcher.h"

#include "kvbase/util/CriticalSection.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCore.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/ThreadController.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace {

using ScopedLock = Atomic::CriticalSection::ScopedLock;

constexpr std::uint32_t kLastSelector = 40;

// How a selector's context index is checked and which lock it takes.
enum class ContextRule {
    None,       // no context check, no lock
    NoLock,     // context below 2, no lock
    Either,     // context below 2, the lock of the context
    AnyValue,   // any context, the lock of the context (1: user interface, else processing)
    Processing, // context exactly 0, the processing lock
    Interface,  // context exactly 1, the user-interface lock
};

bool contextAllowed(ContextRule rule, std::uint32_t context) {
    switch (rule) {
    case ContextRule::NoLock:
    case ContextRule::Either:
        return context < 2;
    case ContextRule::Processing:
        return context == 0;
    case ContextRule::Interface:
        return context == 1;
    default:
        return true;
    }
}

Atomic::CriticalSection& lockFor(PluginCore& instance, std::uint32_t context) {
    return instance.threadController().get(context == 1 ? 1 : 0);
}

// The instance's two locks are always taken processing lock first. These
// operations need the processing lock as well when the user-interface
// context calls them (re-setup, flushing the elements, settling them), so
// there the host callback takes it before the user-interface lock: taken
// inside, it would wait for an audio thread that itself waits for the
// user-interface lock in a re-setup.
constexpr std::uint32_t kProcessingLockFirstInInterfaceContext[] = {17, 19, 20};

bool takesProcessingLockFirst(std::uint32_t selector, std::uint32_t context) {
    return context == 1 && std::find(std::begin(kProcessingLockFirstInInterfaceContext),
                                     std::end(kProcessingLockFirstInInterfaceContext),
                                     selector) != std::end(kProcessingLockFirstInInterfaceContext);
}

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

ContextRule ruleOf(std::uint32_t selector) {
    switch (selector) {
    case 7:
    case 39:
        return ContextRule::None;
    case 37:
    case 38:
        return ContextRule::NoLock;
    case 21:
    case 22:
    case 23:
        return ContextRule::Processing;
    case 24:
    case 25:
    case 26:
    case 27:
        return ContextRule::AnyValue;
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
        return ContextRule::Interface;
    default:
        return ContextRule::Either;
    }
}

// Whether the record is checked before the lock; the others look at it
// inside the lock (or do not read one).
bool recordCheckedFirst(std::uint32_t selector) {
    switch (selector) {
    case 2:
    case 5:
    case 6:
    case 7:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 39:
        return false;
    default:
        return true;
    }
}

std::int32_t runLocked(std::uint32_t selector, std::uint32_t context, PluginCore& instance, void* args) {
    const int ctx = context == 1 ? 1 : 0;
    switch (selector) {
    case 2:
        return readTrace(instance, args);
    case 5:
        instance.activate();
        return HostCallbackOk;
    case 6:
        instance.deactivate();
        return HostCallbackOk;
    case 8:
        return instance.parameterCount(static_cast<Int32Record*>(args)->value);
    case 9:
    case 13: {
        auto* record = static_cast<DescribeParametersRecord*>(args);
        if (!record->entries && record->count > 0)
            return HostCallbackNoRecord;
        return selector == 9 ? instance.describeParameters(record->count, record->entries)
                             : instance.describeElementParameters(record->count, record->entries);
    }
    case 10:
        return instance.getParameter(ctx, *static_cast<ParameterValueRecord*>(args));
    case 11:
        return instance.setParameter(ctx, *static_cast<ParameterValueRecord*>(args));
    case 12:
        return instance.elementParameterCount(static_cast<Int32Record*>(args)->value);
    case 14:
        return instance.getListValue(ctx, *static_cast<ParameterValueRecord*>(args));
    case 15:
        return instance.setListValue(ctx, *static_cast<ParameterValueRecord*>(args));
    case 16: {
        auto* record = static_cast<ParameterAtPointRecord*>(args);
        record->found = 0;
        return instance.parameterAtPoint(*record);
    }
    case 17: {
        const auto* record = static_cast<SampleRateRecord*>(args);
        instance.setSampleRateAndConfiguration(record->sampleRate, record->channelConfiguration);
        return HostCallbackOk;
    }
    case 18:
        static_cast<Int32Record*>(args)->value = instance.latency(ctx);
        return HostCallbackOk;
    case 19:
        static_cast<Int32Record*>(args)->value = instance.flush(ctx);
        return HostCallbackOk;
    case 20: {
        const auto* record = static_cast<ProcessingModesRecord*>(args);
        instance.setProcessingModes(ctx, record->flagA != 0, record->flagB != 0);
        return HostCallbackOk;
    }
    case 21:
        instance.onSettle();
        return HostCallbackOk;
    case 22:
        return process(instance, args);
    case 23: {
        auto* record = static_cast<AuxiliaryProcessRecord*>(args);
        if (!record)
            return HostCallbackNoRecord;
        if (record->value != 0)
            instance.processAuxiliary(record->value, record->wordB, record->wordC);
        return HostCallbackOk;
    }
    case 24: {
        auto* record = static_cast<Int32Record*>(args);
        if (!record)
            return HostCallbackNoRecord;
        record->value = instance.transformQuery(record->value);
        return HostCallbackOk;
    }
    case 25: {
        const auto* record = static_cast<FloatRecord*>(args);
        if (!record)
            return HostCallbackNoRecord;
        instance.transformSetValue(record->value);
        return HostCallbackOk;
    }
    case 26:
        instance.transformReset();
        return HostCallbackOk;
    case 27: {
        auto* record = static_cast<TransformExchangeRecord*>(args);
        if (!record)
            return HostCallbackNoRecord;
        bool flag = record->flag != 0;
        const bool answered = instance.transformExchange(record->a, record->b, record->c, record->word,
                                                         record->areaA, flag, record->areaB);
        record->flag = flag ? 1 : 0;
        record->result = answered ? 1 : 0;
        return HostCallbackOk;
    }
    case 28:
        return editor(instance, *static_cast<EditorRecord*>(args));
    case 29: {
        auto* record = static_cast<KeyEventRecord*>(args);
        record->handled = 0;
        instance.keyEvent(*record);
        return HostCallbackOk;
    }
    case 30: {
        auto* record = static_cast<MouseEventRecord*>(args);
        record->handled = 0;
        instance.mouseEvent(*record);
        return HostCallbackOk;
    }
    case 31:
        return state(instance, *static_cast<StateRecord*>(args));
    case 32: {
        auto* record = static_cast<TransformCommandRecord*>(args);
        if (!instance.transformCommand(record->value, record->word))
            record->failed = 1;
        return HostCallbackOk;
    }
    case 33:
        return definitionQuery(instance, *static_cast<DefinitionQueryRecord*>(args));
    case 34: {
        auto* record = static_cast<Int32Record*>(args);
        record->value = 0;
        return instance.presetCount(record->value);
    }
    case 35:
        return instance.presetQueryA(args);
    case 36:
        return instance.presetQueryB(args);
    case 40: {
        const auto* record = static_cast<CustomDataRecord*>(args);
        if (record->size < 0)
            return HostCallbackOutOfRange;
        if (!record->data && record->size > 0)
            return HostCallbackNoRecord;
        return instance.customData(ctx, record->code, record->size, record->data);
    }
    default:
        return HostCallbackOutOfRange;
    }
}

} // namespace

std::int32_t HostCallbackDispatcher::dispatch(std::int32_t api, std::uint32_t selector, std::uint32_t context,
                                              PluginCore* instance, void* args) {
    if (api != PluginCore::kApiVersion)
        return HostCallbackWrongApi;
    if (selector > kLastSelector)
        return HostCallbackBadSelector;
    switch (selector) {
    case 0:
        return describe(args);
    case 1:
        return create(args);
    case 3:
    case 4:
        return HostCallbackOutOfRange;
    default:
        break;
    }

    if (!instance)
        return HostCallbackNoInstance;
    if (recordCheckedFirst(selector) && !args)
        return HostCallbackNoRecord;
    const ContextRule rule = ruleOf(selector);
    if (!contextAllowed(rule, context))
        return HostCallbackBadContext;

    switch (selector) {
    case 7:
        // The wrapper guarantees that no other call on the instance is in flight.
        delete instance;
        return HostCallbackOk;
    case 37:
        return instance->infoQuery(*static_cast<InfoQueryRecord*>(args));
    case 38:
        instance->setBlockSizeHint(static_cast<Int32Record*>(args)->value);
        return HostCallbackOk;
    case 39:
        instance->changed().emit();
        return HostCallbackOk;
    default:
        break;
    }

    std::optional<ScopedLock> processingFirst;
    if (takesProcessingLockFirst(selector, context))
        processingFirst.emplace(instance->threadController().get(0));
    ScopedLock lock(lockFor(*instance, context));
    return runLocked(selector, context, *instance, args);
}
