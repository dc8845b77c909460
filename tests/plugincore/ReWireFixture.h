#pragma once

#include "rewire/FakeReWireEngine.h"
#include "support/ManualClock.h"
#include "support/TempSettingsHome.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Time.h"
#include "platform/DynamicLoader.h"
#include "plugincore/ReWireEntryPoints.h"
#include "plugincore/ReWireRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

// The fake mixer of the device tests: it points the product's settings at
// the fake engine library the tests build, shares that library's control
// block, moves the device's millisecond clock by hand and builds the records
// a mixer hands over.
namespace ReWireTest {

// The settings key of the test product (FakeDefinition: "Fake Maker",
// "FakeCode").
inline const char* const kSettingsKey = "SOFTWARE/Fake Maker/FakeCode";

// One open library and its control block.
class FakeEngineLibrary {
public:
    explicit FakeEngineLibrary(const char* path)
        : m_handle(Platform::openLibrary(path)) {
        if (!m_handle)
            return;
        auto stateFunction = reinterpret_cast<FakeReWireEngineStateFunction>(
            Platform::librarySymbol(m_handle, "FakeReWireEngine_State"));
        auto resetFunction = reinterpret_cast<FakeReWireEngineResetFunction>(
            Platform::librarySymbol(m_handle, "FakeReWireEngine_Reset"));
        if (stateFunction && resetFunction) {
            resetFunction();
            m_state = stateFunction();
        }
    }
    ~FakeEngineLibrary() { Platform::closeLibrary(m_handle); }
    FakeEngineLibrary(const FakeEngineLibrary&) = delete;
    FakeEngineLibrary& operator=(const FakeEngineLibrary&) = delete;

    FakeReWireEngineState* state() const { return m_state; }

private:
    void* m_handle;
    FakeReWireEngineState* m_state = nullptr;
};

inline ReWire::LinkMessage message(std::int32_t kind, std::int32_t a = 0, std::uint8_t aValid = 0,
                                   std::int32_t c = 0, std::uint8_t cValid = 0, std::uint8_t e = 0,
                                   std::uint8_t eValid = 0) {
    ReWire::LinkMessage m;
    std::memset(&m, 0, sizeof m);
    m.kind = kind;
    m.a = a;
    m.aValid = aValid;
    m.c = c;
    m.cValid = cValid;
    m.e = e;
    m.eValid = eValid;
    return m;
}

inline ReWire::LinkMessage sentMessage(const FakeReWireEngineState& state, int index) {
    ReWire::LinkMessage m;
    std::memcpy(&m, state.sent[index].bytes, sizeof m);
    return m;
}

// What one block hands to the device and what comes back. The array has
// more slots than the record holds, filled with 0xAB, so that a write past
// the record's slots shows.
struct Block {
    static constexpr std::uint32_t kSlots = 8;

    Block() {
        input = std::make_unique<ReWire::DriveAudioInput>();
        std::memset(input.get(), 0, sizeof *input);
        std::memset(&output, 0, sizeof output);
        std::memset(slots.data(), 0xAB, sizeof slots);
        output.events = slots.data();
    }

    std::vector<ReWire::Event> events() const {
        return std::vector<ReWire::Event>(slots.begin(), slots.begin() + output.eventCount);
    }

    std::unique_ptr<ReWire::DriveAudioInput> input;
    ReWire::DriveAudioOutput output;
    std::array<ReWire::Event, kSlots> slots;
};

inline ReWire::OpenRecord openRecord(std::int32_t sampleRate, std::int32_t maxBufferSize = 512) {
    ReWire::OpenRecord record;
    std::memset(&record, 0, sizeof record);
    record.sampleRate = sampleRate;
    record.maxBufferSize = maxBufferSize;
    return record;
}

// Settings in a temporary home, the manual clock, and no device left open
// at the end.
class MixerFixture : public ::testing::Test {
protected:
    void SetUp() override { Util::setPerformanceCounter(&clock); }
    void TearDown() override {
        RWDEFCloseDevice();
        Util::setPerformanceCounter(nullptr);
    }

    void setEnginePath(const std::string& path) {
        Util::ConfigFile(kSettingsKey).setString("ReWireEnginePath", String(path));
    }

    TempSettingsHome home;
    Platform::ManualClock clock{50000};
};

} // namespace ReWireTest
