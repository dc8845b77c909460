#pragma once

#include <cstdint>

// The two messages the plug-in registers by name when the library loads.
// "KvAudio_WM_KV_AUDIO_CUSTOM" is posted (never sent) to the editor's parent
// window so that work runs later on the user-interface thread;
// "KvAudio_WM_KV_AUDIO_REINSTANTIATE" is registered only.
namespace WrapperMessages {

std::uint32_t customMessage();
std::uint32_t reinstantiateMessage();

} // namespace WrapperMessages
