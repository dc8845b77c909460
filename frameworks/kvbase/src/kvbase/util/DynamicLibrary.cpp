/*
 * Wraps the platform loader around one handle: load() fills it, symbol() looks names up through
 * it, and the destructor closes it unless told to keep it.
 */
#include "kvbase/util/DynamicLibrary.h"

#include "platform/DynamicLoader.h"

namespace Util {

DynamicLibrary::DynamicLibrary(const String& path)
    : m_path(path) {}

DynamicLibrary::~DynamicLibrary() {
    if (m_handle && !m_keepLoaded)
        Platform::closeLibrary(m_handle);
    m_handle = nullptr;
}

bool DynamicLibrary::load() {
    if (m_handle)
        return true;
    if (m_path.isEmpty())
        return false;
    // A failed open leaves the handle null, so a later load() tries again.
    m_handle = Platform::openLibrary(m_path.toStdString());
    return m_handle != nullptr;
}

void* DynamicLibrary::symbol(const String& name) const {
    if (!m_handle)
        return nullptr;
    return Platform::librarySymbol(m_handle, name.toStdString());
}

} // namespace Util
