#pragma once

#include "plugincore/ReWireRecords.h"

#include <cstdint>

class PluginDefinition;

// The device's description as the mixer reads it, taken from the product's
// definition. Each function asks the definition for every answer before it
// writes anything, so one that throws leaves the caller's bytes as they were.
// Texts are cut as the description record's are: a character that does not
// fit whole is dropped. Any thread: the definition never changes.
namespace ReWire {

// The channel count is held to 0..kMaxChannels and names are written only
// for channels below it; pair bits exist only for even channels below
// kMaxPairChannels. Bits are only set, never cleared.
void fillDeviceInfo(const PluginDefinition& definition, DeviceInfoRecord& record);
// The interface version, and the device name cut to kNameSize bytes with its
// NUL.
void deviceNameAndVersion(const PluginDefinition& definition, std::int32_t& version, char* name);
// The signature cut to kSignatureSize bytes with its NUL.
void deviceSignature(const PluginDefinition& definition, char* signature);

} // namespace ReWire
