#pragma once

#include "plugincore/PluginKey.h"

#include <cstddef>
#include <cstdint>

// The argument records of PluginCoreCallback's selectors: binary interface
// with the host-format wrapper (LP64, little-endian, pointers 8 bytes), so
// every offset and size is pinned below. "in" is read by the plug-in, "out"
// written by it; int32 flags read as true when non-zero.

struct PluginDescription;
class PluginCore;

// What PluginCoreCallback answers.
enum HostCallbackCode : std::int32_t {
    HostCallbackOk = 0,
    HostCallbackWrongApi = 1,    // api is not 1079
    HostCallbackBadContext = 2,  // the context index is not allowed for the selector
    HostCallbackBadSelector = 3, // above 40
    HostCallbackNoInstance = 4,
    HostCallbackNoRecord = 5,   // also a required pointer inside the record missing
    HostCallbackOutOfRange = 6, // an index, count or sub-operation out of range or not supported
    HostCallbackNoEditor = 7,
};

// The callback function the wrapper hands over at creation: (api, callback
// selector, context, user data, argument record) -> 0 when handled.
using WrapperCallbackFunction = std::int32_t (*)(std::int32_t api, std::int32_t selector,
                                                 std::int32_t context, void* userData, void* args);

// Selector 0: describe.
struct DescribeRecord {
    PluginKey key; // in; the plug-in writes a NUL into name[1023]
    std::uint8_t padding404[4];
    PluginDescription* description; // in: the record to fill
};
static_assert(offsetof(DescribeRecord, key) == 0x000);
static_assert(offsetof(DescribeRecord, description) == 0x408);
static_assert(sizeof(DescribeRecord) == 0x410);

// Selector 1: create an instance.
struct CreateRecord {
    WrapperCallbackFunction callback; // in
    void* userData;                   // in
    char instanceText[2048];          // in, NUL-terminated
    PluginKey key;                    // in
    std::uint8_t paddingC14[4];
    PluginCore** instanceOut;          // in: receives the instance, null when none
    float sampleRate;                  // in, Hz
    std::int32_t channelConfiguration; // in
    std::int32_t unusedFlag;           // in, accepted and not used
    std::int32_t traceFlag;            // in: capture call-stack traces
};
static_assert(offsetof(CreateRecord, callback) == 0x000);
static_assert(offsetof(CreateRecord, userData) == 0x008);
static_assert(offsetof(CreateRecord, instanceText) == 0x010);
static_assert(offsetof(CreateRecord, key) == 0x810);
static_assert(offsetof(CreateRecord, instanceOut) == 0xC18);
static_assert(offsetof(CreateRecord, sampleRate) == 0xC20);
static_assert(offsetof(CreateRecord, channelConfiguration) == 0xC24);
static_assert(offsetof(CreateRecord, unusedFlag) == 0xC28);
static_assert(offsetof(CreateRecord, traceFlag) == 0xC2C);
static_assert(sizeof(CreateRecord) == 0xC30);

// Selector 2: read the trace.
struct TraceRecord {
    std::int32_t* countWord;       // out
    std::int32_t* limit;           // out: 200
    std::int32_t* entryCount;      // out: number of 8-byte entries
    void* buffer;                  // may be null: then only the counts
    std::uintptr_t creatorAddress; // out
    std::uintptr_t editorAddress;  // out
};
static_assert(offsetof(TraceRecord, countWord) == 0x00);
static_assert(offsetof(TraceRecord, limit) == 0x08);
static_assert(offsetof(TraceRecord, entryCount) == 0x10);
static_assert(offsetof(TraceRecord, buffer) == 0x18);
static_assert(offsetof(TraceRecord, creatorAddress) == 0x20);
static_assert(offsetof(TraceRecord, editorAddress) == 0x28);
static_assert(sizeof(TraceRecord) == 0x30);

// Selectors 8, 12, 18, 19, 24, 34 and 38: one int32.
struct Int32Record {
    std::int32_t value;
};
static_assert(sizeof(Int32Record) == 4);

// Selectors 9 and 13: describe the parameters.
struct DescribeParametersRecord {
    std::int32_t count; // in: must equal the parameter count
    std::uint8_t padding04[4];
    void* entries; // the array the plug-in fills: HostParameterRecord (9), ElementParameterRecord (13)
};
static_assert(offsetof(DescribeParametersRecord, count) == 0x00);
static_assert(offsetof(DescribeParametersRecord, entries) == 0x08);
static_assert(sizeof(DescribeParametersRecord) == 0x10);

// The kinds of parameter the description records name.
enum ParameterRecordType : std::int32_t {
    ParameterRecordFloat = 0,
    ParameterRecordBool = 1,
    ParameterRecordEnum = 2
};

// One entry of the array selector 9 fills: a host parameter's description.
// The plug-in writes only the fields it describes, each text up to its NUL;
// the first 256 bytes are the wrapper's own and never written.
struct HostParameterRecord {
    std::uint8_t wrapperArea[256];
    char name[1024]; // translated, cut on a character boundary
    char units[1024];
    char enumValueNames[2048]; // joined by '\t'
    std::int32_t type;         // ParameterRecordType
    std::int32_t leadingWord;  // the parameter's serialization type
    std::int32_t word1108;     // 1
    std::int32_t word110C;     // 1
    std::int32_t word1110;     // 0
    float minimum;
    float maximum;
    float defaultValue;
    std::int32_t flag;
    std::int32_t unitCode; // 0 to 24, 25 for any other
};
static_assert(offsetof(HostParameterRecord, name) == 0x100);
static_assert(offsetof(HostParameterRecord, units) == 0x500);
static_assert(offsetof(HostParameterRecord, enumValueNames) == 0x900);
static_assert(offsetof(HostParameterRecord, type) == 0x1100);
static_assert(offsetof(HostParameterRecord, leadingWord) == 0x1104);
static_assert(offsetof(HostParameterRecord, word1108) == 0x1108);
static_assert(offsetof(HostParameterRecord, word110C) == 0x110C);
static_assert(offsetof(HostParameterRecord, word1110) == 0x1110);
static_assert(offsetof(HostParameterRecord, minimum) == 0x1114);
static_assert(offsetof(HostParameterRecord, maximum) == 0x1118);
static_assert(offsetof(HostParameterRecord, defaultValue) == 0x111C);
static_assert(offsetof(HostParameterRecord, flag) == 0x1120);
static_assert(offsetof(HostParameterRecord, unitCode) == 0x1124);
static_assert(sizeof(HostParameterRecord) == 4392);

// One entry of the array selector 13 fills: an element parameter's
// description. As the host parameter's, with the host index where the range
// starts there and the rest one word later.
struct ElementParameterRecord {
    std::uint8_t wrapperArea[256];
    char name[1024]; // "<element key> <parameter name>", translated
    char units[1024];
    char enumValueNames[2048]; // joined by '\t'
    std::int32_t type;         // ParameterRecordType
    std::int32_t leadingWord;  // the parameter's serialization type
    std::int32_t isHostParameter;
    std::int32_t word110C;  // 1
    std::int32_t word1110;  // 0
    std::int32_t hostIndex; // written only for a host parameter
    float minimum;
    float maximum;
    float defaultValue;
    std::int32_t flag;
    std::int32_t unitCode;
};
static_assert(offsetof(ElementParameterRecord, name) == 0x100);
static_assert(offsetof(ElementParameterRecord, units) == 0x500);
static_assert(offsetof(ElementParameterRecord, enumValueNames) == 0x900);
static_assert(offsetof(ElementParameterRecord, type) == 0x1100);
static_assert(offsetof(ElementParameterRecord, leadingWord) == 0x1104);
static_assert(offsetof(ElementParameterRecord, isHostParameter) == 0x1108);
static_assert(offsetof(ElementParameterRecord, word110C) == 0x110C);
static_assert(offsetof(ElementParameterRecord, word1110) == 0x1110);
static_assert(offsetof(ElementParameterRecord, hostIndex) == 0x1114);
static_assert(offsetof(ElementParameterRecord, minimum) == 0x1118);
static_assert(offsetof(ElementParameterRecord, maximum) == 0x111C);
static_assert(offsetof(ElementParameterRecord, defaultValue) == 0x1120);
static_assert(offsetof(ElementParameterRecord, flag) == 0x1124);
static_assert(offsetof(ElementParameterRecord, unitCode) == 0x1128);
static_assert(sizeof(ElementParameterRecord) == 4396);

// Selectors 10, 11, 14 and 15: a parameter value by index.
struct ParameterValueRecord {
    std::int32_t index;
    float value; // out for 10 and 14, in for 11 and 15
};
static_assert(offsetof(ParameterValueRecord, index) == 0x00);
static_assert(offsetof(ParameterValueRecord, value) == 0x04);
static_assert(sizeof(ParameterValueRecord) == 8);

// Selector 16: the parameter under a point of the editor.
struct ParameterAtPointRecord {
    std::int32_t x;     // in
    std::int32_t y;     // in
    std::int32_t index; // out, only with found = 1
    std::int32_t found; // out
};
static_assert(offsetof(ParameterAtPointRecord, x) == 0x00);
static_assert(offsetof(ParameterAtPointRecord, y) == 0x04);
static_assert(offsetof(ParameterAtPointRecord, index) == 0x08);
static_assert(offsetof(ParameterAtPointRecord, found) == 0x0C);
static_assert(sizeof(ParameterAtPointRecord) == 0x10);

// Selector 17.
struct SampleRateRecord {
    float sampleRate;
    std::int32_t channelConfiguration;
};
static_assert(offsetof(SampleRateRecord, channelConfiguration) == 0x04);
static_assert(sizeof(SampleRateRecord) == 8);

// Selector 20.
struct ProcessingModesRecord {
    std::int32_t flagA;
    std::int32_t flagB;
};
static_assert(offsetof(ProcessingModesRecord, flagB) == 0x04);
static_assert(sizeof(ProcessingModesRecord) == 8);

// Selector 22: process one block.
struct ProcessRecord {
    static constexpr int kMaxAuxiliaryBuses = 16;

    std::int32_t frames;
    std::uint8_t padding004[4];
    float** channels;               // processed in place
    void* transport;                // the host's transport record
    std::int32_t auxiliaryBusCount; // at most 16
    std::int32_t blockCount;        // for beginBlock
    std::uint8_t blockArea[128];    // for beginBlock
    float** auxiliaryBuses[kMaxAuxiliaryBuses];
    std::int32_t auxiliaryChannelCounts[kMaxAuxiliaryBuses];
    std::int32_t flagA;
    std::int32_t flagB;
};
static_assert(offsetof(ProcessRecord, frames) == 0x000);
static_assert(offsetof(ProcessRecord, channels) == 0x008);
static_assert(offsetof(ProcessRecord, transport) == 0x010);
static_assert(offsetof(ProcessRecord, auxiliaryBusCount) == 0x018);
static_assert(offsetof(ProcessRecord, blockCount) == 0x01C);
static_assert(offsetof(ProcessRecord, blockArea) == 0x020);
static_assert(offsetof(ProcessRecord, auxiliaryBuses) == 0x0A0);
static_assert(offsetof(ProcessRecord, auxiliaryChannelCounts) == 0x120);
static_assert(offsetof(ProcessRecord, flagA) == 0x160);
static_assert(offsetof(ProcessRecord, flagB) == 0x164);
static_assert(sizeof(ProcessRecord) == 0x168);

// Selector 23.
struct AuxiliaryProcessRecord {
    std::int32_t value; // 0: nothing is called
    std::uint8_t padding04[4];
    std::uintptr_t wordB;
    std::uintptr_t wordC;
};
static_assert(offsetof(AuxiliaryProcessRecord, wordB) == 0x08);
static_assert(offsetof(AuxiliaryProcessRecord, wordC) == 0x10);
static_assert(sizeof(AuxiliaryProcessRecord) == 0x18);

// Selector 25.
struct FloatRecord {
    float value;
};
static_assert(sizeof(FloatRecord) == 4);

// Selector 27.
struct TransformExchangeRecord {
    std::int32_t a;
    std::int32_t b;
    std::int32_t c;
    std::uint8_t padding0C[4];
    std::uintptr_t word;
    std::uint8_t areaA[4]; // passed by address
    std::int32_t flag;     // in and out, as a bool
    std::int32_t result;   // out: 1 when the exchange answered true
    std::uint8_t areaB[4]; // passed by address
};
static_assert(offsetof(TransformExchangeRecord, c) == 0x08);
static_assert(offsetof(TransformExchangeRecord, word) == 0x10);
static_assert(offsetof(TransformExchangeRecord, areaA) == 0x18);
static_assert(offsetof(TransformExchangeRecord, flag) == 0x1C);
static_assert(offsetof(TransformExchangeRecord, result) == 0x20);
static_assert(offsetof(TransformExchangeRecord, areaB) == 0x24);
static_assert(sizeof(TransformExchangeRecord) == 0x28);

// Selector 28: editor sub-operations. The wrapper's record ends after the
// trace flag (0x4C bytes); the four bytes of alignment after it are never
// touched.
struct EditorRecord {
    std::int32_t operation;
    std::uint8_t padding04[4];
    void* parentWindow;           // 0: in
    std::int32_t x;               // 0, 8: in
    std::int32_t y;               // 0, 8: in
    std::int32_t width;           // 9: in; 10: in and out
    std::int32_t height;          // 9: in; 10: in and out
    std::int32_t value20;         // 0: passed on; 11: out 0
    std::int32_t hostWindowState; // 0: in
    std::int32_t takeFocus;       // 0: in, the frame-setting flag
    std::int32_t message;         // 7: in
    std::int32_t messageParamA;   // 7: in
    std::int32_t messageParamB;   // 7: in
    std::int32_t handled;         // 7: out
    std::int32_t queryByte;       // 5: out; 11: out 1
    void* nativeWindow;           // 6: out
    std::int32_t traceFlag;       // 0: in
};
static_assert(offsetof(EditorRecord, operation) == 0x00);
static_assert(offsetof(EditorRecord, parentWindow) == 0x08);
static_assert(offsetof(EditorRecord, x) == 0x10);
static_assert(offsetof(EditorRecord, y) == 0x14);
static_assert(offsetof(EditorRecord, width) == 0x18);
static_assert(offsetof(EditorRecord, height) == 0x1C);
static_assert(offsetof(EditorRecord, value20) == 0x20);
static_assert(offsetof(EditorRecord, hostWindowState) == 0x24);
static_assert(offsetof(EditorRecord, takeFocus) == 0x28);
static_assert(offsetof(EditorRecord, message) == 0x2C);
static_assert(offsetof(EditorRecord, messageParamA) == 0x30);
static_assert(offsetof(EditorRecord, messageParamB) == 0x34);
static_assert(offsetof(EditorRecord, handled) == 0x38);
static_assert(offsetof(EditorRecord, queryByte) == 0x3C);
static_assert(offsetof(EditorRecord, nativeWindow) == 0x40);
static_assert(offsetof(EditorRecord, traceFlag) == 0x48);
static_assert(offsetof(EditorRecord, traceFlag) + sizeof(std::int32_t) == 0x4C);

// Selector 29: a key event for the editor.
struct KeyEventRecord {
    std::int32_t kind;
    std::int32_t key;
    std::uint8_t character;
    std::uint8_t padding09[3];
    std::int32_t modifiers;
    std::int32_t repeatFlag;
    std::int32_t handled; // out
};
static_assert(offsetof(KeyEventRecord, key) == 0x04);
static_assert(offsetof(KeyEventRecord, character) == 0x08);
static_assert(offsetof(KeyEventRecord, modifiers) == 0x0C);
static_assert(offsetof(KeyEventRecord, repeatFlag) == 0x10);
static_assert(offsetof(KeyEventRecord, handled) == 0x14);
static_assert(sizeof(KeyEventRecord) == 0x18);

// Selector 30: a mouse event for the editor.
struct MouseEventRecord {
    std::int32_t x;
    std::int32_t y;
    std::int32_t value08;
    std::int32_t kind;
    std::int32_t value10;
    std::int32_t useCursorPosition;
    std::int32_t handled; // out
};
static_assert(offsetof(MouseEventRecord, value08) == 0x08);
static_assert(offsetof(MouseEventRecord, kind) == 0x0C);
static_assert(offsetof(MouseEventRecord, value10) == 0x10);
static_assert(offsetof(MouseEventRecord, useCursorPosition) == 0x14);
static_assert(offsetof(MouseEventRecord, handled) == 0x18);
static_assert(sizeof(MouseEventRecord) == 0x1C);

// Selector 31: state sub-operations.
struct StateRecord {
    std::int32_t operation;
    std::uint8_t failed; // out: set to 1 on failure, never cleared
    std::uint8_t padding05[3];
    std::int32_t size; // in, or out for operation 0
    std::uint8_t padding0C[4];
    std::uint8_t* bytes;
    float tolerance;
    std::int32_t version;
    std::int32_t equal; // out, operation 4
    std::uint8_t padding24[4];
};
static_assert(offsetof(StateRecord, failed) == 0x04);
static_assert(offsetof(StateRecord, size) == 0x08);
static_assert(offsetof(StateRecord, bytes) == 0x10);
static_assert(offsetof(StateRecord, tolerance) == 0x18);
static_assert(offsetof(StateRecord, version) == 0x1C);
static_assert(offsetof(StateRecord, equal) == 0x20);
static_assert(sizeof(StateRecord) == 0x28);

// Selector 32.
struct TransformCommandRecord {
    std::uint8_t failed; // out
    std::uint8_t padding01[3];
    std::int32_t value;
    std::uintptr_t word;
};
static_assert(offsetof(TransformCommandRecord, value) == 0x04);
static_assert(offsetof(TransformCommandRecord, word) == 0x08);
static_assert(sizeof(TransformCommandRecord) == 0x10);

// Selector 33: definition queries.
struct DefinitionQueryRecord {
    std::int32_t query;
    std::uint8_t padding04[4];
    std::int32_t answer08; // out, queries 0
    std::int32_t index;    // in, queries 1 to 3
    std::int32_t answer10; // out, queries 1, 2 and 4
    std::uint8_t padding14[4];
    char* text;          // queries 3 and 5: sized by the wrapper
    std::uint8_t* bytes; // query 3: sized by the wrapper
};
static_assert(offsetof(DefinitionQueryRecord, answer08) == 0x08);
static_assert(offsetof(DefinitionQueryRecord, index) == 0x0C);
static_assert(offsetof(DefinitionQueryRecord, answer10) == 0x10);
static_assert(offsetof(DefinitionQueryRecord, text) == 0x18);
static_assert(offsetof(DefinitionQueryRecord, bytes) == 0x20);
static_assert(sizeof(DefinitionQueryRecord) == 0x28);

// Selector 37: information queries.
struct InfoQueryRecord {
    using SettleHook = void (*)(void* userData, void* element, std::int32_t phase);
    using DrawingNotification = void (*)(void* userData);

    std::int32_t query;
    std::int32_t count;    // 0: out; 1: in
    std::int32_t index;    // 1: in
    char elementName[256]; // 1: out
    std::uint8_t padding10C[4];
    void* elementAddress;        // 1: out
    SettleHook settleHook;       // 2: in
    void* settleHookUserData;    // 2: in
    std::uint8_t settleHookFlag; // 2: in
    std::uint8_t padding129[3];
    std::int32_t hotDrawMode;     // 3: in
    std::uint8_t hotDrawTextOnly; // 4: in
    std::uint8_t padding131[7];
    DrawingNotification drawingNotification; // 5: in
    void* drawingNotificationUserData;       // 5: in
};
static_assert(offsetof(InfoQueryRecord, count) == 0x004);
static_assert(offsetof(InfoQueryRecord, index) == 0x008);
static_assert(offsetof(InfoQueryRecord, elementName) == 0x00C);
static_assert(offsetof(InfoQueryRecord, elementAddress) == 0x110);
static_assert(offsetof(InfoQueryRecord, settleHook) == 0x118);
static_assert(offsetof(InfoQueryRecord, settleHookUserData) == 0x120);
static_assert(offsetof(InfoQueryRecord, settleHookFlag) == 0x128);
static_assert(offsetof(InfoQueryRecord, hotDrawMode) == 0x12C);
static_assert(offsetof(InfoQueryRecord, hotDrawTextOnly) == 0x130);
static_assert(offsetof(InfoQueryRecord, drawingNotification) == 0x138);
static_assert(offsetof(InfoQueryRecord, drawingNotificationUserData) == 0x140);
static_assert(sizeof(InfoQueryRecord) == 0x148);

// Selector 40: custom data.
struct CustomDataRecord {
    // A code the wrapper sends and expects accepted, and the one that hands
    // a text to the editor.
    static constexpr std::int32_t kAcceptedCode = static_cast<std::int32_t>(0x8070A002u);
    static constexpr std::int32_t kEditorTextCode = static_cast<std::int32_t>(0x695034ADu);

    std::int32_t code;
    std::int32_t size;
    const std::uint8_t* data;
};
static_assert(offsetof(CustomDataRecord, size) == 0x04);
static_assert(offsetof(CustomDataRecord, data) == 0x08);
static_assert(sizeof(CustomDataRecord) == 0x10);
