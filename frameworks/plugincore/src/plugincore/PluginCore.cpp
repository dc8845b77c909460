/*
 * Holds the common part of a plug-in instance: the constructor picks a factory from the creation
 * key and takes the creating thread's run loop, and the send and query functions carry requests to
 * the wrapper. Arguments travel in a record on the caller's stack through callWrapper(), which
 * drops the call once the wrapper is cut off. The host's name and version are fetched when first
 * needed and kept. The user-interface loop has its own mutex and changes hands in
 * adoptIfUserInterfaceThreadEnded().
 */
#include "plugincore/PluginCore.h"

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/Translator.h"
#include "platform/RunLoop.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/ThreadController.h"
#include "plugincore/WrapperCallbackRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Host names are short; a length beyond this is the wrapper's mistake and is
// not read.
constexpr std::int32_t kMaxHostNameBytes = 1024;

// The first `length` bytes of text, cut back so that no character is split.
String boundedText(const char* text, std::int32_t length, std::int32_t limit) {
    if (!text || length <= 0)
        return String("");
    std::int32_t cut = std::min(length, limit);
    // text[cut] is the first byte left out. While it is a UTF-8 continuation byte, the cut lies
    // inside a character and moves back to its lead byte: with limit 1024 and a three-byte
    // character at bytes 1022 to 1024, cut goes from 1024 to 1022. A text within the limit is
    // taken whole, and text[length] is not read.
    if (cut < length)
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
    return String(text, static_cast<unsigned int>(cut));
}

} // namespace

PluginCore::PluginCore(WrapperCallbackFunction callback, void* userData, const String& instanceText,
                       const PluginKey& key)
    : m_key(key) {
    // Must come before the factory lookup and readLanguageOverride(), which both use this copy of
    // the key.
    m_key.name[PluginKey::kNameSize - 1] = '\0';
    m_factory = PluginFactory::sharedFactoryFor(m_key);
    // The definition belongs to the factory, so this pointer stays good only as long as m_factory
    // is held.
    m_definition = &m_factory->definition();
    m_wrapper = HookCallWrapper{this, &PluginCore::hookBefore, &PluginCore::hookAfter, callback};
    m_userData = userData;
    m_instanceText = instanceText;
    m_format = m_key.format;
    m_threadController = std::make_unique<ThreadController>(String("PluginCore"));
    m_userInterfaceLoop = Platform::RunLoop::forCurrentThread();
    readLanguageOverride();
}

// Defined here because the header only declares ThreadController, and destroying the unique_ptr
// needs the complete type.
PluginCore::~PluginCore() = default;

void PluginCore::readLanguageOverride() {
    const String name(m_key.name, static_cast<unsigned int>(PluginKey::kNameSize - 1));
    // Items are separated by '|': in "A|Lang:xx" the second item matches and "xx" is looked up.
    // When several items give an accepted index, the last one wins.
    for (const String& item : name.split('|')) {
        if (!item.startsWith(String("Lang:"), false))
            continue;
        const int index = Language::indexFromCode(item.mid(5));
        // Indices 0 to 6 are accepted; with any other the override keeps what it had, which is
        // invalid if no earlier item matched.
        if (index >= 0 && index < 7)
            m_languageOverride = checked_value<int>(index);
    }
}

bool PluginCore::compareState(std::int32_t, const std::uint8_t*, float, bool& equal) {
    equal = false;
    return true;
}

std::shared_ptr<Platform::RunLoop> PluginCore::userInterfaceLoop() const {
    // The caller gets its own shared_ptr, so the loop outlives the lock even if another thread
    // replaces the member right afterwards.
    const std::lock_guard<std::mutex> lock(m_userInterfaceLoopMutex);
    return m_userInterfaceLoop;
}

void PluginCore::adoptIfUserInterfaceThreadEnded() {
    // A first look without the user-interface lock, so that the usual case, a living thread, does
    // not wait for it.
    if (!userInterfaceLoop()->loopThreadEnded())
        return;
    Atomic::CriticalSection::ScopedLock lock(m_threadController->get(1));
    // Another thread may have adopted it while this one waited.
    if (!userInterfaceLoop()->loopThreadEnded())
        return;
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    // Runs before the member is replaced, so an override still finds the ended thread's loop in
    // userInterfaceLoop(). The loop mutex is not yet held here: that getter takes it, and it is
    // not recursive. If the move throws, the old loop stays and a later call tries again.
    moveUserInterfaceWork();
    const std::lock_guard<std::mutex> guard(m_userInterfaceLoopMutex);
    m_userInterfaceLoop = std::move(loop);
}

void PluginCore::moveUserInterfaceWork() {}

bool PluginCore::hasEditor() const {
    return false;
}

bool PluginCore::editorPaintingHere() const {
    return false;
}

PluginCore::DeleteReadiness PluginCore::readyToDelete() {
    return DeleteReadiness::Ready;
}

void PluginCore::beforeWrapperCall(std::int32_t, std::int32_t, std::int32_t) {}

void PluginCore::afterWrapperCall() {}

void PluginCore::beginBlock(std::int32_t, void*) {}

void PluginCore::endBlock() {}

void PluginCore::processAuxiliary(std::int32_t, std::uintptr_t, std::uintptr_t) {}

bool PluginCore::transformCommand(std::int32_t, std::uintptr_t) {
    return false;
}

void PluginCore::hookBefore(PluginCore* core, std::int32_t api, std::int32_t selector, std::int32_t context) {
    core->beforeWrapperCall(api, selector, context);
}

void PluginCore::hookAfter(PluginCore* core) {
    core->afterWrapperCall();
}

std::int32_t PluginCore::callWrapper(std::int32_t selector, std::int32_t context, void* args) {
    // The acquire pairs with the release in cutOffWrapper(). The flag is read once, so a call
    // already past this test still reaches the wrapper.
    if (m_wrapperCutOff.load(std::memory_order_acquire))
        return HookCallWrapper::kNotHandled;
    return m_wrapper(kApiVersion, selector, context, m_userData, args);
}

void PluginCore::sendAutomation(std::int32_t gesture, std::int32_t hostIndex, float value) {
    AutomationRecord record{gesture, hostIndex, value};
    callWrapper(WrapperAutomation, 1, &record);
}

void PluginCore::sendLatency(std::int32_t context, std::int32_t samples) {
    LatencyRecord record{samples};
    callWrapper(WrapperLatency, context, &record);
}

std::int32_t PluginCore::sendHostRequest() {
    return callWrapper(WrapperHostRequest, 1, nullptr);
}

void PluginCore::sendUserInterfaceEnd() {
    callWrapper(WrapperUserInterfaceEnd, 1, nullptr);
}

void PluginCore::sendUserInterfaceBegin() {
    callWrapper(WrapperUserInterfaceBegin, 1, nullptr);
}

void PluginCore::fetchHostInfo() {
    HostInfoRecord record{};
    // On any answer but 0 the name and version already held stay as they are. On 0 the name is
    // replaced, even by an empty one, while an unusable version leaves the earlier one.
    if (callWrapper(WrapperHostInfo, 1, &record) != 0)
        return;
    m_hostName = boundedText(record.name, record.nameLength, kMaxHostNameBytes);
    // A version that is not a number is as good as none.
    if (record.version != 0.0f && std::isfinite(record.version))
        m_hostVersion = checked_value<float>(record.version);
}

bool PluginCore::sendParameterMouseEvent(std::int32_t action, bool rightButton, std::uint32_t eventFlags,
                                         const std::vector<std::int32_t>& hostIndices) {
    if (hostIndices.empty())
        return false;
    ParameterMouseEventRecord record{};
    record.action = action;
    record.rightButton = rightButton ? 1 : 0;
    // Each modifier field holds the masked bit itself, not 1: eventFlags 0x18 gives 16 in
    // modifier10, 8 in modifier08 and 0 in the other two.
    record.modifier10 = static_cast<std::int32_t>(eventFlags & 0x10);
    record.modifier08 = static_cast<std::int32_t>(eventFlags & 0x08);
    record.modifier40 = static_cast<std::int32_t>(eventFlags & 0x40);
    record.modifier20 = static_cast<std::int32_t>(eventFlags & 0x20);
    // Bounds the copy to the record's fixed array; indexCount then tells the wrapper the number
    // copied, not the number passed in.
    const std::size_t count =
        std::min(hostIndices.size(), static_cast<std::size_t>(ParameterMouseEventRecord::kMaxIndices));
    std::copy_n(hostIndices.begin(), count, record.hostIndices);
    record.indexCount = static_cast<std::int32_t>(count);
    record.answer = 0;
    // Both are needed: the call must return 0 and the wrapper must have set answer, so one that
    // returns 0 and leaves the record alone counts as not handled.
    return callWrapper(WrapperParameterMouseEvent, 1, &record) == 0 && record.answer != 0;
}

std::int32_t PluginCore::sendHostFlag(std::int32_t context, std::uint8_t value) {
    HostFlagRecord record{value};
    return callWrapper(WrapperHostFlag, context, &record);
}

float PluginCore::queryDspSeconds() {
    SecondsRecord record{};
    // A failed query gives 0, which the caller cannot tell from a real time of 0.
    return callWrapper(WrapperDspSeconds, 1, &record) == 0 ? record.seconds : 0.0f;
}

float PluginCore::queryUiSeconds() {
    SecondsRecord record{};
    return callWrapper(WrapperUiSeconds, 1, &record) == 0 ? record.seconds : 0.0f;
}

std::int32_t PluginCore::sendCustomMessage(std::int32_t context, std::int32_t code, std::int32_t value,
                                           std::uint64_t value64) {
    CustomMessageRecord record{code, value, value64};
    return callWrapper(WrapperCustomMessage, context, &record);
}

const String& PluginCore::hostName() {
    // An empty name counts as not known, so a wrapper that gives none is asked again on each call.
    if (m_hostName.isEmpty())
        fetchHostInfo();
    return m_hostName;
}

checked_value<float> PluginCore::hostVersion() {
    // The fetch renews the name too, so text read through an earlier hostName() reference may
    // change here. The result is still invalid if the wrapper gave no usable version.
    if (!m_hostVersion.valid)
        fetchHostInfo();
    return m_hostVersion;
}
