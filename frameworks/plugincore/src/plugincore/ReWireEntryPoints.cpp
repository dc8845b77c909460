#include "plugincore/ReWireEntryPoints.h"

#include "platform/DebugOutput.h"
#include "platform/LibraryStart.h"
#include "platform/ThreadCancellation.h"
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
#include <thread>

using ReWire::ReWireDevice;

namespace {

// The process's one device. Open and close swap it under the mutex on the
// mixer's main thread; every other entry point borrows the published device
// for the length of its call (DeviceUse) and may run on any thread, the audio
// thread among them, beside an open or a close. A close unpublishes the
// device and then waits until no call that may have seen it is still inside
// it, so the device is never deleted under a call. The calls themselves never
// wait and allocate nothing: they count themselves in, read the pointer and
// count themselves out.
//
// The calls count themselves in the counter of the epoch they read. A close
// moves the epoch on twice and each time waits for the calls of the epoch
// before: new calls go to the other counter meanwhile, so a mixer that drives
// without pause cannot hold the close, and a call that read the epoch just
// before a move and counted itself in just after is waited for by the
// second wait.
struct DeviceSlot {
    std::mutex mutex;
    std::unique_ptr<ReWireDevice> owner;
    std::atomic<ReWireDevice*> current{nullptr};
    std::atomic<std::uint32_t> epoch{0};
    std::atomic<std::uint32_t> callsInEpoch[2]{};
};

DeviceSlot& slot() {
    static DeviceSlot instance;
    return instance;
}

// One call's hold on the published device, null when none is open.
class DeviceUse {
public:
    DeviceUse() noexcept
        : m_calls(slot().callsInEpoch[slot().epoch.load() & 1]) {
        m_calls.fetch_add(1);
        m_device = slot().current.load();
    }
    ~DeviceUse() { m_calls.fetch_sub(1); }
    DeviceUse(const DeviceUse&) = delete;
    DeviceUse& operator=(const DeviceUse&) = delete;

    ReWireDevice* device() const noexcept { return m_device; }

private:
    std::atomic<std::uint32_t>& m_calls;
    ReWireDevice* m_device = nullptr;
};

// Main thread, under the slot's mutex, after the device was unpublished.
void waitForCallsInside(DeviceSlot& devices) noexcept {
    for (int move = 0; move < 2; ++move) {
        const std::uint32_t before = devices.epoch.fetch_add(1);
        while (devices.callsInEpoch[before & 1].load() != 0)
            std::this_thread::yield();
    }
}

template <typename R, typename Body>
R guarded(const char* entry, R failure, Body&& body) noexcept {
    // Nothing of the device's waits without a bound: a cancellation of the
    // mixer's thread meanwhile is acted on once the call has returned.
    const Platform::HostCall call;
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
        // Kept whatever the open answers: a device whose link cannot be made
        // stays, without a link, until the mixer closes it. Published only
        // once open, so that no call on another thread meets it half made.
        const std::int32_t answer = device->open(*record);
        devices.owner = std::move(device);
        devices.current.store(devices.owner.get());
        return answer;
    });
}

extern "C" void RWDEFCloseDevice() {
    guardedVoid("RWDEFCloseDevice", [] {
        DeviceSlot& devices = slot();
        std::lock_guard<std::mutex> lock(devices.mutex);
        if (!devices.owner)
            return;
        devices.current.store(nullptr);
        waitForCallsInside(devices);
        std::unique_ptr<ReWireDevice> device = std::move(devices.owner);
        device->close();
    });
}

extern "C" std::uint8_t RWDEFIsCloseOK() {
    return guarded("RWDEFIsCloseOK", std::uint8_t(1), []() -> std::uint8_t {
        const DeviceUse use;
        ReWireDevice* device = use.device();
        return !device || device->isCloseOK() ? 1 : 0;
    });
}

extern "C" void RWDEFDriveAudio(const ReWire::DriveAudioInput* input, ReWire::DriveAudioOutput* output) {
    guardedVoid("RWDEFDriveAudio", [&] {
        const DeviceUse use;
        ReWireDevice* device = use.device();
        if (device && input && output)
            device->driveAudio(*input, *output);
    });
}

extern "C" void RWDEFIdle() {
    guardedVoid("RWDEFIdle", [] {
        const DeviceUse use;
        if (ReWireDevice* device = use.device())
            device->idle();
    });
}

extern "C" void RWDEFSetAudioInfo(const ReWire::AudioInfoRecord* info) {
    guardedVoid("RWDEFSetAudioInfo", [&] {
        const DeviceUse use;
        ReWireDevice* device = use.device();
        if (device && info)
            device->setAudioInfo(*info);
    });
}

extern "C" std::uint8_t RWDEFIsPanelAppLaunched() {
    return guarded("RWDEFIsPanelAppLaunched", std::uint8_t(0), []() -> std::uint8_t {
        const DeviceUse use;
        ReWireDevice* device = use.device();
        return device && device->isPanelAppLaunched() ? 1 : 0;
    });
}

extern "C" std::int32_t RWDEFLaunchPanelApp() {
    return guarded("RWDEFLaunchPanelApp", ReWire::kLaunchWithoutDevice, []() -> std::int32_t {
        const DeviceUse use;
        ReWireDevice* device = use.device();
        return device ? device->launchPanelApp() : ReWire::kLaunchWithoutDevice;
    });
}

extern "C" std::int32_t RWDEFQuitPanelApp() {
    return guarded("RWDEFQuitPanelApp", ReWire::kQuitWithoutDevice, []() -> std::int32_t {
        const DeviceUse use;
        ReWireDevice* device = use.device();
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
        const DeviceUse use;
        if (ReWireDevice* device = use.device())
            device->eventInfo(info);
    });
}

extern "C" void RWDEFGetEventBusInfo(void* info) {
    guardedVoid("RWDEFGetEventBusInfo", [&] {
        const DeviceUse use;
        if (ReWireDevice* device = use.device())
            device->busInfo(info);
    });
}

extern "C" void RWDEFGetEventChannelInfo(void* info) {
    guardedVoid("RWDEFGetEventChannelInfo", [&] {
        const DeviceUse use;
        if (ReWireDevice* device = use.device())
            device->channelInfo(info);
    });
}

extern "C" void RWDEFGetEventControllerInfo(void* info) {
    guardedVoid("RWDEFGetEventControllerInfo", [&] {
        const DeviceUse use;
        if (ReWireDevice* device = use.device())
            device->controllerInfo(info);
    });
}

extern "C" void RWDEFGetEventNoteInfo(void* info) {
    guardedVoid("RWDEFGetEventNoteInfo", [&] {
        const DeviceUse use;
        if (ReWireDevice* device = use.device())
            device->noteInfo(info);
    });
}
