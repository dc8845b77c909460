/*
 * Creates and deletes one plug-in instance through the library's single callback, and turns error
 * codes into exceptions. The constructor sends selector 1 with a filled record and keeps the
 * pointer that comes back. Selector 7 follows once, either from destroy(), whose caller gets the
 * code, or from the destructor, which drops it.
 */
#include "PluginInstance.h"

#include <cstring>
#include <memory>

namespace TestHost {

void expectOk(std::int32_t code, const std::string& what, std::uint32_t selector) {
    if (code != HostCallbackOk)
        throw CallFailed(what + " failed: selector " + std::to_string(selector) + " answered " +
                         std::to_string(code));
}

PluginInstance::PluginInstance(PluginCoreCallbackFunction callback, const Creation& creation)
    : m_callback(callback) {
    PluginCore* created = nullptr;
    auto record = std::make_unique<CreateRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->callback = creation.wrapperCallback;
    record->userData = creation.userData;
    // Stops one byte short of the field, so the zeroed last byte still ends the text.
    std::strncpy(record->instanceText, "testhost", sizeof record->instanceText - 1);
    record->key = creation.key;
    record->instanceOut = &created;
    record->sampleRate = creation.sampleRate;
    record->channelConfiguration = creation.channelConfiguration;
    expectOk(callback(kApi, 1, 1, nullptr, record.get()), "creating an instance", 1);
    if (!created)
        throw CallFailed("the library made no instance (selector 1 answered 0 with a null instance)");
    m_instance = created;
}

PluginInstance::~PluginInstance() {
    if (m_instance)
        m_callback(kApi, 7, 1, m_instance, nullptr);
}

std::int32_t PluginInstance::destroy() {
    const std::int32_t code = m_callback(kApi, 7, 1, m_instance, nullptr);
    // Cleared whatever the code was, so that the destructor does not send selector 7 again.
    m_instance = nullptr;
    return code;
}

} // namespace TestHost
