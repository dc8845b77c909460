#ifndef KV_FAKE_REWIRE_ENGINE_H
#define KV_FAKE_REWIRE_ENGINE_H

/* The ReWire engine as the device tests see it: a small shared library that
 * exports the nine device functions and a control block the test reads and
 * writes through FakeReWireEngine_State. The test opens the same library
 * file itself, so both share one control block. Single-threaded: the tests
 * drive the device from one thread. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FAKE_REWIRE_MAX_MESSAGES 512
#define FAKE_REWIRE_MAX_MESSAGE_SIZE 64
#define FAKE_REWIRE_SIGNATURE_SIZE 64

typedef struct FakeReWireMessage {
    int32_t port;
    uint16_t size;
    uint8_t bytes[FAKE_REWIRE_MAX_MESSAGE_SIZE];
} FakeReWireMessage;

typedef struct FakeReWirePort {
    int32_t size;
    int32_t sendBufferSize;
    int32_t receiveBufferSize;
} FakeReWirePort;

typedef struct FakeReWireEngineState {
    /* Answers, set by the test. */
    int32_t openAnswer;
    int32_t closeAnswer;
    int32_t createAnswer;
    int32_t connectionAnswer;
    int32_t fitAnswer;
    int32_t sendAnswer;
    /* Non-zero: bytes are always available and every read gives a value
     * message (an engine that never runs dry). */
    int32_t endlessMessages;
    /* Called at every RWDComBytesAvailableImp, after it is counted. */
    void (*availableHook)(void* context);
    void* availableHookContext;

    /* What the device did. */
    int32_t isOpen;
    int32_t openCalls;
    int32_t openVersion;
    int32_t closeCalls;
    int32_t createCalls;
    int32_t destroyCalls;
    int32_t checkCalls;
    int32_t fitCalls;
    int32_t sendCalls;
    int32_t availableCalls;
    int32_t readCalls;
    /* Link calls made while the engine was not open, or with a link the
     * engine did not make. */
    int32_t callsWhileClosed;
    int32_t wrongLinkCalls;
    char signature[FAKE_REWIRE_SIGNATURE_SIZE];
    int32_t portCount;
    FakeReWirePort ports[2];
    int32_t fitPort;
    int32_t fitSize;

    /* Device to panel, in order. */
    int32_t sentCount;
    FakeReWireMessage sent[FAKE_REWIRE_MAX_MESSAGES];
    /* Panel to device: queued by the test, read in order. */
    int32_t queuedCount;
    int32_t queuedRead;
    FakeReWireMessage queued[FAKE_REWIRE_MAX_MESSAGES];
} FakeReWireEngineState;

typedef FakeReWireEngineState* (*FakeReWireEngineStateFunction)(void);
typedef void (*FakeReWireEngineResetFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
