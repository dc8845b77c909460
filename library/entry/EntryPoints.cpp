// The exports the host calls: each answers a scan's question itself
// (ScanAnswers.h) or hands the call to the core (CoreLibrary.h) unchanged.
// Without a core every call answers as the core's own entry points answer
// a failure: selector 1 hands back no instance and answers 0, any other
// selector 6; the device calls answer as if there were no device; the run
// loop has no descriptor and no timer.

#include "library/entry/CoreLibrary.h"
#include "library/entry/ScanAnswers.h"
#include "platform/RunLoopExports.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/ReWireEntryPoints.h"

using Entry::core;
using Entry::CoreEntryPoints;

extern "C" std::int32_t PluginCoreCallback(std::int32_t api, std::uint32_t selector, std::uint32_t context,
                                           void* instance, void* args) {
    std::int32_t answer = HostCallbackOk;
    if (Entry::describe(api, selector, args, answer))
        return answer;
    if (const CoreEntryPoints* entries = core())
        return entries->pluginCoreCallback(api, selector, context, instance, args);
    if (selector == 1) {
        auto* record = static_cast<CreateRecord*>(args);
        if (!record || !record->instanceOut)
            return HostCallbackNoRecord;
        *record->instanceOut = nullptr;
        return HostCallbackOk;
    }
    return HostCallbackOutOfRange;
}

extern "C" int KvRunLoopGetFd(void) {
    const CoreEntryPoints* entries = core();
    return entries ? entries->runLoopGetFd() : -1;
}

extern "C" int KvRunLoopRunDue(void) {
    const CoreEntryPoints* entries = core();
    return entries ? entries->runLoopRunDue() : -1;
}

extern "C" std::int32_t RWDEFOpenDevice(const ReWire::OpenRecord* record) {
    const CoreEntryPoints* entries = core();
    return entries ? entries->openDevice(record) : ReWire::kDeviceNotCreated;
}

extern "C" void RWDEFCloseDevice() {
    if (const CoreEntryPoints* entries = core())
        entries->closeDevice();
}

extern "C" std::uint8_t RWDEFIsCloseOK() {
    const CoreEntryPoints* entries = core();
    return entries ? entries->isCloseOK() : std::uint8_t(1);
}

extern "C" void RWDEFDriveAudio(const ReWire::DriveAudioInput* input, ReWire::DriveAudioOutput* output) {
    if (const CoreEntryPoints* entries = core())
        entries->driveAudio(input, output);
}

extern "C" void RWDEFIdle() {
    if (const CoreEntryPoints* entries = core())
        entries->idle();
}

extern "C" void RWDEFSetAudioInfo(const ReWire::AudioInfoRecord* info) {
    if (const CoreEntryPoints* entries = core())
        entries->setAudioInfo(info);
}

extern "C" std::uint8_t RWDEFIsPanelAppLaunched() {
    const CoreEntryPoints* entries = core();
    return entries ? entries->isPanelAppLaunched() : std::uint8_t(0);
}

extern "C" std::int32_t RWDEFLaunchPanelApp() {
    const CoreEntryPoints* entries = core();
    return entries ? entries->launchPanelApp() : ReWire::kLaunchWithoutDevice;
}

extern "C" std::int32_t RWDEFQuitPanelApp() {
    const CoreEntryPoints* entries = core();
    return entries ? entries->quitPanelApp() : ReWire::kQuitWithoutDevice;
}

extern "C" void RWDEFGetDeviceInfo(ReWire::DeviceInfoRecord* info) {
    Entry::deviceInfo(info);
}

extern "C" void RWDEFGetDeviceNameAndVersion(std::int32_t* version, char* name) {
    Entry::deviceNameAndVersion(version, name);
}

extern "C" void RWDEFGetDeviceSignature(char* signature) {
    Entry::deviceSignature(signature);
}

extern "C" void RWDEFGetEventInfo(void* info) {
    if (const CoreEntryPoints* entries = core())
        entries->getEventInfo(info);
}

extern "C" void RWDEFGetEventBusInfo(void* info) {
    if (const CoreEntryPoints* entries = core())
        entries->getEventBusInfo(info);
}

extern "C" void RWDEFGetEventChannelInfo(void* info) {
    if (const CoreEntryPoints* entries = core())
        entries->getEventChannelInfo(info);
}

extern "C" void RWDEFGetEventControllerInfo(void* info) {
    if (const CoreEntryPoints* entries = core())
        entries->getEventControllerInfo(info);
}

extern "C" void RWDEFGetEventNoteInfo(void* info) {
    if (const CoreEntryPoints* entries = core())
        entries->getEventNoteInfo(info);
}
