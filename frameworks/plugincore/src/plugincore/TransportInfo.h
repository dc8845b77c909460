#pragma once

#include <cstddef>
#include <cstdint>

// The host's transport record, handed over by the wrapper with every audio
// block (selector 22): binary interface, 64-bit little-endian. Flags are
// int32 read as true when non-zero; the element host's queries look at their
// low byte only. The fields at 0x28, 0x38 to 0x50 and 0x68 to 0x84 only pass
// through to the elements; what the wrapper puts there is the wrapper's.
struct TransportInfo {
    double tempo;                  // 0x00 beats per minute, valid when above 0
    std::int32_t transportState;   // 0x08 1 to 4; anything else is unknown
    std::int32_t timeSignatureTop; // 0x0C valid only when both parts are non-zero
    std::int32_t timeSignatureBottom;
    std::uint8_t unused14[4];
    double samplePosition;            // 0x18 of the block's first frame
    std::int32_t samplePositionValid; // 0x20
    std::uint8_t padding24[4];
    std::uint64_t value28;
    std::int32_t value28Valid; // 0x30
    std::uint8_t padding34[4];
    std::uint64_t value38;
    std::uint64_t value40;
    double samplesToNextBeat; // 0x48
    std::uint64_t value50;
    std::int32_t value38Valid; // 0x58
    std::int32_t value40Valid;
    std::int32_t samplesToNextBeatValid;
    std::int32_t value50Valid;
    std::int32_t rangeFlag; // 0x68
    std::int32_t rangeFlagValid;
    double rangeFirst; // 0x70
    double rangeSecond;
    std::int32_t rangeFirstValid; // 0x80
    std::int32_t rangeSecondValid;
};

static_assert(offsetof(TransportInfo, tempo) == 0x00);
static_assert(offsetof(TransportInfo, transportState) == 0x08);
static_assert(offsetof(TransportInfo, timeSignatureTop) == 0x0C);
static_assert(offsetof(TransportInfo, timeSignatureBottom) == 0x10);
static_assert(offsetof(TransportInfo, samplePosition) == 0x18);
static_assert(offsetof(TransportInfo, samplePositionValid) == 0x20);
static_assert(offsetof(TransportInfo, value28) == 0x28);
static_assert(offsetof(TransportInfo, value28Valid) == 0x30);
static_assert(offsetof(TransportInfo, value38) == 0x38);
static_assert(offsetof(TransportInfo, value40) == 0x40);
static_assert(offsetof(TransportInfo, samplesToNextBeat) == 0x48);
static_assert(offsetof(TransportInfo, value50) == 0x50);
static_assert(offsetof(TransportInfo, value38Valid) == 0x58);
static_assert(offsetof(TransportInfo, value40Valid) == 0x5C);
static_assert(offsetof(TransportInfo, samplesToNextBeatValid) == 0x60);
static_assert(offsetof(TransportInfo, value50Valid) == 0x64);
static_assert(offsetof(TransportInfo, rangeFlag) == 0x68);
static_assert(offsetof(TransportInfo, rangeFlagValid) == 0x6C);
static_assert(offsetof(TransportInfo, rangeFirst) == 0x70);
static_assert(offsetof(TransportInfo, rangeSecond) == 0x78);
static_assert(offsetof(TransportInfo, rangeFirstValid) == 0x80);
static_assert(offsetof(TransportInfo, rangeSecondValid) == 0x84);
static_assert(sizeof(TransportInfo) == 136);
