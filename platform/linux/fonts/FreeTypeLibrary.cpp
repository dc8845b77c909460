#include "platform/linux/fonts/FreeTypeLibrary.h"

namespace Platform {

std::recursive_mutex& FreeTypeLibrary::criticalSection() {
    static std::recursive_mutex section;
    return section;
}

std::shared_ptr<FreeTypeLibrary> FreeTypeLibrary::create() {
    FT_Library library = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(criticalSection());
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    return std::shared_ptr<FreeTypeLibrary>(new FreeTypeLibrary(library));
}

FreeTypeLibrary::FreeTypeLibrary(FT_Library library)
    : m_library(library, criticalSection()) {}

FreeTypeLibrary::~FreeTypeLibrary() {
    // Under the lock, unlike a library ended at unload: another engine's
    // faces may be in use on another thread at this moment.
    auto library = m_library.lock();
    if (*library)
        FT_Done_FreeType(*library);
}

} // namespace Platform
