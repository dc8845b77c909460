#pragma once

#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginKey.h"
#include "plugincore/ReWireRecords.h"

#include <cstdint>

namespace ReWire {

// The wrapper format id of the device's product definition.
constexpr std::int32_t kDeviceFormat = 12;

// The key that finds the device's product definition in the factory cache:
// "KvReWireDevice" with the format id kDeviceFormat.
PluginKey deviceKey();

// Answers of RWDEFOpenDevice besides the link creation's own.
constexpr std::int32_t kDeviceAlreadyOpen = 4;
constexpr std::int32_t kDeviceNotCreated = 5;
// Answers without an open device.
constexpr std::int32_t kLaunchWithoutDevice = 202;
constexpr std::int32_t kQuitWithoutDevice = 1;
constexpr std::int32_t kQuitAnswer = 666;

} // namespace ReWire

// The ReWire device entry points a mixer calls. All of them reach the single
// device of the process; "no device" means none is open. RWDEFOpenDevice and
// RWDEFCloseDevice, and every query, on the mixer's main thread;
// RWDEFDriveAudio on its audio thread. A close on one thread waits for the
// calls still inside the device on others (a block, an idle) and no longer;
// a call that begins meanwhile finds no device.
//
// Each is an exception barrier like PluginCoreCallback: nothing thrown
// inside reaches the mixer; a failure writes one line to standard error and
// answers as if there were no device (RWDEFOpenDevice: kDeviceNotCreated).
// Null records are ignored.
//
// An open whose link cannot be made (no engine library, or the engine
// refuses) answers the engine's answer and closes the engine again, but the
// device stays open without a link, as if no panel were there: a second
// open answers kDeviceAlreadyOpen and launching the panel answers 1 until
// the mixer closes the device; an open after that tries again.
extern "C" {
KV_PLUGIN_EXPORT std::int32_t RWDEFOpenDevice(const ReWire::OpenRecord* record);
KV_PLUGIN_EXPORT void RWDEFCloseDevice();
KV_PLUGIN_EXPORT std::uint8_t RWDEFIsCloseOK();
KV_PLUGIN_EXPORT void RWDEFDriveAudio(const ReWire::DriveAudioInput* input, ReWire::DriveAudioOutput* output);
KV_PLUGIN_EXPORT void RWDEFIdle();
KV_PLUGIN_EXPORT void RWDEFSetAudioInfo(const ReWire::AudioInfoRecord* info);
KV_PLUGIN_EXPORT std::uint8_t RWDEFIsPanelAppLaunched();
KV_PLUGIN_EXPORT std::int32_t RWDEFLaunchPanelApp();
KV_PLUGIN_EXPORT std::int32_t RWDEFQuitPanelApp();
KV_PLUGIN_EXPORT void RWDEFGetDeviceInfo(ReWire::DeviceInfoRecord* info);
// name: kNameSize bytes.
KV_PLUGIN_EXPORT void RWDEFGetDeviceNameAndVersion(std::int32_t* version, char* name);
// signature: kSignatureSize bytes.
KV_PLUGIN_EXPORT void RWDEFGetDeviceSignature(char* signature);
KV_PLUGIN_EXPORT void RWDEFGetEventInfo(void* info);
KV_PLUGIN_EXPORT void RWDEFGetEventBusInfo(void* info);
KV_PLUGIN_EXPORT void RWDEFGetEventChannelInfo(void* info);
KV_PLUGIN_EXPORT void RWDEFGetEventControllerInfo(void* info);
KV_PLUGIN_EXPORT void RWDEFGetEventNoteInfo(void* info);
}
