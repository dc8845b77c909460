/*
 * Drives an HTTP session against servers on the loopback interface and checks both what the caller
 * gets back and what the server saw. The fixture opens the session, the tests post through it, and
 * the outcome, status and body of the Response are compared with the server's own record of
 * requests and connections. Two parameterized suites build on the fixture: one varies the size of
 * the reply against the response limit, the other the certificate of a TLS server. Where nothing
 * may be sent, the server's connection count is checked as well as the outcome.
 */
#include "platform/HttpSession.h"

#include "support/LoopbackHttpServer.h"

#include <boost/asio/ssl.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::HttpSession;
using TestSupport::LoopbackHttpServer;
using TestSupport::ServerBehaviour;
using TestSupport::ServerReply;
using Outcome = HttpSession::Outcome;

// gtest builds a new fixture object for each test, so no session is carried from one test to the
// next.
class HttpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy from the environment would take the loopback requests elsewhere.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        session = Platform::openHttpSession("Test Agent");
        // A fatal failure in SetUp keeps the test body from running, which is why the tests use
        // the session without a null check.
        ASSERT_NE(session, nullptr);
    }

    // Sets only the URL and the body. Tests that need header lines, a limit, a time-out or a
    // cancel query fill in a Request themselves.
    HttpSession::Response post(const std::string& url, const std::string& body = "a=1") {
        HttpSession::Request request;
        request.url = url;
        request.body = body;
        return session->post(request, noCancel);
    }

    std::unique_ptr<HttpSession> session;
    const HttpSession::CancelQuery noCancel = [] {
        return false;
    };
};

TEST_F(HttpSessionTest, SendsTheHeaderLinesAgentAndEveryBodyByte) {
    LoopbackHttpServer server;
    HttpSession::Request request;
    request.url = server.url("/path/x?y=1");
    request.headerLines = {"Content-Type: application/x-www-form-urlencoded", "X-Extra: two words"};
    // The explicit length keeps all four bytes, 61 00 62 ff; built from the literal alone, the
    // string would end after the "a".
    request.body = std::string("a\0b\xff", 4);

    const HttpSession::Response response = session->post(request, noCancel);

    EXPECT_EQ(response.outcome, Outcome::Completed) << response.detail;
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "ok");
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(server.requests().size(), 1u);
    const TestSupport::ReceivedRequest received = server.requests().front();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.target, "/path/x?y=1");
    EXPECT_EQ(received.header("User-Agent"), "Test Agent");
    EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(received.header("X-Extra"), "two words");
    EXPECT_EQ(received.body, request.body);
}

TEST_F(HttpSessionTest, AUrlWithoutSchemeIsPlainHttp) {
    LoopbackHttpServer server;
    // The colon here stands before a port, so the part ahead of it must not be taken for a scheme.
    const HttpSession::Response response = post("127.0.0.1:" + std::to_string(server.port()) + "/collect");
    EXPECT_EQ(response.outcome, Outcome::Completed) << response.detail;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().target, "/collect");
}

// One reply and what the caller should get of it: expectedBytes is the smaller of bodyBytes and
// maxBytes, and truncated is true exactly when bodyBytes is the larger.
struct ReplyCase {
    const char* name;
    int status;
    std::size_t bodyBytes;
    std::size_t maxBytes;
    std::size_t expectedBytes;
    bool truncated;

    // gtest finds this by argument-dependent lookup; without it a failure would show the parameter
    // as raw bytes.
    friend void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from HttpSessionTest.
class HttpSessionReplyTest : public HttpSessionTest, public ::testing::WithParamInterface<ReplyCase> {};

// The whole reply body is read, however many reads it takes, up to the limit.
TEST_P(HttpSessionReplyTest, ReadsTheReplyBodyUpToTheLimit) {
    const ReplyCase& c = GetParam();
    std::string body(c.bodyBytes, '\0');
    // The values start 0, 221, 187 and in a long body take on every byte value, so a reader that
    // stops at a NUL or slips by one byte is noticed, which a uniform filler would not show.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 7919u) >> 3);
    LoopbackHttpServer server(ServerBehaviour::Answer, ServerReply{c.status, body});
    HttpSession::Request request;
    request.url = server.url("/collect");
    request.maxResponseBytes = c.maxBytes;

    const HttpSession::Response response = session->post(request, noCancel);

    EXPECT_EQ(response.outcome, Outcome::Completed) << response.detail;
    EXPECT_EQ(response.statusCode, c.status);
    EXPECT_EQ(response.truncated, c.truncated);
    ASSERT_EQ(response.body.size(), c.expectedBytes);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies on a mismatch. When
    // the reply is cut, it is the beginning that must be kept.
    EXPECT_TRUE(std::string(response.body.begin(), response.body.end()) == body.substr(0, c.expectedBytes));
}

// The cases at and over the limit are sized from the default and follow it if it changes, while
// the 300000 bytes of ManyReads have to stay below it.
constexpr std::size_t oneMiB = HttpSession::kDefaultMaxResponseBytes;

INSTANTIATE_TEST_SUITE_P(Replies, HttpSessionReplyTest,
                         ::testing::Values(ReplyCase{"Empty", 200, 0, oneMiB, 0, false},
                                           ReplyCase{"ManyReads", 200, 300000, oneMiB, 300000, false},
                                           ReplyCase{"ExactlyTheLimit", 200, oneMiB, oneMiB, oneMiB, false},
                                           ReplyCase{"OverTheLimit", 200, oneMiB + 100, oneMiB, oneMiB, true},
                                           // A reply nobody reads ends the exchange as it begins.
                                           ReplyCase{"NoneWanted", 200, 300000, 0, 0, true},
                                           // Any status is a reply; judging it is the caller's business.
                                           ReplyCase{"ServerError", 500, 10, oneMiB, 10, false}),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the suite and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(HttpSessionTest, UnusableUrlsAreRefusedBeforeAnythingIsSent) {
    LoopbackHttpServer server;
    const std::string port = std::to_string(server.port());
    // Schemes other than http and https, a port above 65535, a line break that would otherwise
    // start a header line of its own, and a URL without a host.
    for (const std::string& url : std::vector<std::string>{
             "ftp://127.0.0.1:" + port + "/x", "file:///etc/hostname", "gopher://127.0.0.1:" + port + "/",
             "http://127.0.0.1:70000/x", "http://127.0.0.1:" + port + "/x\r\nX-Injected: 1",
             std::string("http://")}) {
        const HttpSession::Response response = post(url);
        EXPECT_EQ(response.outcome, Outcome::InvalidRequest) << url << ": " << response.detail;
    }
    // Counts connections rather than requests: the URLs that carry this server's port must not
    // even lead to a connect.
    EXPECT_EQ(server.connections(), 0u);
}

// Covers a port where nobody listens and a server that hangs up; the caller sees the same outcome
// for both.
TEST_F(HttpSessionTest, NoReplyIsAFailedExchange) {
    const HttpSession::Response refused =
        post("http://127.0.0.1:" + std::to_string(TestSupport::unusedLoopbackPort()));
    EXPECT_EQ(refused.outcome, Outcome::ExchangeFailed);
    EXPECT_FALSE(refused.detail.empty());

    LoopbackHttpServer hangingUp(ServerBehaviour::HangUp);
    const HttpSession::Response hungUp = post(hangingUp.url("/collect"));
    EXPECT_EQ(hungUp.outcome, Outcome::ExchangeFailed);
    EXPECT_TRUE(hungUp.body.empty());
}

TEST_F(HttpSessionTest, CancelEndsAnExchangeThatWaitsForItsReply) {
    LoopbackHttpServer silent(ServerBehaviour::Silent);
    // Atomic because this thread sets it while the posting thread reads it through the cancel
    // query.
    std::atomic<bool> cancel{false};
    HttpSession::Request request;
    request.url = silent.url("/collect");

    // post blocks, so it needs a thread of its own; a deferred launch would not start before get()
    // and the server would wait in vain. The lambda borrows request and cancel, which outlive it
    // because result is declared after them and its destructor waits for the thread.
    auto result =
        std::async(std::launch::async, [&] { return session->post(request, [&] { return cancel.load(); }); });
    // Only once the server has the request is the exchange sure to be waiting for its reply.
    // Cancelling earlier could hit the case of the next test instead.
    ASSERT_TRUE(silent.waitForRequests(1));
    cancel = true;

    EXPECT_EQ(result.get().outcome, Outcome::Cancelled);
    // Returning is not enough: the cancelled exchange must also close its connection.
    EXPECT_TRUE(silent.waitForClientCloses(1));
}

TEST_F(HttpSessionTest, CancelBeforeTheStartSendsNothing) {
    LoopbackHttpServer server;
    HttpSession::Request request;
    request.url = server.url("/collect");
    // The query says yes from its first call, so the session has to ask before it connects.
    EXPECT_EQ(session->post(request, [] { return true; }).outcome, Outcome::Cancelled);
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(HttpSessionTest, TheTimeOutEndsAnExchangeWithoutReply) {
    // The library measures this limit on its own clock; the short value keeps
    // the wait short, nothing about the duration is asserted.
    LoopbackHttpServer silent(ServerBehaviour::Silent);
    HttpSession::Request request;
    request.url = silent.url("/collect");
    request.timeout = std::chrono::milliseconds(50);
    // Running out of time has an outcome of its own, distinct from ExchangeFailed, though no reply
    // comes in either case.
    EXPECT_EQ(session->post(request, noCancel).outcome, Outcome::TimedOut);
}

TEST_F(HttpSessionTest, OneSessionServesRequestsOneAfterAnother) {
    LoopbackHttpServer server;
    EXPECT_EQ(post(server.url("/one"), "n=1").outcome, Outcome::Completed);
    // A refused request between two good ones must leave the session usable.
    EXPECT_EQ(post("ftp://127.0.0.1/").outcome, Outcome::InvalidRequest);
    EXPECT_EQ(post(server.url("/two"), "n=2").outcome, Outcome::Completed);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/two");
    EXPECT_EQ(server.requests()[1].body, "n=2");
}

// A self-signed certificate with the given subjectAltName, and its key, in PEM.
struct TestCertificate {
    std::string certificatePem;
    std::string keyPem;

    static TestCertificate make(const char* subjectAltName) {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
        if (!key || !cert)
            return {};
        // The version field counts from zero, so 2 means version 3, the one that allows
        // extensions.
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        // Offsets in seconds from now: valid from an hour ago until a day ahead.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_set_pubkey(cert.get(), key.get());
        // Points into the certificate, which keeps ownership, so the entry added below changes the
        // certificate and name must not be freed.
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("loopback test"), -1, -1, 0);
        // Issuer equal to subject makes the certificate the end of its own chain, so trusting it
        // alone is enough to verify it.
        X509_set_issuer_name(cert.get(), name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
        X509_EXTENSION* extension =
            X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, subjectAltName);
        if (!extension)
            return {};
        // Adds a copy, so the extension is still ours to free.
        X509_add_ext(cert.get(), extension, -1);
        X509_EXTENSION_free(extension);
        // Signing comes last because the signature covers every field set above; a later change
        // would invalidate it.
        if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
            return {};

        TestCertificate result;
        result.certificatePem = toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
        result.keyPem = toPem([&](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        return result;
    }

    // Runs the writer on a memory BIO and returns the text it produced, or an empty string unless
    // the writer reports success with 1.
    template <typename Write>
    static std::string toPem(Write write) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        if (!bio || write(bio.get()) != 1)
            return {};
        char* data = nullptr;
        // The data belongs to the BIO and has no terminating NUL, so it is copied by length before
        // the BIO is freed.
        const long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(size));
    }
};

// The transport for BasicLoopbackHttpServer: it wraps an accepted socket in a TLS stream and runs
// the server's side of the handshake.
struct TlsPolicy {
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
    static constexpr bool notesTlsHandshakes = false;

    // Shared because an ssl::context cannot be copied, while copies of the policy can then use the
    // same one.
    std::shared_ptr<boost::asio::ssl::context> context;

    Stream makeStream(boost::asio::ip::tcp::socket socket) { return Stream(std::move(socket), *context); }

    template <typename Handler>
    void handshake(Stream& stream, Handler handler) {
        stream.async_handshake(boost::asio::ssl::stream_base::server, std::move(handler));
    }

    // The context calls throw on PEM they cannot read, so the certificate is checked to be
    // non-empty first.
    static TlsPolicy serving(const TestCertificate& certificate) {
        auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        context->use_certificate_chain(boost::asio::buffer(certificate.certificatePem));
        context->use_private_key(boost::asio::buffer(certificate.keyPem), boost::asio::ssl::context::pem);
        return TlsPolicy{context};
    }
};

using LoopbackHttpsServer = TestSupport::BasicLoopbackHttpServer<TlsPolicy>;

struct TlsCase {
    const char* name;
    const char* subjectAltName;
    bool trustTheCertificate;
    Outcome outcome;

    friend void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.name; }
};

class HttpSessionTlsTest : public HttpSessionTest, public ::testing::WithParamInterface<TlsCase> {};

// https verifies both that the chain ends in a trusted certificate and that
// the certificate names the host of the URL.
TEST_P(HttpSessionTlsTest, VerifiesThePeerAndTheHost) {
    const TestCertificate certificate = TestCertificate::make(GetParam().subjectAltName);
    ASSERT_FALSE(certificate.certificatePem.empty());
    LoopbackHttpsServer server(ServerBehaviour::Answer, ServerReply{}, TlsPolicy::serving(certificate));
    HttpSession::Request request;
    request.url = server.url("/collect", "https");
    request.body = "v=1";
    // Without this the request keeps its default trust, which does not include a certificate made
    // a moment ago.
    if (GetParam().trustTheCertificate)
        request.trustedCertificatesPem = certificate.certificatePem;

    const HttpSession::Response response = session->post(request, noCancel);

    EXPECT_EQ(response.outcome, GetParam().outcome) << response.detail;
    if (GetParam().outcome == Outcome::Completed) {
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests().front().body, "v=1");
    } else {
        // Verification has to come before sending: a peer that fails it must not have received the
        // body.
        EXPECT_TRUE(server.requests().empty());
    }
}

// Each failing case differs from the first in one respect, the trust or the name, so its failure
// has a single cause.
INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpSessionTlsTest,
    ::testing::Values(TlsCase{"TrustedForThisHost", "IP:127.0.0.1", true, Outcome::Completed},
                      TlsCase{"NotTrusted", "IP:127.0.0.1", false, Outcome::ExchangeFailed},
                      TlsCase{"TrustedForAnotherHost", "DNS:other.invalid", true, Outcome::ExchangeFailed}),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

} // namespace
