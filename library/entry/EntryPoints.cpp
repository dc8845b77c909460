// The exports the host calls: each answers a scan's question itself
// (ScanAnswers.h) or hands the call to the core (CoreLibrary.h) unchanged.
// Without a core every call answers as the core's own entry points answer
// a failure: selector 1 hands back no instance and answers 0, any other
// selector 6; the device calls answer as if there were no device; the run
// loop has no descriptor and no timer. A scan's questions are answered only
// while the core's file is usable (CoreLibrary.h): otherwise they too answer
// as a failure (the description 6, the device's records left as they were),
// so that a host does not list a plug-in it could not create.

#include "library/entry/CoreLibrary.h"
#include "library/entry/ScanAnswers.h"
#include "platform/RunLoopExports.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/ReWireEntryPoints.h"

using Entry::CoreEntryPoints;

namespace {

// The core's answer to the call, or `failure` when there is no core.
template <typename Result, typename... Parameters, typename... Arguments>
Result forwarded(Result (*CoreEntryPoints::*entry)(Parameters...), Result failure, Arguments... arguments) {
    const CoreEntryPoints* entries = Entry::core();
    return entries ? (entries->*entry)(arguments...) : failure;
}

// The call handed to the core; nothing when there is no core.
template <typename... Parameters, typename... Arguments>
void forwarded(void (*CoreEntryPoints::*entry)(Parameters...), Arguments... arguments) {
    if (const CoreEntryPoints* entries = Entry::core())
        (entries->*entry)(arguments...);
}

} // namespace

extern "C" std::int32_t PluginCoreCallback(std::int32_t api, std::uint32_t selector, std::uint32_t context,
                                           void* instance, void* args) {
    std::int32_t answer = HostCallbackOk;
    if (Entry::coreUsable() && Entry::describe(api, selector, args, answer))
        return answer;
    if (const CoreEntryPoints* entries = Entry::core())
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
    return forwarded(&CoreEntryPoints::runLoopGetFd, -1);
}

extern "C" int KvRunLoopRunDue(void) {
    return forwarded(&CoreEntryPoints::runLoopRunDue, -1);
}

extern "C" std::int32_t RWDEFOpenDevice(const ReWire::OpenRecord* record) {
    return forwarded(&CoreEntryPoints::openDevice, ReWire::kDeviceNotCreated, record);
}

extern "C" void RWDEFCloseDevice() {
    forwarded(&CoreEntryPoints::closeDevice);
}

extern "C" std::uint8_t RWDEFIsCloseOK() {
    return forwarded(&CoreEntryPoints::isCloseOK, std::uint8_t(1));
}

extern "C" void RWDEFDriveAudio(const ReWire::DriveAudioInput* input, ReWire::DriveAudioOutput* output) {
    forwarded(&CoreEntryPoints::driveAudio, input, output);
}

extern "C" void RWDEFIdle() {
    forwarded(&CoreEntryPoints::idle);
}

extern "C" void RWDEFSetAudioInfo(const ReWire::AudioInfoRecord* info) {
    forwarded(&CoreEntryPoints::setAudioInfo, info);
}

extern "C" std::uint8_t RWDEFIsPanelAppLaunched() {
    return forwarded(&CoreEntryPoints::isPanelAppLaunched, std::uint8_t(0));
}

extern "C" std::int32_t RWDEFLaunchPanelApp() {
    return forwarded(&CoreEntryPoints::launchPanelApp, ReWire::kLaunchWithoutDevice);
}

extern "C" std::int32_t RWDEFQuitPanelApp() {
    return forwarded(&CoreEntryPoints::quitPanelApp, ReWire::kQuitWithoutDevice);
}

extern "C" void RWDEFGetDeviceInfo(ReWire::DeviceInfoRecord* info) {
    if (Entry::coreUsable())
        Entry::deviceInfo(info);
}

extern "C" void RWDEFGetDeviceNameAndVersion(std::int32_t* version, char* name) {
    if (Entry::coreUsable())
        Entry::deviceNameAndVersion(version, name);
}

extern "C" void RWDEFGetDeviceSignature(char* signature) {
    if (Entry::coreUsable())
        Entry::deviceSignature(signature);
}

extern "C" void RWDEFGetEventInfo(void* info) {
    forwarded(&CoreEntryPoints::getEventInfo, info);
}

extern "C" void RWDEFGetEventBusInfo(void* info) {
    forwarded(&CoreEntryPoints::getEventBusInfo, info);
}

extern "C" void RWDEFGetEventChannelInfo(void* info) {
    forwarded(&CoreEntryPoints::getEventChannelInfo, info);
}

extern "C" void RWDEFGetEventControllerInfo(void* info) {
    forwarded(&CoreEntryPoints::getEventControllerInfo, info);
}

extern "C" void RWDEFGetEventNoteInfo(void* info) {
    forwarded(&CoreEntryPoints::getEventNoteInfo, info);
}
