#include "platform/HttpSession.h"

#include "platform/linux/CurlLibrary.h"

#include <algorithm>
#include <array>
#include <climits>

namespace Platform {
namespace {

// The library is loaded before the first handle is made and never unloaded,
// so the deleters may reach it through the loader's answer.
struct EasyDeleter {
    void operator()(CURL* handle) const { CurlLibrary::get()->easyCleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { CurlLibrary::get()->multiCleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { CurlLibrary::get()->slistFreeAll(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct Transfer {
    const HttpSession::CancelQuery* cancelled = nullptr;
    std::vector<std::uint8_t>* body = nullptr;
    std::size_t maxBytes = 0;
    bool truncated = false;
};

size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::size_t room = transfer.maxBytes - std::min(transfer.maxBytes, transfer.body->size());
    const std::size_t taken = std::min(bytes, room);
    transfer.body->insert(transfer.body->end(), data, data + taken);
    if (taken < bytes) {
        // Taking fewer bytes than offered ends the transfer with CURLE_WRITE_ERROR.
        transfer.truncated = true;
        return taken;
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Non-zero aborts the transfer with CURLE_ABORTED_BY_CALLBACK. Nothing may
    // be thrown through the library's C frames; a question that fails cancels.
    try {
        return (*static_cast<Transfer*>(user)->cancelled)() ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

// Removes the easy handle from the multi handle on every way out, so that the
// easy handle can be reset and used for the next request.
class AttachedTransfer {
public:
    AttachedTransfer(const CurlLibrary& curl, CURLM* multi, CURL* easy)
        : m_curl(curl)
        , m_multi(multi)
        , m_easy(easy)
        , m_attached(curl.multiAddHandle(multi, easy) == CURLM_OK) {}
    ~AttachedTransfer() {
        if (m_attached)
            m_curl.multiRemoveHandle(m_multi, m_easy);
    }
    AttachedTransfer(const AttachedTransfer&) = delete;
    AttachedTransfer& operator=(const AttachedTransfer&) = delete;

    bool attached() const { return m_attached; }

private:
    const CurlLibrary& m_curl;
    CURLM* m_multi;
    CURL* m_easy;
    bool m_attached;
};

class CurlHttpSession final : public HttpSession {
public:
    CurlHttpSession(const CurlLibrary& curl, EasyHandle easy, MultiHandle multi, std::string userAgent)
        : m_curl(curl)
        , m_easy(std::move(easy))
        , m_multi(std::move(multi))
        , m_userAgent(std::move(userAgent)) {}

    Response post(const Request& request, const CancelQuery& cancelled) override {
        Response response;
        if (cancelled()) {
            response.outcome = Outcome::Cancelled;
            return response;
        }

        CURL* easy = m_easy.get();
        m_curl.easyReset(easy);

        Transfer transfer;
        transfer.cancelled = &cancelled;
        transfer.body = &response.body;
        transfer.maxBytes = request.maxResponseBytes;

        HeaderList headers;
        if (!appendHeaders(request.headerLines, headers)) {
            response.detail = "out of memory for the header lines";
            return response;
        }

        // The library keeps a pointer to this buffer until the next reset, so
        // it lives as long as the session.
        char* errorText = m_errorText.data();
        errorText[0] = '\0';
        if (!configure(request, transfer, headers.get(), errorText)) {
            response.outcome = Outcome::InvalidRequest;
            response.detail = errorText[0] ? errorText : "the request cannot be set up";
            return response;
        }

        bool stoppedByCancel = false;
        const CURLcode result = perform(cancelled, stoppedByCancel);
        m_curl.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &response.statusCode);

        if (stoppedByCancel || result == CURLE_ABORTED_BY_CALLBACK) {
            response.outcome = Outcome::Cancelled;
            response.body.clear();
            return response;
        }
        response.truncated = transfer.truncated;
        switch (result) {
        case CURLE_OK:
            response.outcome = Outcome::Completed;
            break;
        case CURLE_WRITE_ERROR:
            response.outcome = transfer.truncated ? Outcome::Completed : Outcome::ExchangeFailed;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            response.outcome = Outcome::TimedOut;
            break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            response.outcome = Outcome::InvalidRequest;
            break;
        default:
            response.outcome = Outcome::ExchangeFailed;
            break;
        }
        if (response.outcome != Outcome::Completed) {
            response.body.clear();
            response.detail = errorText[0] ? errorText : m_curl.easyStrerror(result);
        }
        return response;
    }

private:
    bool appendHeaders(const std::vector<std::string>& lines, HeaderList& headers) const {
        std::vector<std::string> all = lines;
        // An empty value removes a header the library would add on its own:
        // "Expect: 100-continue" would hold larger bodies back for a second
        // waiting for an interim reply, and the request asks for no reply types.
        all.push_back("Expect:");
        all.push_back("Accept:");
        for (const std::string& line : all) {
            curl_slist* grown = m_curl.slistAppend(headers.get(), line.c_str());
            if (!grown)
                return false;
            (void)headers.release();
            headers.reset(grown);
        }
        return true;
    }

    bool configure(const Request& request, Transfer& transfer, curl_slist* headers, char* errorText) {
        CURL* easy = m_easy.get();
        bool ok = m_curl.easySetopt(easy, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
        const auto set = [&](CURLoption option, auto value) {
            if (ok)
                ok = m_curl.easySetopt(easy, option, value) == CURLE_OK;
        };

        // Signals are not ours to take in a plug-in's host process.
        set(CURLOPT_NOSIGNAL, 1L);
        // Without this, taking a transfer out of the multi handle (its end,
        // a cancel) waits for the library's resolver thread, which waits for
        // the system resolver: seconds per attempt with an unanswering name
        // server. With it the resolver thread is left to end on its own and
        // frees what it holds then. Libraries older than the option refuse
        // it, which only costs that wait.
        if (ok)
            (void)m_curl.easySetopt(easy, CURLOPT_QUICK_EXIT, 1L);
        set(CURLOPT_URL, request.url.c_str());
        // Without these a URL could reach files or other protocols, and a URL
        // without a scheme would be guessed from its host name.
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_DEFAULT_PROTOCOL, "http");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request.trustedCertificatesPem.empty()) {
            curl_blob blob{const_cast<char*>(request.trustedCertificatesPem.data()),
                           request.trustedCertificatesPem.size(), CURL_BLOB_COPY};
            set(CURLOPT_CAINFO_BLOB, &blob);
            set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
            set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        set(CURLOPT_USERAGENT, m_userAgent.c_str());
        set(CURLOPT_HTTPHEADER, headers);
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(CURLOPT_POSTFIELDS, request.body.data());
        if (request.timeout) {
            // 0 would mean no limit to the library.
            const long milliseconds = static_cast<long>(std::max<std::chrono::milliseconds::rep>(
                1, std::min<std::chrono::milliseconds::rep>(request.timeout->count(), LONG_MAX)));
            set(CURLOPT_TIMEOUT_MS, milliseconds);
        }
        set(CURLOPT_WRITEFUNCTION, &onBodyBytes);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &onProgress);
        set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
        return ok;
    }

    // Drives the transfer through the multi interface so that no wait on the
    // network lasts longer than kCancelCheckInterval; the progress callback
    // alone runs only about once a second while the line is quiet.
    CURLcode perform(const CancelQuery& cancelled, bool& stoppedByCancel) {
        CURLM* multi = m_multi.get();
        AttachedTransfer attached(m_curl, multi, m_easy.get());
        if (!attached.attached())
            return CURLE_FAILED_INIT;

        const int waitMilliseconds = static_cast<int>(kCancelCheckInterval.count());
        for (;;) {
            int running = 0;
            if (m_curl.multiPerform(multi, &running) != CURLM_OK)
                return CURLE_FAILED_INIT;
            if (running == 0)
                break;
            if (cancelled()) {
                stoppedByCancel = true;
                return CURLE_ABORTED_BY_CALLBACK;
            }
            if (m_curl.multiPoll(multi, nullptr, 0, waitMilliseconds, nullptr) != CURLM_OK)
                return CURLE_FAILED_INIT;
        }

        int queued = 0;
        while (CURLMsg* message = m_curl.multiInfoRead(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy.get())
                return message->data.result;
        }
        return CURLE_FAILED_INIT;
    }

    const CurlLibrary& m_curl;
    // Before the handles, so that it outlives the handles that point at it.
    std::array<char, CURL_ERROR_SIZE> m_errorText{};
    EasyHandle m_easy;
    MultiHandle m_multi;
    std::string m_userAgent;
};

} // namespace

bool prepareHttpSessions() noexcept {
    try {
        return CurlLibrary::get() != nullptr;
    } catch (...) {
        return false;
    }
}

std::unique_ptr<HttpSession> openHttpSession(const std::string& userAgent) {
    // libcurl enters the process here, at the first exchange, not when the
    // plug-in is loaded.
    const CurlLibrary* curl = CurlLibrary::get();
    if (!curl)
        return nullptr;
    EasyHandle easy(curl->easyInit());
    MultiHandle multi(curl->multiInit());
    if (!easy || !multi)
        return nullptr;
    return std::make_unique<CurlHttpSession>(*curl, std::move(easy), std::move(multi), userAgent);
}

} // namespace Platform
