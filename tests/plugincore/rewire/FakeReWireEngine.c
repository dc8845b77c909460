/* The fake ReWire engine library of the device tests (see
 * FakeReWireEngine.h). Built twice: complete, and without RWDComReadImp for
 * the test of an engine that lacks a function. */

#include "FakeReWireEngine.h"

#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static FakeReWireEngineState g_state;
static int g_link; /* its address is the one link handle */

/* Zeroing also empties both message queues, drops the hook and marks the engine closed. The
   answers set afterwards put create and send on their normal path, since both compare their answer
   with exactly 1. */
EXPORT void FakeReWireEngine_Reset(void) {
    memset(&g_state, 0, sizeof g_state);
    g_state.openAnswer = 1;
    g_state.closeAnswer = 1;
    g_state.createAnswer = 1;
    g_state.connectionAnswer = 111;
    g_state.fitAnswer = 1;
    g_state.sendAnswer = 1;
}

EXPORT FakeReWireEngineState* FakeReWireEngine_State(void) {
    return &g_state;
}

/* Only counts a misuse and lets the call go on, so the device gets its usual answer and the test
   finds the misuse in the counters. */
static void noteLinkCall(void* link) {
    if (!g_state.isOpen)
        ++g_state.callsWhileClosed;
    if (link != &g_link)
        ++g_state.wrongLinkCalls;
}

EXPORT int32_t RWDOpenImp(int32_t version) {
    ++g_state.openCalls;
    g_state.openVersion = version;
    /* Set whatever openAnswer says, so a close after a refused open is not counted as a call while
       closed. */
    g_state.isOpen = 1;
    return g_state.openAnswer;
}

EXPORT int32_t RWDCloseImp(void) {
    ++g_state.closeCalls;
    /* Tested before the flag is cleared: the first close after an open passes, a second one in a
       row is counted. */
    if (!g_state.isOpen)
        ++g_state.callsWhileClosed;
    g_state.isOpen = 0;
    return g_state.closeAnswer;
}

EXPORT int32_t RWDComCreateImp(const char* signature, int32_t portCount, const FakeReWirePort* ports,
                               void** link) {
    ++g_state.createCalls;
    if (!g_state.isOpen)
        ++g_state.callsWhileClosed;
    /* Copies at most 63 characters. The last byte keeps the zero of the reset and so ends a longer
       signature; a null signature is recorded as an empty one. */
    strncpy(g_state.signature, signature ? signature : "", FAKE_REWIRE_SIGNATURE_SIZE - 1);
    g_state.portCount = portCount;
    /* The array holds two ports, so further ones are not copied, while portCount above keeps the
       full number the device gave. */
    for (int32_t i = 0; i < portCount && i < 2; ++i)
        g_state.ports[i] = ports[i];
    /* A refused create leaves *link as the caller had it. */
    if (g_state.createAnswer != 1)
        return g_state.createAnswer;
    *link = &g_link;
    return 1;
}

EXPORT int32_t RWDComDestroyImp(void* link) {
    ++g_state.destroyCalls;
    noteLinkCall(link);
    return 1;
}

EXPORT int32_t RWDComCheckConnectionImp(void* link) {
    ++g_state.checkCalls;
    noteLinkCall(link);
    return g_state.connectionAnswer;
}

EXPORT int32_t RWDComDoesMessageFitImp(void* link, int32_t port, int32_t size) {
    ++g_state.fitCalls;
    noteLinkCall(link);
    g_state.fitPort = port;
    g_state.fitSize = size;
    return g_state.fitAnswer;
}

EXPORT int32_t RWDComSendImp(void* link, int32_t port, int32_t size, const void* message) {
    ++g_state.sendCalls;
    noteLinkCall(link);
    if (g_state.sendAnswer != 1)
        return g_state.sendAnswer;
    /* A message beyond the 512 slots or outside 0 to 64 bytes is not recorded but still answered
       with 1, so sentCount can stay below sendCalls. */
    if (g_state.sentCount < FAKE_REWIRE_MAX_MESSAGES && size >= 0 && size <= FAKE_REWIRE_MAX_MESSAGE_SIZE) {
        FakeReWireMessage* sent = &g_state.sent[g_state.sentCount++];
        sent->port = port;
        sent->size = (uint16_t)size;
        memcpy(sent->bytes, message, (size_t)size);
    }
    return 1;
}

EXPORT int32_t RWDComBytesAvailableImp(void* link, int32_t port, uint16_t* count) {
    ++g_state.availableCalls;
    noteLinkCall(link);
    /* Runs before the queue is counted, so messages the hook adds are part of this same answer. */
    if (g_state.availableHook)
        g_state.availableHook(g_state.availableHookContext);
    *count = 0;
    if (g_state.endlessMessages) {
        *count = 24;
        return 1;
    }
    /* Adds up the unread messages of this port: two of 24 and 10 bytes give 34. */
    for (int32_t i = g_state.queuedRead; i < g_state.queuedCount; ++i)
        if (g_state.queued[i].port == port)
            *count = (uint16_t)(*count + g_state.queued[i].size);
    return 1;
}

#ifndef FAKE_REWIRE_ENGINE_WITHOUT_READ
EXPORT int32_t RWDComReadImp(void* link, int32_t port, uint16_t* size, void* buffer) {
    ++g_state.readCalls;
    noteLinkCall(link);
    if (g_state.endlessMessages) {
        if (*size < 24)
            return 2;
        memset(buffer, 0, 24);
        *size = 24;
        return 1;
    }
    while (g_state.queuedRead < g_state.queuedCount && g_state.queued[g_state.queuedRead].port != port)
        ++g_state.queuedRead;
    if (g_state.queuedRead >= g_state.queuedCount)
        return 2;
    const FakeReWireMessage* next = &g_state.queued[g_state.queuedRead];
    /* The message stays queued, so a later read with a larger buffer still gets it. */
    if (*size < next->size)
        return 2;
    memcpy(buffer, next->bytes, next->size);
    *size = next->size;
    ++g_state.queuedRead;
    return 1;
}
#endif

/* Ready before the first call even when the test forgets to reset. */
__attribute__((constructor)) static void initialise(void) {
    FakeReWireEngine_Reset();
}
