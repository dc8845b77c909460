#pragma once

#include <cstddef>
#include <cstdint>

// The binary records of the ReWire device interface: what a mixer hands to
// the device's entry points, the events they exchange and the messages that
// travel between the device and its panel application over the engine's
// link. 64-bit little-endian, every offset fixed; fields the device neither
// reads nor writes are kept as reserved bytes.
namespace ReWire {

// The interface version the device reports and hands to the engine.
constexpr std::int32_t kInterfaceVersion = 1000000;
constexpr std::int32_t kTicksPerQuarterNote = 15360;
constexpr std::int32_t kMaxChannels = 256;
// Channel pairs are numbered by their even channel in a 128-bit field.
constexpr std::int32_t kMaxPairChannels = 128;
constexpr std::size_t kNameSize = 32;
constexpr std::size_t kSignatureSize = 32;

// The mixer's open request.
struct OpenRecord {
    std::int32_t reserved0;
    std::int32_t reserved4;
    std::int32_t sampleRate;
    std::int32_t maxBufferSize;
};
static_assert(offsetof(OpenRecord, sampleRate) == 0x08);
static_assert(offsetof(OpenRecord, maxBufferSize) == 0x0C);

struct AudioInfoRecord {
    std::int32_t reserved0;
    std::int32_t sampleRate;
};
static_assert(offsetof(AudioInfoRecord, sampleRate) == 0x04);

// Filled by RWDEFGetDeviceInfo; the caller owns it.
struct DeviceInfoRecord {
    std::int32_t reserved0;
    char name[kNameSize];
    std::int32_t channelCount;
    char channelNames[kMaxChannels][kNameSize];
    // Bit i is bit i % 32 of word i / 32.
    std::uint32_t channelFlags[kMaxChannels / 32];
    std::uint32_t pairFlags[kMaxPairChannels / 32];
    std::int32_t deviceWord;
    std::int32_t version;
};
static_assert(offsetof(DeviceInfoRecord, name) == 0x0004);
static_assert(offsetof(DeviceInfoRecord, channelCount) == 0x0024);
static_assert(offsetof(DeviceInfoRecord, channelNames) == 0x0028);
static_assert(offsetof(DeviceInfoRecord, channelFlags) == 0x2028);
static_assert(offsetof(DeviceInfoRecord, pairFlags) == 0x2048);
static_assert(offsetof(DeviceInfoRecord, deviceWord) == 0x2058);
static_assert(offsetof(DeviceInfoRecord, version) == 0x205C);
static_assert(sizeof(DeviceInfoRecord) == 0x2060);

// One event between the mixer and the device.
struct Event {
    enum Type : std::uint16_t {
        Reposition = 11,
        Value = 13,
        Range = 14,
        Start = 15,
        Stop = 16,
    };

    std::uint16_t type;
    std::uint8_t reserved2[2];
    std::int32_t first;
    std::int32_t second;
    std::uint8_t byte;
    std::uint8_t reserved13[11];
};
static_assert(offsetof(Event, first) == 0x04);
static_assert(offsetof(Event, second) == 0x08);
static_assert(offsetof(Event, byte) == 0x0C);
static_assert(sizeof(Event) == 24);

// One message between the device and its panel application.
struct LinkMessage {
    enum Kind : std::int32_t {
        Value = 0,
        Start = 1,
        Stop = 2,
        Position = 3,
        Range = 4,
        Acknowledge = 5,
    };

    std::int32_t kind;
    std::int32_t a;
    std::uint8_t aValid;
    std::uint8_t reserved9[3];
    std::int32_t c;
    std::uint8_t cValid;
    std::uint8_t reserved17[3];
    std::uint8_t e;
    std::uint8_t eValid;
    std::uint8_t reserved22[2];
};
static_assert(offsetof(LinkMessage, a) == 0x04);
static_assert(offsetof(LinkMessage, aValid) == 0x08);
static_assert(offsetof(LinkMessage, c) == 0x0C);
static_assert(offsetof(LinkMessage, cValid) == 0x10);
static_assert(offsetof(LinkMessage, e) == 0x14);
static_assert(offsetof(LinkMessage, eValid) == 0x15);
static_assert(sizeof(LinkMessage) == 24);

// The description of one port of the link the device asks the engine for.
struct PortDescription {
    std::int32_t size;
    std::int32_t sendBufferSize;
    std::int32_t receiveBufferSize;
};
static_assert(sizeof(PortDescription) == 12);

// What the mixer hands to RWDEFDriveAudio. Bytes 0x20 to 0x840 are the
// mixer's own (the device makes no audio).
struct DriveAudioInput {
    std::uint8_t reserved0[0x10];
    std::uint32_t eventCount;
    std::uint32_t reserved14;
    const Event* events;
    std::uint8_t reserved20[0x820];
    std::int32_t positionTicks;
    std::int32_t reserved844;
    std::int32_t reserved848;
    // Beats per minute times 1000.
    std::uint32_t tempo;
    // Kept but not used: their meaning is the mixer's.
    std::int32_t transportA1;
    std::int32_t transportA2;
    std::int32_t transportB1;
    std::int32_t transportB2;
    std::int32_t transportFlag;
};
static_assert(offsetof(DriveAudioInput, eventCount) == 0x10);
static_assert(offsetof(DriveAudioInput, events) == 0x18);
static_assert(offsetof(DriveAudioInput, positionTicks) == 0x840);
static_assert(offsetof(DriveAudioInput, tempo) == 0x84C);
static_assert(offsetof(DriveAudioInput, transportA1) == 0x850);
static_assert(offsetof(DriveAudioInput, transportB2) == 0x85C);
static_assert(offsetof(DriveAudioInput, transportFlag) == 0x860);

// The event slots of the output record's array: one for each kind of event
// the device appends in a block (value, start or stop, reposition, range).
constexpr std::uint32_t kOutputEventSlots = 4;

// Where the device appends its events: after the eventCount events already
// there, into the kOutputEventSlots slots at events, never past the last of
// them; an event that finds no free slot stays pending for the next block.
// The word at 0x14 is the mixer's and is neither read nor written.
struct DriveAudioOutput {
    std::uint8_t reserved0[0x10];
    std::uint32_t eventCount;
    std::uint32_t reserved14;
    Event* events;
};
static_assert(offsetof(DriveAudioOutput, eventCount) == 0x10);
static_assert(offsetof(DriveAudioOutput, events) == 0x18);

} // namespace ReWire
