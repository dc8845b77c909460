#pragma once

#include <cstddef>
#include <cstdint>

// The argument records of the plug-in's calls into the wrapper (the callback
// function of the creation record). Binary interface like the host callback's
// records: every offset and size pinned.

// The callback selectors the plug-in sends.
enum WrapperCallbackSelector : std::int32_t {
    WrapperAutomation = 1,
    WrapperLatency = 2,
    WrapperHostRequest = 3,
    WrapperUserInterfaceEnd = 4,
    WrapperUserInterfaceBegin = 5,
    WrapperHostInfo = 13,
    WrapperParameterMouseEvent = 15,
    WrapperHostFlag = 17,
    WrapperDspSeconds = 19,
    WrapperUiSeconds = 20,
    WrapperCustomMessage = 21,
};

// Selector 1.
struct AutomationRecord {
    std::int32_t gesture; // 0 begin, 1 value, 2 end
    std::int32_t hostIndex;
    float value; // the parameter's plain value
};
static_assert(offsetof(AutomationRecord, hostIndex) == 0x04);
static_assert(offsetof(AutomationRecord, value) == 0x08);
static_assert(sizeof(AutomationRecord) == 12);

// Selector 2.
struct LatencyRecord {
    std::int32_t samples;
};
static_assert(sizeof(LatencyRecord) == 4);

// Selector 13: the wrapper's answer.
struct HostInfoRecord {
    std::int32_t nameLength; // bytes
    std::uint8_t padding04[4];
    const char* name; // UTF-8, not necessarily NUL-terminated
    float version;    // 0.0: unknown
    std::uint8_t padding14[4];
};
static_assert(offsetof(HostInfoRecord, name) == 0x08);
static_assert(offsetof(HostInfoRecord, version) == 0x10);
static_assert(sizeof(HostInfoRecord) == 0x18);

// Selector 15.
struct ParameterMouseEventRecord {
    static constexpr int kMaxIndices = 32;

    std::int32_t action;      // 0 press, 1 move, 2 release
    std::int32_t rightButton; // 1 for the right button
    std::int32_t modifier10;  // event flags & 0x10
    std::int32_t modifier08;  // event flags & 0x08
    std::int32_t modifier40;  // event flags & 0x40
    std::int32_t modifier20;  // event flags & 0x20
    std::int32_t hostIndices[kMaxIndices];
    std::int32_t indexCount; // 1 to 32
    std::int32_t answer;     // zeroed; non-zero: the wrapper handled the event
};
static_assert(offsetof(ParameterMouseEventRecord, modifier10) == 0x08);
static_assert(offsetof(ParameterMouseEventRecord, modifier20) == 0x14);
static_assert(offsetof(ParameterMouseEventRecord, hostIndices) == 0x18);
static_assert(offsetof(ParameterMouseEventRecord, indexCount) == 0x98);
static_assert(offsetof(ParameterMouseEventRecord, answer) == 0x9C);
static_assert(sizeof(ParameterMouseEventRecord) == 0xA0);

// Selector 17.
struct HostFlagRecord {
    std::uint8_t value;
};
static_assert(sizeof(HostFlagRecord) == 1);

// Selectors 19 and 20: the wrapper's answer.
struct SecondsRecord {
    float seconds;
};
static_assert(sizeof(SecondsRecord) == 4);

// Selector 21.
struct CustomMessageRecord {
    std::int32_t code;
    std::int32_t value;
    std::uint64_t value64;
};
static_assert(offsetof(CustomMessageRecord, value) == 0x04);
static_assert(offsetof(CustomMessageRecord, value64) == 0x08);
static_assert(sizeof(CustomMessageRecord) == 16);
