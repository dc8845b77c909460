/*
 * Encodes events as form bodies and posts them through a pool of HTTP clients. A send checks the
 * settings, then the endpoint, then the event, and takes a client from the pool after all three
 * have passed, so a refused hit never creates one. The body is built by a static function from its
 * arguments alone, while the settings and the pool are shared state behind one mutex. That mutex
 * is held for the whole send, so two threads cannot pick the same idle client.
 */
#include "analytics/GoogleAnalyticsDispatcher.h"

#include "kvbase/network/ConnectionError.h"
#include "kvbase/util/SystemInfo.h"
#include "kvbase/util/UrlEncoding.h"

#include <string>
#include <variant>

namespace Analytics {
namespace {

// Nested events repeat their category, action and label at these depths
// only; deeper ones add nothing.
constexpr unsigned int encodedNestingLevels = 2;

String encoded(const String& text) {
    return Util::urlEncode(text, String("%20"));
}

// The screen name goes out as it is written, but the three characters that
// would change how the body is split or decoded are escaped.
String screenName(const String& text) {
    // Blanks are left for hitBody to replace at the end: "A&B 50%" becomes "A%26B 50%25" here and
    // "A%26B%2050%25" there.
    std::string out;
    for (unsigned int i = 0; i < text.length(); ++i) {
        const char c = text.c_str()[i];
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '&':
            out += "%26";
            break;
        case '+':
            out += "%2B";
            break;
        default:
            out += c;
        }
    }
    return String(out);
}

// The wide parameter holds both int and unsigned int values without changing them.
String numberField(long long number) {
    return String("&ev=") + String::number(number);
}

// Writes the value according to the alternative it holds: in an event hit the number 3 gives
// "&ev=3" and a text gives "&el=". A screen view writes a text as "&cd=" and ignores other values.
// hitType is that of the outermost event; a nested event's own type is not looked at.
void appendValue(String& body, const Event::Value& value, int hitType, unsigned int depth) {
    const bool eventHit = hitType == Event::HitType_Event;
    if (const auto* text = std::get_if<String>(&value)) {
        body += eventHit ? String("&el=") + encoded(*text) : String("&cd=") + screenName(*text);
        return;
    }
    if (!eventHit)
        return;
    if (const auto* number = std::get_if<int>(&value))
        body += numberField(*number);
    else if (const auto* count = std::get_if<unsigned int>(&value))
        body += numberField(*count);
    else if (const auto* real = std::get_if<float>(&value))
        body += numberField(Util::roundToInt(*real));
    else if (const auto* flag = std::get_if<bool>(&value))
        body += numberField(*flag ? 1 : 0);
    else if (const auto* nested = std::get_if<std::shared_ptr<Event>>(&value)) {
        // With events A, B, C and D nested in that order, B is written at depth 0 and C at depth
        // 1, while D is left out at depth 2. A plain value inside C is still written, as the limit
        // applies to nested events alone.
        if (!*nested || depth >= encodedNestingLevels)
            return;
        const Event& inner = **nested;
        body += String("&ec=") + encoded(inner.category());
        body += String("&ea=") + encoded(inner.action());
        if (inner.label().valid)
            body += String("&el=") + encoded(inner.label().value);
        appendValue(body, inner.value(), hitType, depth + 1);
    }
}

// Expects the host in lower case and an IPv6 address in its brackets, as isUsableEndpoint passes
// it.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.0.0.0/8 written as four decimal numbers.
    if (host.rfind("127.", 0) != 0)
        return false;
    // The prefix alone would also match a name such as "127.0.0.1.example", so the rest must be
    // digits and exactly three dots, with one to three digits in each part.
    int dots = 0;
    int digits = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0 || digits > 3)
                return false;
            ++dots;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0 && digits <= 3;
}

// Accepts one to five digits, so a colon with nothing after it is refused.
bool hasPlainPort(const std::string& port) {
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

GoogleAnalyticsDispatcher::GoogleAnalyticsDispatcher()
    : GoogleAnalyticsDispatcher(ClientFactory()) {}

// An empty factory is replaced by one that makes plain Network::Http clients; the default
// constructor relies on this.
GoogleAnalyticsDispatcher::GoogleAnalyticsDispatcher(ClientFactory makeClient)
    : m_makeClient(makeClient ? std::move(makeClient)
                              : ClientFactory([] { return std::make_shared<Network::Http>(); })) {}

GoogleAnalyticsDispatcher::~GoogleAnalyticsDispatcher() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.clear();
}

void GoogleAnalyticsDispatcher::setSettings(const Settings& settings) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
}

std::size_t GoogleAnalyticsDispatcher::clientCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients.size();
}

// Appends the fields in a fixed order. An event with category "LogicalCores", action "8" and text
// value "8" ends in "&t=event&ec=LogicalCores&ea=8&el=8" after the settings and dimensions.
checked_value<String> GoogleAnalyticsDispatcher::hitBody(const Event& event, const Settings& settings) {
    if (!event.isValid())
        return {};
    const int hitType = event.hitType();
    if (hitType != Event::HitType_Event && hitType != Event::HitType_ScreenView)
        return {};

    String body = String("v=") + String::number(protocolVersion);
    body += String("&tid=") + encoded(settings.trackingId);
    body += String("&cid=") + encoded(settings.clientId);
    body += String("&uid=") + encoded(settings.userId);
    body += String("&an=") + encoded(settings.appName);
    body += String("&av=") + encoded(settings.appVersion);
    // Dimension 1 carries the user id. The range check below skips an event's own dimension 1, so
    // the field is not written twice.
    body += String("&cd1=") + encoded(settings.userId);
    for (const auto& [number, text] : event.customDimensions()) {
        if (number < firstSentDimension || number > lastSentDimension)
            continue;
        body += String("&cd") + String::number(number) + "=" + encoded(text);
    }

    if (hitType == Event::HitType_Event) {
        body += String("&t=event");
        body += String("&ec=") + encoded(event.category());
        body += String("&ea=") + encoded(event.action());
        // isValid has ruled out a label beside a text value, so appendValue does not add a second
        // label for this event.
        if (event.label().valid)
            body += String("&el=") + encoded(event.label().value);
    } else {
        body += String("&t=screenview");
    }
    appendValue(body, event.value(), hitType, 0);

    // Only the screen name can still hold a blank.
    return body.replace(String(" "), String("%20"));
}

bool GoogleAnalyticsDispatcher::isUsableEndpoint(const String& url) {
    const std::string text = url.toStdString();
    // Unsigned, so that bytes above 0x7F compare as large values and are refused along with blanks
    // and control characters.
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    // Scheme and host names ignore case, so the prefix and loopback tests work on a lowered copy.
    std::string lowered = text;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    bool secure = false;
    std::size_t authorityStart = 0;
    if (lowered.rfind("https://", 0) == 0) {
        secure = true;
        authorityStart = 8;
    } else if (lowered.rfind("http://", 0) == 0) {
        authorityStart = 7;
    } else {
        return false;
    }
    const std::size_t authorityEnd = lowered.find_first_of("/?#", authorityStart);
    const std::string authority =
        lowered.substr(authorityStart,
                       authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
    // Text before an '@' is user information, not the host, and would mislead the loopback test.
    if (authority.empty() || authority.find('@') != std::string::npos)
        return false;

    std::string host = authority;
    std::string port;
    // An IPv6 address has colons of its own, so the port is looked for after the closing bracket:
    // "[::1]:8080" splits into "[::1]" and "8080".
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':')
                return false;
            port = host.substr(close + 2);
            if (!hasPlainPort(port))
                return false;
        }
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        // The port is copied before host is cut short. A second colon lands in the port text and
        // fails the digit check.
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
        if (!hasPlainPort(port))
            return false;
    }
    if (host.empty() || host == "[]")
        return false;
    return secure || isLoopbackHost(host);
}

// The caller must hold m_mutex. When no pooled client is idle a new one joins the pool; a null
// from the factory is returned without being stored.
std::shared_ptr<Network::Http> GoogleAnalyticsDispatcher::acquireClient() {
    for (const std::shared_ptr<Network::Http>& client : m_clients) {
        // poll() abandons a request that outlived its time-out, and the
        // next post lets the helper of a finished one wind down on its own.
        if (client->poll())
            return client;
    }
    std::shared_ptr<Network::Http> client = m_makeClient();
    if (client)
        m_clients.push_back(client);
    return client;
}

bool GoogleAnalyticsDispatcher::send(const Event& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A reference is enough, because setSettings needs the mutex held here.
    const Settings& settings = m_settings;
    if (settings.trackingId.isEmpty() || settings.clientId.isEmpty() || settings.userId.isEmpty() ||
        settings.appName.isEmpty() || settings.appVersion.isEmpty())
        return false;
    if (!isUsableEndpoint(settings.collectionEndpoint))
        return false;
    const checked_value<String> body = hitBody(event, settings);
    if (!body.valid)
        return false;

    const std::shared_ptr<Network::Http> client = acquireClient();
    if (!client)
        return false;
    // A connection error becomes a false answer, and the client stays in the pool for later hits.
    // Other exceptions pass through to the caller.
    try {
        client->post(settings.collectionEndpoint, body.value, requestTimeoutMilliseconds);
    } catch (const Network::Exception::ConnectionError&) {
        return false;
    }
    return true;
}

} // namespace Analytics
