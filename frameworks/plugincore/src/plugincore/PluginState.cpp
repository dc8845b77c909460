// The plug-in state: the dictionary the host stores in its session and the
// undo history keeps, written as typed JSON, compressed into the state blob,
// and restored along the version keys.

#include "plugincore/Plugin.h"

#include "dsp/set/DSPSetBase.h"
#include "dsp/set/ElementParamData.h"
#include "kvbase/context/ContextBase.h"
#include "kvbase/context/TypedJson.h"
#include "platform/RunLoop.h"
#include "plugincore/HostDetection.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginStateBlob.h"
#include "plugincore/TransformBase.h"

#include <limits>
#include <utility>

namespace {

// These strings are part of the stored format. Renaming one makes find() miss the entry in states
// saved earlier, and the restore then skips that part.
const String kDspStateKey("DSP State");
const String kContextStateKey("Context State");
const String kSessionUuidKey("Session UUID");
const String kMajorVersionKey("Major Version");
const String kMinorVersionKey("Minor Version");
const String kDefaultStateKey("PT Default State");

constexpr std::uint32_t kMajorVersion = 1;
constexpr std::uint32_t kMinorVersion = 1;
// Only this history scope keeps the session identity in the state.
constexpr std::int32_t kSessionHistoryScope = 2;

// An entry of another type counts as missing, so callers can use the typed accessor without a
// further check. The pointer refers into the dictionary and is good only while that entry exists.
const Context::Value* find(const Context::Dictionary& dictionary, const String& key,
                           Context::Value::Tag tag) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || found->second.tag() != tag)
        return nullptr;
    return &found->second;
}

// What the major version says about the dictionary.
enum class Layout { Legacy, Version1, Unknown };

// A missing major version, or one that is not an unsigned integer, means the legacy layout. Major
// 1 is Version1 and 2 is Unknown; the minor version is not consulted, so raising it alone keeps a
// state readable here.
Layout layoutOf(const Context::Dictionary& state) {
    const Context::Value* major = find(state, kMajorVersionKey, Context::Value::Tag::UInt);
    if (!major)
        return Layout::Legacy;
    return major->asUInt() == kMajorVersion ? Layout::Version1 : Layout::Unknown;
}

} // namespace

// ---- Selector 31 ----

std::int32_t Plugin::stateSize() {
    // The whole state is built and compressed just to learn its size, and saveState() does it
    // afresh, so the answer holds only while the state stays unchanged.
    return blobSize(stateToJson(saveStateDictionary()));
}

// Writes the element defaults and the context's alternate state instead of the current values, and
// does not call the transform's beforeSaveState().
bool Plugin::saveStateVariant(std::int32_t size, std::uint8_t* bytes) {
    return writeDefaultState(size, bytes);
}

bool Plugin::saveState(std::int32_t size, std::uint8_t* bytes) {
    // Must come before writeState(), which builds the dictionary, so that changes the transform
    // makes here are included.
    m_transform->beforeSaveState(size, bytes);
    return writeState(size, bytes);
}

bool Plugin::restoreState(std::int32_t size, const std::uint8_t* bytes, std::int32_t version) {
    std::vector<std::uint8_t> text;
    // An unreadable blob is turned down before the editor, the elements or the history have been
    // touched.
    if (PluginStateBlob::readBlob(size, bytes, text) != PluginStateBlob::ReadStatus::Ok)
        return false;

    // An editor lives on its own thread: restored from another, it hears of
    // it there, afterwards.
    const bool editorHere = m_editor && userInterfaceLoop()->isLoopThread();
    if (editorHere)
        m_editor->stateWillRestore();
    dspSet().UpdateControllers();
    bool result = true;
    // A state older than the definition's version goes to the transform as raw text. Only this
    // branch can make the result false; the JSON branch reports true even when the layout is
    // unknown and nothing was applied.
    if (version < definition().stateVersion()) {
        // The transform's legacy reader takes an int32 length.
        result = text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) &&
                 restoreLegacyState(static_cast<std::int32_t>(text.size()), text.data(), version);
    } else {
        restoreFromJson(std::string(text.begin(), text.end()));
    }
    // Runs after a failed legacy restore as well, since the reader may have changed part of the
    // state before giving up.
    m_transform->afterStateChange();
    historyChanged();
    if (editorHere)
        m_editor->stateRestored();
    else if (m_editor)
        postEditorWork(EditorWork::StateRestored);
    return result;
}

// The return value says whether a comparison took place, so it has to be checked before equal: an
// unreadable blob returns false with equal still true. Only element parameters are compared, not
// the context state or the session identity.
bool Plugin::compareState(std::int32_t size, const std::uint8_t* bytes, float tolerance, bool& equal) {
    equal = true;
    std::vector<std::uint8_t> text;
    if (PluginStateBlob::readBlob(size, bytes, text) != PluginStateBlob::ReadStatus::Ok)
        return false;
    const Context::Dictionary state = jsonToState(std::string(text.begin(), text.end()));

    // Pointed to, not copied: a state may nest deep (restoreVersion1).
    const Context::Dictionary none;
    // Stays in use when a version 1 state has no element dictionary, so the comparison runs
    // against an empty one.
    const Context::Dictionary* entries = &none;
    switch (layoutOf(state)) {
    case Layout::Legacy:
        entries = &state;
        break;
    case Layout::Version1:
        if (const Context::Value* dsp = find(state, kDspStateKey, Context::Value::Tag::Dictionary))
            entries = &dsp->asDictionary();
        break;
    case Layout::Unknown:
        // A later version's state is nothing this instance can compare.
        return true;
    }
    const checked_value<bool> same = DSP::ElementParamData::CompareAll(dspSet(), *entries, tolerance);
    if (!same.valid) {
        equal = false;
        return false;
    }
    equal = same.value;
    return true;
}

// ---- Dictionaries ----

std::string Plugin::stateToJson(const Context::Dictionary& state) {
    return Context::dictionaryToJsonText(state);
}

Context::Dictionary Plugin::jsonToState(const std::string& text) {
    // The reader drops a final NUL, which older writers stored and counted.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    checked_value<Context::Dictionary> state = Context::dictionaryFromJsonBytes(bytes);
    // Unreadable text becomes an empty dictionary. Having no major version, it is then handled as
    // a legacy state without entries.
    return state.valid ? std::move(state.value) : Context::Dictionary();
}

Context::Dictionary Plugin::saveStateDictionary() {
    Context::Dictionary state;
    state[kDspStateKey] = Context::Value(saveDspState());
    state[kContextStateKey] = Context::Value(saveContextState());
    if (definition().historyScope() == kSessionHistoryScope)
        state[kSessionUuidKey] = Context::Value(m_sessionIdentity.toString());
    state[kMajorVersionKey] = Context::Value(kMajorVersion);
    state[kMinorVersionKey] = Context::Value(kMinorVersion);
    // Written for one host only. On restore the flag makes restoreContextState() choose
    // setDefaultState() over setState().
    if (HostDetection::detectHost() == HostDetection::kProTools)
        state[kDefaultStateKey] = Context::Value(stateIsDefault());
    return state;
}

Context::Dictionary Plugin::saveDspState() {
    return DSP::ElementParamData::WriteAll(dspSet());
}

Context::Dictionary Plugin::saveContextState() {
    return m_context->getState();
}

// Has the same layout as saveStateDictionary(), so restoreVersion1() reads both. The session
// identity is the current one, and the default flag is left out, so restoring this takes the
// setState() path.
Context::Dictionary Plugin::saveDefaultStateDictionary() {
    Context::Dictionary state;
    state[kDspStateKey] = Context::Value(saveDspDefaults());
    state[kContextStateKey] = Context::Value(saveContextDefaults());
    if (definition().historyScope() == kSessionHistoryScope)
        state[kSessionUuidKey] = Context::Value(m_sessionIdentity.toString());
    state[kMajorVersionKey] = Context::Value(kMajorVersion);
    state[kMinorVersionKey] = Context::Value(kMinorVersion);
    return state;
}

Context::Dictionary Plugin::saveDspDefaults() {
    return DSP::ElementParamData::WriteAllDefaults(dspSet());
}

Context::Dictionary Plugin::saveContextDefaults() {
    return m_context->getAlternateState();
}

// ---- Restoring ----

void Plugin::restoreFromJson(const std::string& text) {
    Context::Dictionary state = jsonToState(text);
    switch (layoutOf(state)) {
    case Layout::Legacy:
        restoreLegacyDictionary(state);
        break;
    case Layout::Version1:
        restoreVersion1(state);
        break;
    // A major version this code does not know leaves the elements, context and session as they
    // are.
    case Layout::Unknown:
        break;
    }
}

// Legacy states keep the element entries at the top level, where version 1 nests them under their
// own key, and carry no context or session part that is read here.
void Plugin::restoreLegacyDictionary(const Context::Dictionary& state) {
    std::vector<DSP::ElementParamData> entries = DSP::ElementParamData::ReadAll(state);
    DSP::ElementParamData::ApplyAll(dspSet(), entries);
}

// The session comes last, so listeners to its signal find the elements and context already
// restored. The dictionary is not const because restoreContextState() moves the context part out
// of it.
void Plugin::restoreVersion1(Context::Dictionary& state) {
    restoreDspState(state);
    restoreContextState(state);

    if (definition().historyScope() != kSessionHistoryScope)
        return;
    const Context::Value* session = find(state, kSessionUuidKey, Context::Value::Tag::String);
    if (!session)
        return;
    const Util::Uuid restored = Util::Uuid::fromString(session->asString());
    // Compared before the identity is overwritten; restoring the same session again emits nothing.
    const bool changed = !(restored == m_sessionIdentity);
    m_sessionIdentity = restored;
    if (changed)
        sessionChanged().emit();
}

void Plugin::restoreDspState(const Context::Dictionary& state) {
    const Context::Value* dsp = find(state, kDspStateKey, Context::Value::Tag::Dictionary);
    if (!dsp)
        return;
    std::vector<DSP::ElementParamData> entries = DSP::ElementParamData::ReadAll(dsp->asDictionary());
    DSP::ElementParamData::ApplyAll(dspSet(), entries);
}

void Plugin::restoreContextState(Context::Dictionary& state) {
    const Context::Value* isDefault = find(state, kDefaultStateKey, Context::Value::Tag::Bool);
    const bool defaultState = isDefault && isDefault->asBool();
    const auto context = state.find(kContextStateKey);
    if (context == state.end() || context->second.tag() != Context::Value::Tag::Dictionary)
        return;
    // Moved rather than copied because the state may nest deep. The caller's entry is left without
    // its content, so nothing may read it afterwards.
    Context::Dictionary contextState = std::move(context->second.asDictionary());
    if (defaultState)
        m_context->setDefaultState(std::move(contextState));
    else
        m_context->setState(std::move(contextState));
}

bool Plugin::restoreLegacyState(std::int32_t size, const std::uint8_t* bytes, std::int32_t version) {
    return m_transform->restoreLegacyState(size, bytes, version);
}

// ---- Blobs ----

bool Plugin::writeState(std::int32_t size, std::uint8_t* bytes) {
    return writeBlob(stateToJson(saveStateDictionary()), size, bytes);
}

bool Plugin::writeDefaultState(std::int32_t size, std::uint8_t* bytes) {
    return writeBlob(stateToJson(saveDefaultStateDictionary()), size, bytes);
}

bool Plugin::writeBlob(const std::string& text, std::int32_t size, std::uint8_t* bytes) {
    // The uncompressed length is handed over along with the compressed bytes, so both must come
    // from the same text.
    return PluginStateBlob::writeCompressed(text.size(), compressJson(text), size, bytes);
}

std::int32_t Plugin::blobSize(const std::string& text) {
    // 0 tells the host there is no state to copy: a text that cannot be
    // compressed or whose blob the int32 size of selector 31 cannot carry.
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return 0;
    const std::vector<std::uint8_t> compressed = compressJson(text);
    // The header size is subtracted from the limit instead of added to the data, so the check
    // cannot overflow. The largest blob accepted is exactly 2147483647 bytes, header included,
    // which makes the cast below lossless.
    if (compressed.empty() ||
        compressed.size() >
            static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - PluginStateBlob::kHeaderSize)
        return 0;
    return static_cast<std::int32_t>(PluginStateBlob::kHeaderSize + compressed.size());
}

std::vector<std::uint8_t> Plugin::compressJson(const std::string& text) {
    return PluginStateBlob::compressText(text);
}
