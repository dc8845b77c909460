#pragma once

#include <cstdint>

#define KV_PLUGIN_EXPORT __attribute__((visibility("default")))

// The library's entry for the host-format wrapper: (api 1079, selector 0 to
// 40, context index, instance from selector 1, argument record) -> a
// HostCallbackCode. The records are in HostCallbackRecords.h.
//
// An exception barrier: nothing thrown inside reaches the wrapper. A
// selector 1 that fails hands back a null instance (and answers 0, as for an
// instance that could not be made); a selector 22 that fails silences the
// block's main channels (and answers 0, so that the audio thread carries on);
// any other failure answers 6. Each failure writes one line to standard
// error. The host's own cancellation of its thread (pthread_cancel) is no
// failure: it passes, from the waits that let it in, and is otherwise acted
// on once the call has returned (platform/ThreadCancellation.h).
//
// Threads: the calls that belong to an instance's user-interface thread (the
// thread that created it) are handed to that thread's run loop when they
// come from another thread, and refused when that loop does not take them
// in time, but for a delete, which then runs on the calling thread;
// HostCallbackDispatcher.h lists them and their answers.
extern "C" KV_PLUGIN_EXPORT std::int32_t PluginCoreCallback(std::int32_t api, std::uint32_t selector,
                                                            std::uint32_t context, void* instance,
                                                            void* args);

using PluginCoreCallbackFunction = std::int32_t (*)(std::int32_t api, std::uint32_t selector,
                                                    std::uint32_t context, void* instance, void* args);
