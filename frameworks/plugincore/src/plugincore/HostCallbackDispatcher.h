#pragma once

#include <cstdint>

class PluginCore;

// The checks and locks of the host callback, selector by selector: the api
// version (1), the selector (3), then as the selector requires the instance
// (4), the argument record (5) and the context index (2), in that order;
// then the lock of the selector's context around one operation of the
// instance, or no lock for selectors 0, 1, 7, 37, 38 and 39. Pointers and
// counts inside a record are checked before use (5 for a missing pointer, 6
// for a count out of range). Selectors 3 and 4 serve nothing and answer 6.
// Each selector's rule, record check and handler are one row of the table
// in the source file.
//
// Exceptions from the operations pass through (the lock is released on the
// way out); PluginCoreCallback turns them into codes.
//
// Threads: as the wrapper calls: context 0 on its audio thread, context 1 on
// its user-interface thread, selectors 0 and 1 from the user-interface
// thread.
class HostCallbackDispatcher {
public:
    static std::int32_t dispatch(std::int32_t api, std::uint32_t selector, std::uint32_t context,
                                 PluginCore* instance, void* args);
};
