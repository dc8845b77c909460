#include "platform/linux/x11/X11Clipboard.h"

#include "platform/BitmapInfoHeader.h"
#include "platform/linux/x11/ClipboardImages.h"
#include "platform/linux/x11/SelectionRequests.h"
#include "platform/linux/x11/X11Connection.h"

#include <X11/Xatom.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Platform {

std::shared_ptr<ClipboardBackend> makeX11Clipboard() {
    return std::make_shared<X11::Clipboard>();
}

namespace X11 {
namespace {

constexpr ClipboardBackend::FormatId kBitmapFormat = 8;
constexpr ClipboardBackend::FormatId kFirstRegisteredFormat = 0xC000;
// An INCR transfer that its requestor left this long is given up.
constexpr std::uint64_t kStaleTransferMs = 60000;
// The property names our reads take turns with: a read given up (too large,
// too slow) may still get a late piece from its owner, which must not land
// in the property of the next read.
constexpr const char* kReadProperties[] = {"KV_CLIPBOARD_0", "KV_CLIPBOARD_1", "KV_CLIPBOARD_2",
                                           "KV_CLIPBOARD_3"};

std::uint64_t nowMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

// The text's bytes before its terminator.
std::vector<std::uint8_t> withoutTerminator(const std::vector<std::uint8_t>& text) {
    const auto end = std::find(text.begin(), text.end(), std::uint8_t(0));
    return {text.begin(), end};
}

// STRING is Latin-1: code points up to 255 keep their value, others become
// "?". Our texts are UTF-8.
std::vector<std::uint8_t> latin1FromUtf8(const std::vector<std::uint8_t>& text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t lead = text[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const bool twoByteLatin1 =
            (lead == 0xC2 || lead == 0xC3) && i + 1 < text.size() && (text[i + 1] & 0xC0) == 0x80;
        out.push_back(twoByteLatin1 ? std::uint8_t(((lead & 0x03) << 6) | (text[i + 1] & 0x3F)) : '?');
        i += std::min(length, text.size() - i);
    }
    return out;
}

std::vector<std::uint8_t> utf8FromLatin1(const std::vector<std::uint8_t>& text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (const std::uint8_t c : text) {
        if (c < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(std::uint8_t(0xC0 | (c >> 6)));
            out.push_back(std::uint8_t(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

Clipboard::Clipboard() = default;

Clipboard::~Clipboard() {
    handOver();
}

void Clipboard::handOver() {
    handOverToManager();
    close();
}

bool Clipboard::open() {
    forgetParentsDisplay();
    if (m_display && m_broken)
        dropBrokenDisplay();
    if (m_display)
        return true;
    if (m_openTried)
        return false;
    m_openTried = true;
    Display* display = XOpenDisplay(nullptr);
    // A display that is named but would not take the connection (at its
    // client limit, say) may take it later; with none named the contents
    // stay inside the process for good.
    m_openRefused = !display && *XDisplayName(nullptr) != '\0';
    if (!display)
        return false;
    m_display = display;
    m_process = ::getpid();
    m_broken = false;
    countErrorsOf(display, &m_errors, &m_broken);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    attributes.override_redirect = True;
    m_window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                             InputOnly, CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
    if (m_chunkSize == 0) {
        const long units =
            XExtendedMaxRequestSize(display) ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
        m_chunkSize = std::min<std::size_t>(std::size_t(units) * 4 - 1024, 256 * 1024);
    }
    try {
        m_loop = RunLoop::forCurrentThread();
        const std::weak_ptr<Clipboard> weak = weak_from_this();
        m_loop->addDescriptor(ConnectionNumber(display), RunLoop::Readable, [weak](std::uint32_t) {
            if (const auto self = weak.lock())
                self->drain();
        });
        m_forgetTarget = m_loop->addTarget([weak](std::uint32_t, std::uintptr_t, std::intptr_t) {
            if (const auto self = weak.lock())
                self->forgetSilentOwner();
        });
    } catch (...) {
        // Without the loop nobody would answer the other programs.
        m_loop.reset();
        close();
        return false;
    }
    return true;
}

void Clipboard::close() {
    if (forgetParentsDisplay() || !m_display)
        return;
    if (m_loop && m_loop->isLoopThread()) {
        m_loop->removeDescriptor(ConnectionNumber(m_display));
        if (m_forgetTarget != 0)
            m_loop->removeTarget(m_forgetTarget);
    }
    m_loop.reset();
    m_forgetTarget = 0;
    m_silentOwner = 0;
    XDestroyWindow(m_display, m_window);
    // Errors of what is still queued, and a break the closing meets, are
    // the handlers' until the display has gone.
    XCloseDisplay(m_display);
    countErrorsOf(m_display, nullptr, nullptr);
    m_display = nullptr;
    m_window = 0;
    m_owned = false;
    m_transfers.clear();
    // Atoms are the server's: the next connection may reach another one.
    m_atoms.clear();
}

Atom Clipboard::atom(const char* name) {
    const auto found = m_atoms.find(name);
    if (found != m_atoms.end())
        return found->second;
    const Atom value = XInternAtom(m_display, name, False);
    m_atoms.emplace(name, value);
    return value;
}

ClipboardBackend::FormatId Clipboard::registerFormat(const std::string& name) {
    return m_local.registerFormat(name);
}

// Events.

bool Clipboard::forgetParentsDisplay() {
    if (!m_display || ::getpid() == m_process)
        return false;
    // The errors of the parent's display are no longer this object's to count.
    countErrorsOf(m_display, nullptr, nullptr);
    m_display = nullptr;
    m_window = 0;
    m_loop.reset();
    m_forgetTarget = 0;
    m_silentOwner = 0;
    m_owned = false;
    m_transfers.clear();
    m_newValues.clear();
    m_pending = PendingRead{};
    m_atoms.clear();
    m_broken = false;
    m_openTried = false;
    return true;
}

void Clipboard::dropBrokenDisplay() {
    close();
    // No refusal: the next use opens a new connection.
    m_openTried = false;
}

void Clipboard::drain() {
    if (!m_display)
        return;
    while (!m_broken && XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        handleEvent(event);
    }
    if (m_broken) {
        dropBrokenDisplay();
        return;
    }
    const std::uint64_t now = nowMs();
    std::erase_if(m_transfers, [now](const OutgoingTransfer& transfer) {
        return now - transfer.startedMs > kStaleTransferMs;
    });
}

void Clipboard::handleEvent(XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        serve(event.xselectionrequest);
        break;
    case SelectionClear:
        if (event.xselectionclear.window == m_window &&
            event.xselectionclear.selection == atom("CLIPBOARD")) {
            m_owned = false;
            m_local.replaceContents(0, {});
        }
        break;
    case SelectionNotify: {
        // Only the answer to the read that waits counts; anything else is
        // stale or was never asked for.
        const XSelectionEvent& answer = event.xselection;
        if (m_pending.selection != None && !m_pending.answered && answer.requestor == m_window &&
            answer.selection == m_pending.selection && answer.target == m_pending.target &&
            (answer.property == None || m_pending.property == None ||
             answer.property == m_pending.property)) {
            m_pending.answered = true;
            m_pending.refused = answer.property == None;
        }
        break;
    }
    case PropertyNotify:
        if (event.xproperty.window == m_window) {
            if (event.xproperty.state == PropertyNewValue)
                m_newValues.push_back(event.xproperty);
        } else if (event.xproperty.state == PropertyDelete) {
            onPropertyDeleted(event.xproperty);
        }
        break;
    default:
        break;
    }
}

bool Clipboard::waitFor(const std::function<bool()>& done, std::uint64_t deadline) {
    for (;;) {
        while (!m_broken && XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            handleEvent(event);
            if (done())
                return true;
        }
        if (done())
            return true;
        const std::uint64_t now = nowMs();
        // A broken connection's descriptor stays readable: no answer comes.
        if (m_broken || now >= deadline)
            return false;
        waitReadable(ConnectionNumber(m_display), int(deadline - now));
    }
}

Time Clipboard::serverTime() {
    // A zero-length append changes nothing but brings a PropertyNotify
    // carrying the server's time, which selection ownership should use.
    const Atom stamp = atom("KV_CLIPBOARD_TIME");
    XChangeProperty(m_display, m_window, stamp, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XFlush(m_display);
    Time time = CurrentTime;
    waitFor(
        [&] {
            const auto found = std::find_if(m_newValues.begin(), m_newValues.end(),
                                            [&](const XPropertyEvent& e) { return e.atom == stamp; });
            if (found == m_newValues.end())
                return false;
            time = found->time;
            m_newValues.erase(found);
            return true;
        },
        nowMs() + kReplyTimeoutMs);
    return time;
}

// Owning the selection.

bool Clipboard::replaceContents(std::uintptr_t owner, const std::vector<Item>& items) {
    // A copy asks a display that refused the connection again; while it
    // refuses, nothing reaches the clipboard.
    if (m_openRefused)
        m_openTried = false;
    if (!open())
        return !m_openRefused && m_local.replaceContents(owner, items);
    drain();
    if (m_display) {
        const Time time = serverTime();
        const Atom clipboard = atom("CLIPBOARD");
        XSetSelectionOwner(m_display, clipboard, m_window, time);
        if (XGetSelectionOwner(m_display, clipboard) == m_window) {
            m_local.replaceContents(owner, items);
            m_owned = true;
            m_ownedSince = time;
            return true;
        }
        if (!m_broken)
            return false;
    }
    // The server went (the drain let its connection go, or a request met
    // the break): the contents stay inside the process, and the caller
    // hears that they did not reach the desktop's clipboard.
    m_local.replaceContents(owner, items);
    return false;
}

std::vector<Atom> Clipboard::offeredTargets() {
    std::vector<Atom> targets{atom("TARGETS"), atom("TIMESTAMP"), atom("MULTIPLE")};
    for (const Item& item : m_local.items()) {
        if (item.format == textFormat) {
            targets.insert(targets.end(), {atom("UTF8_STRING"), XA_STRING, atom("TEXT")});
        } else if (item.format == kBitmapFormat) {
            targets.push_back(atom("image/bmp"));
            const auto layout = dibLayout(item.bytes);
            if (layout && layout->bitCount == 32 && layout->compression == 0)
                targets.push_back(atom("image/png"));
        } else if (item.format >= kFirstRegisteredFormat) {
            const std::string name = m_local.formatName(item.format);
            if (!name.empty())
                targets.push_back(atom(name.c_str()));
        }
    }
    return targets;
}

bool Clipboard::dataFor(Atom target, Atom& type, std::vector<std::uint8_t>& data) {
    const auto itemOf = [&](FormatId format) -> const Item* {
        const auto& items = m_local.items();
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.format == format; });
        return found == items.end() ? nullptr : &*found;
    };
    if (target == atom("UTF8_STRING") || target == atom("TEXT") || target == XA_STRING) {
        const Item* text = itemOf(textFormat);
        if (!text)
            return false;
        data = withoutTerminator(text->bytes);
        if (target == XA_STRING)
            data = latin1FromUtf8(data);
        type = target == XA_STRING ? XA_STRING : atom("UTF8_STRING");
        return true;
    }
    if (target == atom("image/bmp") || target == atom("image/png")) {
        const Item* bitmap = itemOf(kBitmapFormat);
        if (!bitmap)
            return false;
        data = target == atom("image/png") ? pngFromDib(bitmap->bytes) : bmpFileFromDib(bitmap->bytes);
        type = target;
        return !data.empty();
    }
    for (const Item& item : m_local.items()) {
        if (item.format < kFirstRegisteredFormat)
            continue;
        const std::string name = m_local.formatName(item.format);
        if (!name.empty() && atom(name.c_str()) == target) {
            data = item.bytes;
            type = target;
            return true;
        }
    }
    return false;
}

void Clipboard::serve(const XSelectionRequestEvent& request) {
    XEvent reply = selectionReplyTo(request, m_display);
    const Atom property = replyPropertyOf(request);
    const bool current =
        request.time == CurrentTime || m_ownedSince == CurrentTime || request.time >= m_ownedSince;
    if (m_owned && current && request.selection == atom("CLIPBOARD") && request.owner == m_window &&
        convert(request.requestor, request.target, property))
        reply.xselection.property = property;
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

bool Clipboard::convert(::Window requestor, Atom target, Atom property) {
    if (target == atom("TARGETS")) {
        const std::vector<Atom> targets = offeredTargets();
        const std::vector<long> values(targets.begin(), targets.end());
        XChangeProperty(m_display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
        return true;
    }
    if (target == atom("TIMESTAMP")) {
        const long time = long(m_ownedSince);
        XChangeProperty(m_display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    if (target == atom("MULTIPLE")) {
        // Pairs of (target, property) in the requestor's property; each
        // conversion that fails gets None in place of its property.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        if (XGetWindowProperty(m_display, requestor, property, 0, 1 << 16, False, AnyPropertyType, &type,
                               &format, &count, &after, &raw) != Success ||
            !raw || format != 32 || count % 2 != 0) {
            if (raw)
                XFree(raw);
            return false;
        }
        std::vector<long> pairs(reinterpret_cast<long*>(raw), reinterpret_cast<long*>(raw) + count);
        XFree(raw);
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const Atom pairTarget = Atom(pairs[i]);
            if (pairTarget == atom("MULTIPLE") || pairs[i + 1] == None ||
                !convert(requestor, pairTarget, Atom(pairs[i + 1])))
                pairs[i + 1] = None;
        }
        XChangeProperty(m_display, requestor, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
        return true;
    }
    Atom type = None;
    std::vector<std::uint8_t> data;
    if (!dataFor(target, type, data))
        return false;
    if (data.size() <= m_chunkSize) {
        XChangeProperty(m_display, requestor, property, type, 8, PropModeReplace, data.data(),
                        int(data.size()));
        return true;
    }
    // Too large for one request: the size goes first, then a piece each time
    // the requestor deletes the property, then an empty piece.
    XSelectInput(m_display, requestor, PropertyChangeMask);
    const long size = long(data.size());
    XChangeProperty(m_display, requestor, property, atom("INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    std::erase_if(m_transfers, [&](const OutgoingTransfer& transfer) {
        return transfer.requestor == requestor && transfer.property == property;
    });
    m_transfers.push_back(OutgoingTransfer{requestor, property, type, std::move(data), 0, nowMs()});
    return true;
}

void Clipboard::onPropertyDeleted(const XPropertyEvent& event) {
    const auto found =
        std::find_if(m_transfers.begin(), m_transfers.end(), [&](const OutgoingTransfer& transfer) {
            return transfer.requestor == event.window && transfer.property == event.atom;
        });
    if (found == m_transfers.end())
        return;
    const std::size_t length = std::min(m_chunkSize, found->data.size() - found->sent);
    XChangeProperty(m_display, found->requestor, found->property, found->type, 8, PropModeReplace,
                    found->data.data() + found->sent, int(length));
    found->sent += length;
    found->startedMs = nowMs();
    if (length == 0) {
        const ::Window requestor = found->requestor;
        m_transfers.erase(found);
        const bool more = std::any_of(m_transfers.begin(), m_transfers.end(),
                                      [&](const OutgoingTransfer& t) { return t.requestor == requestor; });
        if (!more)
            XSelectInput(m_display, requestor, NoEventMask);
    }
    XFlush(m_display);
}

bool Clipboard::handOverToManager() {
    if (forgetParentsDisplay() || !m_display)
        return false;
    // At exit, after a logout took the server: the drain meets the break.
    drain();
    if (!m_display)
        return false;
    const Atom manager = atom("CLIPBOARD_MANAGER");
    if (!m_owned || XGetSelectionOwner(m_display, manager) == None)
        return false;
    // No property: the manager saves every target we offer.
    m_pending = PendingRead{manager, atom("SAVE_TARGETS"), None};
    XConvertSelection(m_display, manager, atom("SAVE_TARGETS"), None, m_window, CurrentTime);
    XFlush(m_display);
    const bool answered = waitFor([this] { return m_pending.answered; }, nowMs() + kReplyTimeoutMs);
    const bool saved = answered && !m_pending.refused;
    m_pending = PendingRead{};
    return saved;
}

// Reading what another program owns.

std::vector<Atom> Clipboard::targetsOf(FormatId format) {
    if (format == textFormat)
        return {atom("UTF8_STRING"), XA_STRING};
    if (format == kBitmapFormat)
        return {atom("image/bmp")};
    const std::string name = m_local.formatName(format);
    if (name.empty())
        return {};
    return {atom(name.c_str())};
}

bool Clipboard::readProperty(Atom property, std::size_t maxBytes, Longer longer, Atom& type,
                             std::vector<std::uint8_t>& data, bool& tooLarge) {
    tooLarge = false;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    // The size first, so that nothing larger than the limit is read.
    if (XGetWindowProperty(m_display, m_window, property, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &after, &raw) != Success)
        return false;
    if (raw)
        XFree(raw);
    if (type == None)
        return false;
    if (type != atom("INCR") && after > maxBytes) {
        tooLarge = true;
        if (longer == Longer::Refuse) {
            XDeleteProperty(m_display, m_window, property);
            return false;
        }
    }
    raw = nullptr;
    // An INCR announcement stays until the reader has checked its size: its
    // deletion starts the transfer. The server deletes a property read only
    // when nothing of it is left, so one whose start is taken goes here.
    const Bool remove = type == atom("INCR") ? False : True;
    const unsigned long wanted = tooLarge ? maxBytes : after;
    if (XGetWindowProperty(m_display, m_window, property, 0, long((wanted + 3) / 4), remove, AnyPropertyType,
                           &type, &format, &count, &after, &raw) != Success)
        return false;
    if (tooLarge)
        XDeleteProperty(m_display, m_window, property);
    data.clear();
    if (raw && format == 8) {
        data.assign(raw, raw + count);
    } else if (raw && format == 16) {
        const auto* values = reinterpret_cast<const short*>(raw);
        for (unsigned long i = 0; i < count; ++i) {
            const auto value = std::uint16_t(values[i]);
            data.insert(data.end(), {std::uint8_t(value), std::uint8_t(value >> 8)});
        }
    } else if (raw && format == 32) {
        // Xlib hands 32-bit items out as longs.
        const auto* values = reinterpret_cast<const long*>(raw);
        for (unsigned long i = 0; i < count; ++i) {
            const auto value = std::uint32_t(values[i]);
            std::uint8_t bytes[4];
            std::memcpy(bytes, &value, 4);
            data.insert(data.end(), bytes, bytes + 4);
        }
    }
    if (raw)
        XFree(raw);
    if (tooLarge)
        data.resize(std::min(data.size(), maxBytes));
    return true;
}

bool Clipboard::readIncremental(Atom property, std::size_t maxBytes, Longer longer,
                                std::vector<std::uint8_t>& data, std::uint64_t deadline, bool& timedOut) {
    data.clear();
    for (;;) {
        // One deadline for every piece: an owner that drips a byte at a time
        // must not hold the thread for as long as it likes.
        const bool arrived = waitFor(
            [&] {
                return std::any_of(m_newValues.begin(), m_newValues.end(),
                                   [&](const XPropertyEvent& e) { return e.atom == property; });
            },
            deadline);
        if (!arrived) {
            timedOut = true;
            return false;
        }
        std::erase_if(m_newValues, [&](const XPropertyEvent& e) { return e.atom == property; });
        Atom type = None;
        std::vector<std::uint8_t> piece;
        bool tooLarge = false;
        // Once the start is in, the pieces are only deleted, each asking the
        // owner for the next, until the empty one that ends the transfer.
        if (!readProperty(property, maxBytes - data.size(), longer, type, piece, tooLarge))
            return false;
        if (piece.empty() && !tooLarge)
            return true;
        data.insert(data.end(), piece.begin(), piece.end());
    }
}

std::uint64_t Clipboard::readDeadline() const {
    return nowMs() + m_readDeadlineMs;
}

bool Clipboard::request(Atom target, std::size_t maxBytes, Longer longer, std::vector<std::uint8_t>& data,
                        std::uint64_t deadline) {
    const ::Window owner = XGetSelectionOwner(m_display, atom("CLIPBOARD"));
    if (owner == None || owner == m_silentOwner)
        return false;
    bool timedOut = false;
    const bool read = requestOnce(target, maxBytes, longer, data, deadline, timedOut);
    if (timedOut) {
        m_silentOwner = owner;
        // Without the message that ends the memory, nothing is remembered.
        if (!m_loop || !m_loop->post(m_forgetTarget, 0))
            m_silentOwner = 0;
    }
    return read;
}

bool Clipboard::requestOnce(Atom target, std::size_t maxBytes, Longer longer, std::vector<std::uint8_t>& data,
                            std::uint64_t deadline, bool& timedOut) {
    const Atom clipboard = atom("CLIPBOARD");
    const Atom property = atom(kReadProperties[m_nextProperty++ % std::size(kReadProperties)]);
    XDeleteProperty(m_display, m_window, property);
    m_newValues.clear();
    m_pending = PendingRead{clipboard, target, property};
    XConvertSelection(m_display, clipboard, target, property, m_window, CurrentTime);
    XFlush(m_display);
    const bool answered = waitFor([this] { return m_pending.answered; }, deadline);
    const bool refused = m_pending.refused;
    m_pending = PendingRead{};
    if (!answered) {
        timedOut = true;
        return false;
    }
    if (refused)
        return false;

    Atom type = None;
    bool tooLarge = false;
    if (!readProperty(property, maxBytes, longer, type, data, tooLarge))
        return false;
    if (type != atom("INCR"))
        return true;
    // The announced size is at least what will come: refuse before the
    // transfer starts when it is over the limit.
    std::uint32_t announced = 0;
    if (data.size() >= 4)
        std::memcpy(&announced, data.data(), 4);
    if (announced > maxBytes && longer == Longer::Refuse)
        return false;
    m_newValues.clear();
    XDeleteProperty(m_display, m_window, property);
    XFlush(m_display);
    return readIncremental(property, maxBytes, longer, data, deadline, timedOut);
}

bool Clipboard::hasFormat(FormatId format) {
    if (!open())
        return m_local.hasFormat(format);
    drain();
    // The drain met a break and let the connection go: nothing to ask.
    if (!m_display)
        return false;
    if (m_owned)
        return m_local.hasFormat(format);
    const std::vector<Atom> wanted = targetsOf(format);
    std::vector<std::uint8_t> list;
    if (wanted.empty() || !request(atom("TARGETS"), 64 * 1024, Longer::Refuse, list, readDeadline()))
        return false;
    for (std::size_t i = 0; i + 4 <= list.size(); i += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, list.data() + i, 4);
        if (std::find(wanted.begin(), wanted.end(), Atom(value)) != wanted.end())
            return true;
    }
    return false;
}

bool Clipboard::getData(std::uintptr_t owner, FormatId format, std::size_t maxBytes,
                        std::vector<std::uint8_t>& bytes) {
    if (!open())
        return m_local.getData(owner, format, maxBytes, bytes);
    drain();
    if (!m_display)
        return false;
    if (m_owned)
        return m_local.getData(owner, format, maxBytes, bytes);
    if (format == textFormat) {
        // Room for the terminator the caller expects.
        if (maxBytes == 0 || !readText(maxBytes - 1, Longer::Refuse, bytes))
            return false;
        bytes.push_back(0);
        return true;
    }
    // One deadline for the targets tried one after the other.
    const std::uint64_t deadline = readDeadline();
    for (const Atom target : targetsOf(format)) {
        std::vector<std::uint8_t> data;
        if (format == kBitmapFormat) {
            const std::size_t limit = std::min(maxBytes, SIZE_MAX - sizeof(BitmapFileHeader));
            if (!request(target, limit + sizeof(BitmapFileHeader), Longer::Refuse, data, deadline))
                continue;
            auto dib = dibFromBmpFile(data);
            if (!dib || dib->size() > maxBytes)
                continue;
            data = std::move(*dib);
        } else if (!request(target, maxBytes, Longer::Refuse, data, deadline)) {
            continue;
        }
        bytes = std::move(data);
        return true;
    }
    return false;
}

bool Clipboard::getTextStart(std::uintptr_t owner, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
    if (!open())
        return m_local.getTextStart(owner, maxBytes, bytes);
    drain();
    if (!m_display)
        return false;
    if (m_owned)
        return m_local.getTextStart(owner, maxBytes, bytes);
    return readText(maxBytes, Longer::TakeStart, bytes);
}

bool Clipboard::readText(std::size_t maxBytes, Longer longer, std::vector<std::uint8_t>& bytes) {
    // One deadline for the targets tried one after the other.
    const std::uint64_t deadline = readDeadline();
    for (const Atom target : targetsOf(textFormat)) {
        std::vector<std::uint8_t> data;
        if (!request(target, maxBytes, longer, data, deadline))
            continue;
        if (target == XA_STRING) {
            data = utf8FromLatin1(data);
            if (data.size() > maxBytes && longer == Longer::Refuse)
                continue;
            data.resize(std::min(data.size(), maxBytes));
        }
        bytes = std::move(data);
        return true;
    }
    return false;
}

} // namespace X11
} // namespace Platform
