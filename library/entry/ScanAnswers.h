#pragma once

#include "plugincore/ReWireRecords.h"

#include <cstdint>

// What a host's scan asks, answered by this library from the product's
// definition without loading the core: the description of selector 0 and the
// ReWire device's information, name, version and signature. Each answer is
// the core's for the same call, made by the same code from the same
// definition; the calls it does not cover (a wrong api version, a record
// missing) go to the core, whose answers they keep.
//
// Threads: any thread. The definitions are made once per wrapper format and
// kept, as the core's factory cache keeps them.
namespace Entry {

// Fills the description for PluginCoreCallback(api, selector, ..., args) and
// sets `answer` when the call is a description with its record and the
// description to fill; false, with nothing touched, for any other call.
bool describe(std::int32_t api, std::uint32_t selector, void* args, std::int32_t& answer) noexcept;

// RWDEFGetDeviceInfo, RWDEFGetDeviceNameAndVersion, RWDEFGetDeviceSignature:
// null records are ignored; a failure writes one line and leaves the record.
void deviceInfo(ReWire::DeviceInfoRecord* info) noexcept;
void deviceNameAndVersion(std::int32_t* version, char* name) noexcept;
void deviceSignature(char* signature) noexcept;

} // namespace Entry
