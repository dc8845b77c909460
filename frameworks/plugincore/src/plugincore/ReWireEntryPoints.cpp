#include "plugincore/ReWireEntryPoints.h"

#include "platform/DebugOutput.h"
#include "platform/LibraryStart.h"
#include "plugincore/EntryPointFailure.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/ReWireDevice.h"
#include "plugincore/ReWireDeviceInfo.h"
#include "plugincore/ReWireEngine.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

using ReWire::ReWireDevice;

namespace {

// The process's one device. Open and close swap it under the mutex; the
// other entry points only read the observer, since the mixer opens and
// closes while it neither drives audio nor idles the device.
struct DeviceSlot {
    std::mutex mutex;
    std::unique_ptr<ReWireDevice> owner;
    std::atomic<ReWireDevice*> current{nullptr};
};

DeviceSlot& slot() {
    static DeviceSlot instance;
    return instance;
}

ReWireDevice* currentDevice() noexcept {
    return slot().current.load();
}

template <typename R, typename Body>
R guarded(const char* entry, R failure, Body&& body) noexcept {
    Platform::startLibrary();
    try {
        return body();
    } catch (...) {
        reportCaughtFailure(entry);
    }
    return failure;
}

template <typename Body>
void guardedVoid(const char* entry, Body&& body) noexcept {
    guarded(entry, 0, [&] {
        body();
        return 0;
    });
}

const PluginDefinition& deviceDefinition() {
    return PluginFactory::definitionFor(ReWire::deviceKey());
}

std::unique_ptr<ReWireDevice> makeDevice() {
    const PluginDefinition& definition = deviceDefinition();
    return std::make_unique<ReWireDevice>(
        definition.reWireDeviceSignature(),
        std::make_unique<ReWire::ReWireEngine>(ReWire::ReWireEngine::enginePath(definition)));
}

} // namespace

namespace ReWire {

PluginKey deviceKey() {
    PluginKey key;
    std::memset(&key, 0, sizeof key);
    std::strncpy(key.name, "KvReWireDevice", PluginKey::kNameSize - 1);
    key.format = kDeviceFormat;
    return key;
}

} // namespace ReWire

extern "C" std::int32_t RWDEFOpenDevice(const ReWire::OpenRecord* record) {
    return guarded("RWDEFOpenDevice", ReWire::kDeviceNotCreated, [&]() -> std::int32_t {
        DeviceSlot& devices = slot();
        std::lock_guard<std::mutex> lock(devices.mutex);
        if (devices.owner)
            return ReWire::kDeviceAlreadyOpen;
        if (!record)
            return ReWire::kDeviceNotCreated;
        std::unique_ptr<ReWireDevice> device;
        try {
            device = makeDevice();
        } catch (...) {
            Platform::debugOutput().write("RWDEFOpenDevice failed: the device cannot be created\n");
            return ReWire::kDeviceNotCreated;
        }
        // Stored before it opens: a device whose link cannot be made stays,
        // without a link, until the mixer closes it.
        devices.current.store(device.get());
        devices.owner = std::move(device);
        return devices.owner->open(*record);
    });
}

extern "C" void RWDEFCloseDevice() {
    guardedVoid("RWDEFCloseDevice", [] {
        DeviceSlot& devices = slot();
        std::lock_guard<std::mutex> lock(devices.mutex);
        if (!devices.owner)
            return;
        devices.current.store(nullptr);
        std::unique_ptr<ReWireDevice> device = std::move(devices.owner);
        device->close();
    });
}

extern "C" std::uint8_t RWDEFIsCloseOK() {
    return guarded("RWDEFIsCloseOK", std::uint8_t(1), []() -> std::uint8_t {
        ReWireDevice* device = currentDevice();
        return !device || device->isCloseOK() ? 1 : 0;
    });
}

extern "C" void RWDEFDriveAudio(const ReWire::DriveAudioInput* input, ReWire::DriveAudioOutput* output) {
    guardedVoid("RWDEFDriveAudio", [&] {
        ReWireDevice* device = currentDevice();
        if (device && input && output)
            device->driveAudio(*input, *output);
    });
}

extern "C" void RWDEFIdle() {
    guardedVoid("RWDEFIdle", [] {
        if (ReWireDevice* device = currentDevice())
            device->idle();
    });
}

extern "C" void RWDEFSetAudioInfo(const ReWire::AudioInfoRecord* info) {
    guardedVoid("RWDEFSetAudioInfo", [&] {
        ReWireDevice* device = currentDevice();
        if (device && info)
            device->setAudioInfo(*info);
    });
}

extern "C" std::uint8_t RWDEFIsPanelAppLaunched() {
    return guarded("RWDEFIsPanelAppLaunched", std::uint8_t(0), []() -> std::uint8_t {
        ReWireDevice* device = currentDevice();
        return device && device->isPanelAppLaunched() ? 1 : 0;
    });
}

extern "C" std::int32_t RWDEFLaunchPanelApp() {
    return guarded("RWDEFLaunchPanelApp", ReWire::kLaunchWithoutDevice, []() -> std::int32_t {
        ReWireDevice* device = currentDevice();
        return device ? device->launchPanelApp() : ReWire::kLaunchWithoutDevice;
    });
}

extern "C" std::int32_t RWDEFQuitPanelApp() {
    return guarded("RWDEFQuitPanelApp", ReWire::kQuitWithoutDevice, []() -> std::int32_t {
        ReWireDevice* device = currentDevice();
        if (!device)
            return ReWire::kQuitWithoutDevice;
        if (device->isPanelAppLaunched())
            device->quitPanelApp();
        return ReWire::kQuitAnswer;
    });
}

extern "C" void RWDEFGetDeviceInfo(ReWire::DeviceInfoRecord* info) {
    guardedVoid("RWDEFGetDeviceInfo", [&] {
        if (info)
            ReWire::fillDeviceInfo(deviceDefinition(), *info);
    });
}

extern "C" void RWDEFGetDeviceNameAndVersion(std::int32_t* version, char* name) {
    guardedVoid("RWDEFGetDeviceNameAndVersion", [&] {
        if (!version || !name)
            return;
        ReWire::deviceNameAndVersion(deviceDefinition(), *version, name);
    });
}

extern "C" void RWDEFGetDeviceSignature(char* signature) {
    guardedVoid("RWDEFGetDeviceSignature", [&] {
        if (signature)
            ReWire::deviceSignature(deviceDefinition(), signature);
    });
}

extern "C" void RWDEFGetEventInfo(void* info) {
    guardedVoid("RWDEFGetEventInfo", [&] {
        if (ReWireDevice* device = currentDevice())
            device->eventInfo(info);
    });
}

extern "C" void RWDEFGetEventBusInfo(void* info) {
    guardedVoid("RWDEFGetEventBusInfo", [&] {
        if (ReWireDevice* device = currentDevice())
            device->busInfo(info);
    });
}

extern "C" void RWDEFGetEventChannelInfo(void* info) {
    guardedVoid("RWDEFGetEventChannelInfo", [&] {
        if (ReWireDevice* device = currentDevice())
            device->channelInfo(info);
    });
}

extern "C" void RWDEFGetEventControllerInfo(void* info) {
    guardedVoid("RWDEFGetEventControllerInfo", [&] {
        if (ReWireDevice* device = currentDevice())
            device->controllerInfo(info);
    });
}

extern "C" void RWDEFGetEventNoteInfo(void* info) {
    guardedVoid("RWDEFGetEventNoteInfo", [&] {
        if (ReWireDevice* device = currentDevice())
            device->noteInfo(info);
    });
}
