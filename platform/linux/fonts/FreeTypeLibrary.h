#pragma once

#include "platform/linux/fonts/LockOnAccess.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>

namespace Platform {

// The FreeType library object that every face of the process is opened
// through, and the one lock ("FreeType Critical Section") under which every
// FreeType call runs: FreeType lets one library and its faces be used by one
// thread at a time only.
//
// Faces keep their library alive (they hold a shared reference), so the
// library ends only after its last face was closed.
//
// Threads: any; every use goes through lock().
class FreeTypeLibrary {
public:
    // A library whose start failed holds a null FT_Library: every face opened
    // through it fails.
    static std::shared_ptr<FreeTypeLibrary> create();
    ~FreeTypeLibrary();
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    // The process-wide lock of every FreeType call; re-entrant.
    static std::recursive_mutex& criticalSection();

    Atomic::LockOnAccessHandle<FT_Library> lock() { return m_library.lock(); }

private:
    explicit FreeTypeLibrary(FT_Library library);

    Atomic::LockOnAccessInstance<FT_Library> m_library;
};

} // namespace Platform
