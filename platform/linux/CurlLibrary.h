#pragma once

#include <curl/curl.h>

namespace Platform {

// The libcurl entry points the HTTP session calls, taken from the system's
// library at the first request rather than linked: loading libcurl and its
// TLS and name-service libraries was the largest part of loading the
// plug-in, and only the usage analytics ever need it. The library is
// initialised (curl_global_init) once, right after loading, on the thread
// that starts the first request (Platform::prepareHttpSessions).
//
// Once loaded, the library stays for the life of the process: sessions may
// be opened until the process ends, and its TLS back end keeps global state.
//
// Threads: any thread may ask for it; the first request loads, the others
// wait for it.
class CurlLibrary {
public:
    // Null when the library, one of its entry points or its initialisation
    // is missing; asked again later, the answer stays the same.
    static const CurlLibrary* get();

    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    void (*easyReset)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd*, unsigned int, int, int*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;

private:
    CurlLibrary() = default;
    bool resolve(void* library);
};

} // namespace Platform
