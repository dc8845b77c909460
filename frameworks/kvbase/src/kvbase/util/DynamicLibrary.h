#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

namespace Util {

// An optional shared library, loaded on request and unloaded with the object
// unless the owner asks to keep it. A missing library is an answer, not an
// error: load() says false and nothing is shown or thrown.
//
// Used by one thread at a time.
class DynamicLibrary : noncopyable {
public:
    // A path, or a bare file name found through the system's library path.
    explicit DynamicLibrary(const String& path);
    ~DynamicLibrary();

    // True at once when already loaded; false for an empty path or a library
    // that cannot be loaded.
    bool load();
    bool isLoaded() const noexcept { return m_handle != nullptr; }

    // The exported symbol, or null when not loaded or not exported.
    void* symbol(const String& name) const;

    // When set, destruction leaves the library loaded for the rest of the
    // process (for code or data that outlives this object).
    void setKeepLoaded(bool keep) noexcept { m_keepLoaded = keep; }
    bool keepLoaded() const noexcept { return m_keepLoaded; }

    const String& path() const noexcept { return m_path; }

private:
    String m_path;
    void* m_handle = nullptr;
    bool m_keepLoaded = false;
};

} // namespace Util
