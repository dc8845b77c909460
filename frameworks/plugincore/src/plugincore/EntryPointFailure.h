#pragma once

#include "kvbase/util/ExceptionBase.h"
#include "platform/DebugOutput.h"

#include <cstdio>
#include <exception>

// The one line an exported entry point writes for what it caught, before it
// answers its failure value: "<entry> failed: <what>". Call it inside a catch
// block; it reads the exception being handled.
inline void reportCaughtFailure(const char* entry) noexcept {
    const auto write = [entry](const char* what) noexcept {
        char line[512];
        std::snprintf(line, sizeof line, "%s failed: %s\n", entry, what);
        Platform::debugOutput().write(line);
    };
    try {
        throw;
    } catch (const Exception::Base& error) {
        try {
            write(error.message().c_str());
        } catch (...) {
            write("exception");
        }
    } catch (const std::exception& error) {
        write(error.what());
    } catch (...) {
        write("unknown exception");
    }
}
