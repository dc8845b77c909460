#include "platform/linux/CurlLibrary.h"

#include "platform/DynamicLoader.h"

#include <memory>

namespace Platform {

namespace {

template <typename Function>
bool takeCurl(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(librarySymbol(library, name));
    return function != nullptr;
}

} // namespace

bool CurlLibrary::resolve(void* library) {
    return takeCurl(library, "curl_easy_init", easyInit) &&
           takeCurl(library, "curl_easy_cleanup", easyCleanup) &&
           takeCurl(library, "curl_easy_reset", easyReset) &&
           takeCurl(library, "curl_easy_setopt", easySetopt) &&
           takeCurl(library, "curl_easy_getinfo", easyGetinfo) &&
           takeCurl(library, "curl_easy_strerror", easyStrerror) &&
           takeCurl(library, "curl_multi_init", multiInit) &&
           takeCurl(library, "curl_multi_cleanup", multiCleanup) &&
           takeCurl(library, "curl_multi_add_handle", multiAddHandle) &&
           takeCurl(library, "curl_multi_remove_handle", multiRemoveHandle) &&
           takeCurl(library, "curl_multi_perform", multiPerform) &&
           takeCurl(library, "curl_multi_poll", multiPoll) &&
           takeCurl(library, "curl_multi_info_read", multiInfoRead) &&
           takeCurl(library, "curl_slist_append", slistAppend) &&
           takeCurl(library, "curl_slist_free_all", slistFreeAll);
}

const CurlLibrary* CurlLibrary::get() {
    // A function-local static: the first caller loads and initialises,
    // concurrent callers wait for it (curl_global_init is not thread-safe in
    // older libraries), and a failure is not tried again at every request.
    static const std::unique_ptr<const CurlLibrary> library = []() -> std::unique_ptr<const CurlLibrary> {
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
        return loaded;
    }();
    return library.get();
}

} // namespace Platform
