/*
 * Each function registers its name on its first call and keeps the number in a static, so later
 * calls return the same value.
 */
#include "plugincore/WrapperMessages.h"

#include "platform/RegisteredMessages.h"

namespace WrapperMessages {

std::uint32_t customMessage() {
    static const std::uint32_t message = Platform::registerMessage("KvAudio_WM_KV_AUDIO_CUSTOM");
    return message;
}

std::uint32_t reinstantiateMessage() {
    static const std::uint32_t message = Platform::registerMessage("KvAudio_WM_KV_AUDIO_REINSTANTIATE");
    return message;
}

} // namespace WrapperMessages
