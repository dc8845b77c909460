#include "platform/linux/CurlLibrary.h"

#include "platform/DynamicLoader.h"

#include <memory>

namespace Platform {

bool CurlLibrary::resolve(void* library) {
    return resolveSymbol(library, "curl_easy_init", easyInit) &&
           resolveSymbol(library, "curl_easy_cleanup", easyCleanup) &&
           resolveSymbol(library, "curl_easy_reset", easyReset) &&
           resolveSymbol(library, "curl_easy_setopt", easySetopt) &&
           resolveSymbol(library, "curl_easy_getinfo", easyGetinfo) &&
           resolveSymbol(library, "curl_easy_strerror", easyStrerror) &&
           resolveSymbol(library, "curl_multi_init", multiInit) &&
           resolveSymbol(library, "curl_multi_cleanup", multiCleanup) &&
           resolveSymbol(library, "curl_multi_add_handle", multiAddHandle) &&
           resolveSymbol(library, "curl_multi_remove_handle", multiRemoveHandle) &&
           resolveSymbol(library, "curl_multi_perform", multiPerform) &&
           resolveSymbol(library, "curl_multi_poll", multiPoll) &&
           resolveSymbol(library, "curl_multi_info_read", multiInfoRead) &&
           resolveSymbol(library, "curl_slist_append", slistAppend) &&
           resolveSymbol(library, "curl_slist_free_all", slistFreeAll);
}

const CurlLibrary* CurlLibrary::get() {
    // A function-local static: the first caller loads and initialises,
    // concurrent callers wait for it (curl_global_init is not thread-safe in
    // older libraries), and a failure is not tried again at every request.
    // Never destroyed: a request's thread may still be cleaning up its
    // handles while the process's static objects are being destroyed.
    static const CurlLibrary* const library = []() -> const CurlLibrary* {
        // The soname of the OpenSSL flavour the package links against;
        // never closed (see the class comment).
        void* handle = openLibrary("libcurl.so.4");
        if (!handle)
            return nullptr;
        std::unique_ptr<CurlLibrary> loaded(new CurlLibrary());
        using GlobalInit = CURLcode (*)(long);
        const auto globalInit = reinterpret_cast<GlobalInit>(librarySymbol(handle, "curl_global_init"));
        if (!loaded->resolve(handle) || !globalInit || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        return loaded.release();
    }();
    return library;
}

} // namespace Platform
