/*
 * Carries drags between X clients with the XDND protocol, as target and as source. Client messages
 * and, during an own drag, input and selection requests arrive through the connection's event
 * filter or are pulled from Xlib's queue by the waiting loops. As target, it keeps one incoming
 * drag from XdndEnter to its end and passes it to the handler registered for the window, which
 * reads data through the drag's offer. As source, runDrag blocks while events move one outgoing
 * drag through position, status, drop and finish. Both roles share the atom caches, and both can
 * run at once when a window here drops on another.
 */
#include "platform/linux/x11/XdndDragAndDrop.h"

#include "platform/RunLoop.h"
#include "platform/linux/x11/SelectionRequests.h"
#include "platform/linux/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>

namespace Platform::X11 {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The most type atoms read from a source's XdndTypeList or XdndActionList.
constexpr long kMaxListedAtoms = 1024;

// Parts of a millisecond are cut off, so 0.4 ms left counts as 0, which the callers treat as
// expired. The upper clamp keeps the value within int.
int millisecondsUntil(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

// A selection request of ours, and the answer that belongs to it.
struct SelectionWait {
    ::Window requestor;
    Atom selection;
    Atom target;
    Atom property;
    Time time;
};

// The property whose next value a transfer in pieces waits for; handed to the predicate as its
// untyped context.
struct PropertyWait {
    ::Window window;
    Atom property;
};

} // namespace

// The one drag that is over a window of ours. It is made by XdndEnter and dropped by a leave, a
// drop, a newer drag or the revoking of its target.
struct XdndDragAndDrop::IncomingDrag {
    ::Window target = 0;
    ::Window source = 0;
    long version = 0;
    // Shared with the handler, which may keep it after the drag is over; the offer then refuses to
    // read.
    std::shared_ptr<Offer> offer;
    // Whether the handler has seen dragEntered (at the first position).
    bool entered = false;
    std::int32_t rootX = 0;
    std::int32_t rootY = 0;
    // Worked out anew from the action each position message asks for, and reused at the drop,
    // which carries no action.
    std::uint32_t allowed = 0;
    // What the last XdndStatus answered.
    std::uint32_t effect = 0;
    // Kept because XdndFinished has to name the action the last status agreed to.
    Atom action = None;
};

// The state of the drag that runDrag waits on. A position sets statusPending, the target's status
// clears it, the button's release sets released, XdndDrop sets dropSent, and done ends the wait.
struct XdndDragAndDrop::OutgoingDrag {
    ::Window source = 0;
    std::vector<DragItem> items;
    // Same order and length as items: the index of a requested type finds its bytes.
    std::vector<Atom> types;
    Atom action = None;
    ::Window target = 0;
    long version = 0;
    int rootX = 0;
    int rootY = 0;
    Time time = CurrentTime;
    bool statusPending = false;
    // The pointer moved while a status was awaited. Only the latest coordinates are kept, so many
    // moves become one position.
    bool positionQueued = false;
    bool accepted = false;
    Atom acceptedAction = None;
    bool released = false;
    bool dropSent = false;
    // Has a meaning only once released is set. It first limits the wait for the last status and is
    // set anew for XdndFinished.
    SteadyClock::time_point deadline;
    bool done = false;
    std::uint32_t result = DragEffect::NoEffect;
};

// The handler's view of the incoming data. Nothing is fetched in advance: each read asks the
// source for one type and blocks until it answers or the time runs out.
class XdndDragAndDrop::Offer final : public DragOffer {
public:
    // Names and atoms run in parallel, and read uses the position of a name to pick its atom, so
    // both lists must have the same length.
    Offer(std::weak_ptr<XdndDragAndDrop> owner, std::vector<std::string> types, std::vector<Atom> atoms)
        : m_owner(std::move(owner))
        , m_types(std::move(types))
        , m_atoms(std::move(atoms)) {}

    const std::vector<std::string>& types() const override { return m_types; }

    bool read(const std::string& type, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) override {
        // The service may be gone or the drag over while the handler still holds the offer; both
        // make the read fail without a request.
        const auto self = m_owner.lock();
        if (!self || !active)
            return false;
        const auto found = std::find(m_types.begin(), m_types.end(), type);
        if (found == m_types.end())
            return false;
        const Atom target = m_atoms[static_cast<std::size_t>(found - m_types.begin())];
        return self->readSelection(self->atom("XdndSelection"), target, time, maxBytes, bytes);
    }

    // The time of the message that reads are made for (the drop's, at a drop).
    Time time = CurrentTime;
    // Cleared when the drag is over: its data can no longer be asked for.
    bool active = true;

private:
    // Weak, because the service owns the incoming drag and with it the offer; a strong reference
    // back would keep both alive in a cycle.
    std::weak_ptr<XdndDragAndDrop> m_owner;
    std::vector<std::string> m_types;
    std::vector<Atom> m_atoms;
};

bool XdndDragAndDrop::connectionLost() const {
    return m_connection->connectionLost();
}

// The filter is added here and not in the constructor because a weak reference can be taken only
// once a shared_ptr owns the service. Holding it weakly, the filter does not prolong the service's
// life. Without a connection there is no service.
std::shared_ptr<XdndDragAndDrop> XdndDragAndDrop::forConnection(const std::shared_ptr<Connection>& connection) {
    if (!connection)
        return nullptr;
    std::shared_ptr<XdndDragAndDrop> service(new XdndDragAndDrop(connection));
    const std::weak_ptr<XdndDragAndDrop> weak = service;
    service->m_filterId = connection->addEventFilter([weak](XEvent& event) {
        const auto self = weak.lock();
        return self && self->onEvent(event);
    });
    return service;
}

XdndDragAndDrop::XdndDragAndDrop(std::shared_ptr<Connection> connection)
    : m_connection(std::move(connection))
    , m_display(m_connection->display()) {
    XSetWindowAttributes attributes{};
    // Property changes on this window announce the pieces of a transfer that readSelection
    // receives step by step.
    attributes.event_mask = PropertyChangeMask;
    // Interned before any Xlib predicate needs them.
    for (const char* name : {"XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished"})
        m_messageAtoms.push_back(atom(name));
    m_selectionAtom = atom("XdndSelection");
    // An invisible helper window that receives the selection data, so that reads do not touch the
    // properties of the application's windows.
    m_requestor = XCreateWindow(m_display, m_connection->root(), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWEventMask, &attributes);
}

XdndDragAndDrop::~XdndDragAndDrop() {
    // The filter goes first, so that no event is led here while the rest is taken down.
    m_connection->removeEventFilter(m_filterId);
    for (const auto& [window, handler] : m_targets)
        XDeleteProperty(m_display, window, atom("XdndAware"));
    // A handler may still hold the offer; its later reads must fail.
    if (m_incoming)
        m_incoming->offer->active = false;
    XDestroyWindow(m_display, m_requestor);
    m_connection->flush();
}

// The first use of a name costs a round trip, later ones come from the cache. Both directions are
// filled, so a name interned here needs no request in atomName either.
Atom XdndDragAndDrop::atom(const char* name) {
    const auto found = m_atoms.find(name);
    if (found != m_atoms.end())
        return found->second;
    const Atom value = XInternAtom(m_display, name, False);
    m_atoms.emplace(name, value);
    m_atomNames.emplace(value, name);
    return value;
}

std::string XdndDragAndDrop::atomName(Atom value) {
    const auto found = m_atomNames.find(value);
    if (found != m_atomNames.end())
        return found->second;
    // Xlib returns null for an atom the server does not know. The empty result is not cached, and
    // onEnter leaves such a type out.
    char* text = XGetAtomName(m_display, value);
    if (!text)
        return {};
    std::string name(text);
    XFree(text);
    m_atomNames.emplace(value, name);
    m_atoms.emplace(name, value);
    return name;
}

std::vector<Atom> XdndDragAndDrop::atomList(::Window window, Atom property) {
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Up to 1024 items are read and the property stays in place. A missing property, a vanished
    // window or a value of another type all give an empty list.
    if (XGetWindowProperty(m_display, window, property, 0, kMaxListedAtoms, False, XA_ATOM, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return atoms;
    if (type == XA_ATOM && format == 32) {
        // Xlib hands 32-bit items out as longs.
        const long* list = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (list[i] != None)
                atoms.push_back(static_cast<Atom>(list[i]));
        }
    }
    XFree(data);
    return atoms;
}

// The handler is kept as a plain pointer, so it must outlive its registration. Registering a
// window again replaces its handler.
bool XdndDragAndDrop::registerDropTarget(WindowId window, DropHandler* handler) {
    if (!window || !handler)
        return false;
    // Xlib takes 32-bit property items as longs, whatever the width of a long.
    const long version = kVersion;
    XChangeProperty(m_display, static_cast<::Window>(window), atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // The round trip shows whether the window exists. The handler is stored only after that, so a
    // failed call leaves the table as it was.
    if (!m_connection->syncAndCheck())
        return false;
    m_targets[static_cast<::Window>(window)] = handler;
    return true;
}

void XdndDragAndDrop::revokeDropTarget(WindowId window) {
    const auto found = m_targets.find(static_cast<::Window>(window));
    if (found == m_targets.end())
        return;
    // The entry goes before the drag is ended, and the handler gets no dragLeft: it has asked to
    // hear nothing more.
    m_targets.erase(found);
    // The window may be gone already: the X error is counted, nothing more.
    XDeleteProperty(m_display, static_cast<::Window>(window), atom("XdndAware"));
    m_connection->flush();
    if (m_incoming && m_incoming->target == static_cast<::Window>(window))
        endIncoming();
}

bool XdndDragAndDrop::isXdndMessage(const XEvent& event) const {
    if (event.type != ClientMessage || event.xclient.format != 32)
        return false;
    // Compared with atoms interned by the constructor, since atom() could send a request, which is
    // forbidden while Xlib runs a predicate.
    const Atom type = event.xclient.message_type;
    return std::any_of(m_messageAtoms.begin(), m_messageAtoms.end(), [type](Atom known) { return known == type; });
}

bool XdndDragAndDrop::isDragEvent(const XEvent& event) const {
    // Called by Xlib with the display locked: no requests, cached atoms only.
    if (isXdndMessage(event))
        return true;
    // XDND messages count at all times, because a drag may come from elsewhere; the other events
    // matter only while a drag of ours runs.
    if (!m_outgoing)
        return false;
    switch (event.type) {
    case SelectionRequest:
        // Other selections of the same window, such as the clipboard, are left to their own code.
        return event.xselectionrequest.owner == m_outgoing->source &&
               event.xselectionrequest.selection == m_selectionAtom;
    case MotionNotify:
    case ButtonPress:
    case ButtonRelease:
    case KeyPress:
    case KeyRelease:
        return event.xany.window == m_outgoing->source;
    default:
        return false;
    }
}

// Returning true marks the event as consumed. The same function serves the connection's filter and
// the loop in runDrag, so an event is handled alike whichever takes it from the queue.
bool XdndDragAndDrop::onEvent(XEvent& event) {
    if (isXdndMessage(event)) {
        onClientMessage(event.xclient);
        return true;
    }
    if (event.type == SelectionRequest) {
        // Passing this test also proves that m_outgoing exists, which serveSelectionRequest relies
        // on.
        if (!isDragEvent(event))
            return false;
        serveSelectionRequest(event.xselectionrequest);
        return true;
    }
    if (!m_outgoing || event.xany.window != m_outgoing->source)
        return false;
    // While our drag runs, the grabbed pointer and keyboard belong to it.
    switch (event.type) {
    case MotionNotify:
        onSourceMotion(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
        return true;
    case ButtonRelease:
        // Other buttons are swallowed without ending the drag.
        if (event.xbutton.button == Button1)
            onRelease(event.xbutton.time);
        return true;
    case ButtonPress:
    case KeyRelease:
        return true;
    case KeyPress:
        // Index 0 is the key without modifiers, so Escape cancels also while Shift or Control is
        // held.
        if (XLookupKeysym(&event.xkey, 0) == XK_Escape) {
            leaveTarget();
            m_outgoing->result = DragEffect::NoEffect;
            m_outgoing->done = true;
        }
        return true;
    default:
        return false;
    }
}

// ---- Target side ----

void XdndDragAndDrop::onClientMessage(const XClientMessageEvent& message) {
    // One window can play both parts, so both sets of messages arrive here: the first four are for
    // a target, the last two for a source.
    const Atom type = message.message_type;
    if (type == atom("XdndEnter"))
        onEnter(message);
    else if (type == atom("XdndPosition"))
        onPosition(message);
    else if (type == atom("XdndLeave"))
        onLeave(message);
    else if (type == atom("XdndDrop"))
        onDrop(message);
    else if (type == atom("XdndStatus"))
        onStatus(message);
    else if (type == atom("XdndFinished"))
        onFinished(message);
}

void XdndDragAndDrop::onEnter(const XClientMessageEvent& message) {
    const auto found = m_targets.find(message.window);
    if (found == m_targets.end())
        return;
    const ::Window source = static_cast<::Window>(message.data.l[0]);
    // The top byte holds the version and bit 0 says that there are more than three types:
    // 0x05000001 means version 5 with the full list in XdndTypeList.
    const long version = (message.data.l[1] >> 24) & 0xFF;
    if (!source || version < kMinimumVersion)
        return;
    if (m_incoming) {
        // A new drag replaces one that never ended.
        if (m_incoming->entered) {
            if (const auto handler = m_targets.find(m_incoming->target); handler != m_targets.end())
                handler->second->dragLeft();
        }
        endIncoming();
    }
    std::vector<Atom> atoms;
    if (message.data.l[1] & 1) {
        atoms = atomList(source, atom("XdndTypeList"));
    } else {
        // Up to three types travel in the message itself, with empty slots set to None.
        for (int i = 2; i <= 4; ++i) {
            if (message.data.l[i] != None)
                atoms.push_back(static_cast<Atom>(message.data.l[i]));
        }
    }
    std::vector<std::string> names;
    // Only atoms with a name are taken over, into both lists at once, so that their indexes keep
    // matching.
    std::vector<Atom> named;
    for (const Atom value : atoms) {
        std::string name = atomName(value);
        if (!name.empty()) {
            names.push_back(std::move(name));
            named.push_back(value);
        }
    }
    m_incoming = std::make_unique<IncomingDrag>();
    m_incoming->target = message.window;
    m_incoming->source = source;
    // Both sides speak the lower of the two versions, and later branches on the version use this
    // value. The handler hears nothing yet, since XdndEnter carries no coordinates.
    m_incoming->version = std::min(version, kVersion);
    m_incoming->offer = std::make_shared<Offer>(weak_from_this(), std::move(names), std::move(named));
}

// Maps an action to the effects it permits; an unknown action permits none. XdndActionAsk with
// copy and move in the source's list gives Copy | Move.
std::uint32_t XdndDragAndDrop::allowedEffectsOf(Atom action, ::Window source) {
    if (action == atom("XdndActionCopy"))
        return DragEffect::Copy;
    if (action == atom("XdndActionMove"))
        return DragEffect::Move;
    if (action == atom("XdndActionLink"))
        return DragEffect::Link;
    if (action != atom("XdndActionAsk"))
        return DragEffect::NoEffect;
    // "Ask": the actions the source lists.
    std::uint32_t effects = DragEffect::NoEffect;
    for (const Atom listed : atomList(source, atom("XdndActionList"))) {
        // Skipping Ask inside the list keeps the recursion one level deep, even when a source
        // lists Ask itself.
        if (listed != atom("XdndActionAsk"))
            effects |= allowedEffectsOf(listed, source);
    }
    return effects;
}

// Every message from the source names its window in the first item. Late messages from a replaced
// drag fail this test and are ignored, as are those for a revoked target.
DropHandler* XdndDragAndDrop::currentHandler(const XClientMessageEvent& message) {
    // Only the source of the current drag moves, leaves or drops it.
    if (!m_incoming || message.window != m_incoming->target ||
        static_cast<::Window>(message.data.l[0]) != m_incoming->source)
        return nullptr;
    const auto found = m_targets.find(m_incoming->target);
    return found != m_targets.end() ? found->second : nullptr;
}

void XdndDragAndDrop::onPosition(const XClientMessageEvent& message) {
    DropHandler* handler = currentHandler(message);
    if (!handler)
        return;
    IncomingDrag& drag = *m_incoming;
    // Root coordinates are packed as two signed 16-bit halves: 0x0064FFF6 is x = 100, y = -10. The
    // casts bring back the sign for screens left of or above the origin.
    const unsigned long packed = static_cast<unsigned long>(message.data.l[2]);
    drag.rootX = static_cast<std::int16_t>((packed >> 16) & 0xFFFF);
    drag.rootY = static_cast<std::int16_t>(packed & 0xFFFF);
    drag.offer->time = static_cast<Time>(message.data.l[3]);
    // Sources below version 2 send no action, which means copy.
    const Atom requested = drag.version >= 2 ? static_cast<Atom>(message.data.l[4]) : atom("XdndActionCopy");
    drag.allowed = allowedEffectsOf(requested, drag.source);
    // Kept only to compare addresses afterwards: the handler may destroy the drag, and then the
    // reference above must not be used.
    const IncomingDrag* current = m_incoming.get();
    std::uint32_t effect = DragEffect::NoEffect;
    if (drag.entered) {
        effect = handler->dragMoved(drag.rootX, drag.rootY, drag.allowed);
    } else {
        // Set before the call, so that if a new drag replaces this one inside the handler, onEnter
        // still sends the matching dragLeft.
        drag.entered = true;
        effect = handler->dragEntered(drag.offer, drag.rootX, drag.rootY, drag.allowed);
    }
    // The handler may have ended the drag (a revoked target, a new drag).
    if (m_incoming.get() != current)
        return;
    sendStatus(effect, requested);
}

void XdndDragAndDrop::sendStatus(std::uint32_t effect, Atom requestedAction) {
    IncomingDrag& drag = *m_incoming;
    Atom action = None;
    if (effect) {
        // The source's own action wins if the handler took its effect; otherwise the order is
        // copy, move, link. A request to move answered with Copy | Move stays a move, while Ask
        // answered with Copy | Link becomes a copy.
        if (allowedEffectsOf(requestedAction, drag.source) & effect && requestedAction != atom("XdndActionAsk"))
            action = requestedAction;
        else if (effect & DragEffect::Copy)
            action = atom("XdndActionCopy");
        else if (effect & DragEffect::Move)
            action = atom("XdndActionMove");
        else if (effect & DragEffect::Link)
            action = atom("XdndActionLink");
    }
    // An effect that fits no action counts as a refusal, so the later drop fails too.
    drag.effect = action != None ? effect : DragEffect::NoEffect;
    drag.action = action;
    // Bit 1: send every position (there is no rectangle to stay quiet in).
    sendMessage(drag.source, "XdndStatus",
                {static_cast<long>(drag.target), (action != None ? 1L : 0L) | 2L, 0, 0, static_cast<long>(action)});
}

void XdndDragAndDrop::onLeave(const XClientMessageEvent& message) {
    DropHandler* handler = currentHandler(message);
    if (!handler)
        return;
    // Read before endIncoming destroys the drag. Ending it first means that the handler, when
    // told, can no longer read from the offer.
    const bool entered = m_incoming->entered;
    endIncoming();
    if (entered)
        handler->dragLeft();
}

void XdndDragAndDrop::onDrop(const XClientMessageEvent& message) {
    DropHandler* handler = currentHandler(message);
    if (!handler)
        return;
    IncomingDrag& drag = *m_incoming;
    // Reads inside dropped must use the drop's own time; the last position's time is overwritten.
    drag.offer->time = static_cast<Time>(message.data.l[2]);
    const IncomingDrag* current = m_incoming.get();
    std::uint32_t taken = DragEffect::NoEffect;
    // A drop without any earlier position has no place and no agreed action. The handler is not
    // called and the source is told that the drop failed.
    if (drag.entered)
        taken = handler->dropped(drag.rootX, drag.rootY, drag.allowed);
    if (m_incoming.get() != current)
        return;
    // Both are needed: the handler took the data now, and the last status had accepted the drag.
    const bool success = taken != DragEffect::NoEffect && drag.effect != DragEffect::NoEffect;
    sendFinished(success, success ? drag.action : None);
    endIncoming();
}

void XdndDragAndDrop::sendFinished(bool success, Atom action) {
    const IncomingDrag& drag = *m_incoming;
    // Older sources know no result in the message.
    const bool withResult = drag.version >= 5;
    // For a version 4 source the result and the action both go out as 0, whatever happened.
    sendMessage(drag.source, "XdndFinished",
                {static_cast<long>(drag.target), withResult && success ? 1L : 0L,
                 withResult ? static_cast<long>(action) : 0L, 0, 0});
}

void XdndDragAndDrop::sendMessage(::Window to, const char* type, const std::array<long, 5>& data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = m_display;
    event.xclient.window = to;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.xclient.data.l[i] = data[i];
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever that client has selected.
    XSendEvent(m_display, to, False, NoEventMask, &event);
    m_connection->flush();
}

// Does not tell the handler; callers that owe it a dragLeft send it themselves. The offer is
// switched off first because the handler's reference can outlive the drag.
void XdndDragAndDrop::endIncoming() {
    if (!m_incoming)
        return;
    m_incoming->offer->active = false;
    m_incoming.reset();
}

// ---- Reading a selection ----

bool XdndDragAndDrop::waitForEvent(XEvent& event, bool (*predicate)(XdndDragAndDrop&, const XEvent&, const void*),
                                   const void* context, int timeoutMs) {
    // Xlib passes its predicate a single pointer, so the service, the caller's test and its
    // context travel together. It lives on the stack, which is enough because the predicate runs
    // only inside XCheckIfEvent.
    struct Check {
        XdndDragAndDrop* self;
        bool (*predicate)(XdndDragAndDrop&, const XEvent&, const void*);
        const void* context;
    } check{this, predicate, context};
    // Requests for our own selection are served meanwhile: a drag from one
    // of our windows may be dropped on another.
    const auto matches = [](Display*, XEvent* candidate, XPointer argument) -> Bool {
        const Check& with = *reinterpret_cast<const Check*>(argument);
        XdndDragAndDrop& self = *with.self;
        if (candidate->type == SelectionRequest && self.isDragEvent(*candidate))
            return True;
        return with.predicate(self, *candidate, with.context) ? True : False;
    };
    // Fixed once, so that serving other requests in between does not lengthen the wait.
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Only matching events are taken out; all others stay queued in their order.
        while (XCheckIfEvent(m_display, &event, matches, reinterpret_cast<XPointer>(&check))) {
            // The request was let through for our own drag, not for the caller. It is answered
            // here, because the caller may be waiting for exactly that data.
            if (event.type == SelectionRequest && !predicate(*this, event, context)) {
                serveSelectionRequest(event.xselectionrequest);
                continue;
            }
            return true;
        }
        const int left = millisecondsUntil(deadline);
        // A lost connection's descriptor stays readable: no answer comes.
        if (left <= 0 || m_connection->connectionLost())
            return false;
        // Requests still in Xlib's buffer must reach the server before the sleep, or their answers
        // would not come. Waking early does no harm, as the queue and the deadline are checked
        // again.
        XFlush(m_display);
        waitReadable(ConnectionNumber(m_display), left);
    }
}

// Returns true only with the complete value of at most maxBytes; on a refusal, a timeout, a wrong
// format or too much data, bytes is left empty. It blocks the calling thread meanwhile.
bool XdndDragAndDrop::readSelection(Atom selection, Atom target, Time time, std::size_t maxBytes,
                                    std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const Atom property = atom("KV_XDND_DATA");
    // A value left by an earlier, abandoned read must not be taken for the new answer.
    XDeleteProperty(m_display, m_requestor, property);
    XConvertSelection(m_display, selection, target, property, m_requestor, time);
    XFlush(m_display);

    // The answer to this request: an answer to an older one, or one that
    // names another selection, target or time, is not ours.
    const SelectionWait wait{m_requestor, selection, target, property, time};
    // A notice with property None is the owner's refusal. It is let through so that the read fails
    // at once and not after the timeout.
    const auto isOurNotify = [](XdndDragAndDrop&, const XEvent& event, const void* context) {
        const auto& with = *static_cast<const SelectionWait*>(context);
        return event.type == SelectionNotify && event.xselection.requestor == with.requestor &&
               event.xselection.selection == with.selection && event.xselection.target == with.target &&
               event.xselection.time == with.time &&
               (event.xselection.property == with.property || event.xselection.property == None);
    };
    // Deleting the property raises the same event with another state, so only new values count.
    const auto isNewValue = [](XdndDragAndDrop&, const XEvent& event, const void* context) {
        const auto& with = *static_cast<const PropertyWait*>(context);
        return event.type == PropertyNotify && event.xproperty.window == with.window &&
               event.xproperty.atom == with.property && event.xproperty.state == PropertyNewValue;
    };

    // Reads and deletes the property; `exists` false when it is not there.
    const auto take = [&](std::vector<std::uint8_t>& into, Atom& type, bool& exists) {
        // Lengths are asked for in units of four bytes, one more than needed: for maxBytes 10 that
        // is 3 units, or 12 bytes. A value of 11 bytes is read whole and fails the size test at
        // the end, while one of 13 leaves a rest in after.
        const long units = static_cast<long>(std::min<std::size_t>(maxBytes / 4 + 1, LONG_MAX / 8));
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, m_requestor, property, 0, units, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            return false;
        // The server reports type None for a property that does not exist, which is no error here.
        exists = type != None;
        bool fits = after == 0;
        // An INCR marker holds a 32-bit number and no data. It is let through without being
        // copied, and the type tells the caller what it got.
        if (fits && data && format == 8)
            into.assign(data, data + count);
        else if (fits && data && count > 0 && type != atom("INCR"))
            fits = false; // data comes as bytes, never in 16- or 32-bit items
        if (data)
            XFree(data);
        // The server deletes on reading only when nothing is left over, so an oversized value has
        // to be removed by hand.
        if (!fits)
            XDeleteProperty(m_display, m_requestor, property);
        return fits && into.size() <= maxBytes;
    };

    bool ok = false;
    XEvent event;
    if (waitForEvent(event, isOurNotify, &wait, kReplyTimeoutMs) && event.xselection.property != None) {
        Atom type = None;
        bool exists = false;
        if (take(bytes, type, exists) && exists) {
            if (type != atom("INCR")) {
                ok = true;
            } else {
                // Reading the INCR property deleted it, which asks for the
                // first piece; a zero-length piece ends the transfer.
                bytes.clear();
                // Each piece gets the full timeout, so a long transfer may go on as long as the
                // source keeps sending.
                const PropertyWait pieces{m_requestor, property};
                for (;;) {
                    if (!waitForEvent(event, isNewValue, &pieces, kReplyTimeoutMs))
                        break;
                    std::vector<std::uint8_t> piece;
                    Atom pieceType = None;
                    // The notice of the INCR marker itself may still be queued. It then finds the
                    // property already gone, or takes the first piece early, whose own notice in
                    // turn finds nothing.
                    bool pieceExists = false;
                    if (!take(piece, pieceType, pieceExists))
                        break;
                    // A notice of a value already taken.
                    if (!pieceExists)
                        continue;
                    if (piece.empty()) {
                        ok = true;
                        break;
                    }
                    // bytes never exceeds maxBytes here, so the subtraction cannot wrap. With a
                    // limit of 100 and 90 bytes held, a piece of 11 ends the read.
                    if (piece.size() > maxBytes - bytes.size())
                        break;
                    bytes.insert(bytes.end(), piece.begin(), piece.end());
                }
            }
        }
    }
    if (!ok)
        bytes.clear();
    // Events read meanwhile wait in Xlib's queue for the next drain.
    m_connection->flush();
    return ok;
}

// ---- Source side ----

std::uint32_t XdndDragAndDrop::runDrag(WindowId sourceId, const std::vector<DragItem>& items,
                                       std::uint32_t allowedEffects) {
    // Blocks until the drag is over and returns the effect the target reported. A second drag, a
    // missing window or an empty list is turned down with NoEffect before the server is asked for
    // anything.
    const ::Window source = static_cast<::Window>(sourceId);
    if (m_outgoing || !source || items.empty())
        return DragEffect::NoEffect;
    auto drag = std::make_unique<OutgoingDrag>();
    drag->source = source;
    drag->items = items;
    for (const DragItem& item : items)
        drag->types.push_back(atom(item.type.c_str()));
    // One action is offered for the whole drag: copy before move, and link when neither is
    // allowed. A mask of Copy | Move therefore offers a copy.
    drag->action = (allowedEffects & DragEffect::Copy)   ? atom("XdndActionCopy")
                   : (allowedEffects & DragEffect::Move) ? atom("XdndActionMove")
                                                         : atom("XdndActionLink");
    // XdndEnter has room for three types; a longer list must stand on the source window before a
    // target is entered.
    if (drag->types.size() > 3) {
        std::vector<long> list(drag->types.begin(), drag->types.end());
        XChangeProperty(m_display, source, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    }
    // Targets fetch the data through this selection, perhaps already while the drag hovers. The
    // setting reports no failure itself, so asking for the owner shows whether it worked.
    XSetSelectionOwner(m_display, atom("XdndSelection"), source, CurrentTime);
    if (XGetSelectionOwner(m_display, atom("XdndSelection")) != source)
        return DragEffect::NoEffect;
    // The grab brings pointer events to the source wherever the pointer goes, including over other
    // programs. Without it the drag could not be followed, so the selection is handed back.
    if (XGrabPointer(m_display, source, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess) {
        XSetSelectionOwner(m_display, atom("XdndSelection"), None, CurrentTime);
        m_connection->flush();
        return DragEffect::NoEffect;
    }
    // Without the keyboard Escape cannot cancel, but the drag still works.
    XGrabKeyboard(m_display, source, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // From here on isDragEvent and onEvent claim the source's input and its XdndSelection
    // requests.
    m_outgoing = std::move(drag);

    ::Window rootReturn = 0;
    ::Window childReturn = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    // The pointer may already rest on a target; asking for its place enters that target without
    // waiting for a movement.
    if (XQueryPointer(m_display, m_connection->root(), &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY,
                      &mask))
        onSourceMotion(rootX, rootY, CurrentTime);

    // The drag's own events are taken straight from Xlib's queue: when the
    // drag starts inside the connection's drain, events a round trip read
    // would otherwise wait for that drain to come back.
    const auto isDragEvent = [](Display*, XEvent* event, XPointer argument) -> Bool {
        return reinterpret_cast<XdndDragAndDrop*>(argument)->isDragEvent(*event) ? True : False;
    };
    const std::shared_ptr<RunLoop> loop = RunLoop::forCurrentThread();
    while (!m_outgoing->done) {
        XEvent event;
        while (!m_outgoing->done && XCheckIfEvent(m_display, &event, isDragEvent, reinterpret_cast<XPointer>(this)))
            onEvent(event);
        if (m_outgoing->done)
            break;
        // The thread's other work goes on during the drag. What runs here may itself end the drag,
        // so done is checked again afterwards.
        int due = loop->runDue();
        m_connection->flush();
        if (m_outgoing->done)
            break;
        // The server went, and the target with it: nothing was dropped.
        if (m_connection->connectionLost()) {
            m_outgoing->result = DragEffect::NoEffect;
            break;
        }
        if (m_outgoing->released) {
            const int left = millisecondsUntil(m_outgoing->deadline);
            if (left <= 0) {
                // The target never answered: the drop did not happen.
                if (!m_outgoing->dropSent)
                    leaveTarget();
                m_outgoing->result = DragEffect::NoEffect;
                break;
            }
            // A negative due means that the loop sets no limit of its own. With due 500 and 120 ms
            // left the wait is 120, so the target's deadline is not slept through.
            due = due < 0 ? left : std::min(due, left);
        }
        waitReadable(loop->descriptor(), due);
    }

    XUngrabPointer(m_display, CurrentTime);
    XUngrabKeyboard(m_display, CurrentTime);
    // Another client may have taken the selection meanwhile; clearing it then would take it away
    // from that client.
    if (XGetSelectionOwner(m_display, atom("XdndSelection")) == source)
        XSetSelectionOwner(m_display, atom("XdndSelection"), None, CurrentTime);
    if (m_outgoing->types.size() > 3)
        XDeleteProperty(m_display, source, atom("XdndTypeList"));
    // Copied out before the reset destroys the drag that holds it.
    const std::uint32_t result = m_outgoing->result;
    m_outgoing.reset();
    m_connection->flush();
    return result;
}

::Window XdndDragAndDrop::awareWindowAt(int rootX, int rootY, long& version) {
    // Down from the root through the windows that hold the point, to the
    // first that is XDND-aware (a window manager's frame holds the client).
    ::Window window = m_connection->root();
    // The limit bounds the round trips, since each level costs some.
    for (int depth = 0; depth < 64; ++depth) {
        ::Window child = None;
        int x = 0;
        int y = 0;
        // The call fails when the windows are on different screens. No child means that the
        // innermost window is reached without an aware one.
        if (!XTranslateCoordinates(m_display, m_connection->root(), window, rootX, rootY, &x, &y, &child) ||
            child == None)
            return 0;
        window = child;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            const bool aware = type == XA_ATOM && format == 32 && count == 1;
            version = aware ? *reinterpret_cast<const long*>(data) : 0;
            XFree(data);
            // The first aware window decides: one whose version is too old ends the search, and
            // its children are not tried.
            if (aware)
                return version >= kMinimumVersion ? window : 0;
        }
    }
    return 0;
}

// Puts the source window in the first item, by which the target knows the drag and finds where to
// send its answers. Needs an outgoing drag with a target.
void XdndDragAndDrop::sendToTarget(const char* message, long l1, long l2, long l3, long l4) {
    sendMessage(m_outgoing->target, message, {static_cast<long>(m_outgoing->source), l1, l2, l3, l4});
}

void XdndDragAndDrop::onSourceMotion(int rootX, int rootY, Time time) {
    OutgoingDrag& drag = *m_outgoing;
    // The place of the release counts; movements after it must not change the target.
    if (drag.released)
        return;
    drag.rootX = rootX;
    drag.rootY = rootY;
    drag.time = time;
    long version = 0;
    const ::Window target = awareWindowAt(rootX, rootY, version);
    if (target != drag.target) {
        // The old target hears its leave before the new one is entered. This also clears the
        // pending status, so the new target gets its first position at once.
        leaveTarget();
        if (target) {
            drag.target = target;
            drag.version = std::min(version, kVersion);
            const auto typeAt = [&](std::size_t i) {
                return i < drag.types.size() ? static_cast<long>(drag.types[i]) : 0L;
            };
            // Version 5 with four types gives 0x05000001; with three or fewer types bit 0 stays
            // clear and unused slots are 0.
            sendToTarget("XdndEnter", (drag.version << 24) | (drag.types.size() > 3 ? 1 : 0), typeAt(0), typeAt(1),
                         typeAt(2));
        }
    }
    if (!drag.target)
        return;
    // One position at a time: the next waits for the target's status.
    if (drag.statusPending)
        drag.positionQueued = true;
    else
        sendPosition();
}

void XdndDragAndDrop::sendPosition() {
    OutgoingDrag& drag = *m_outgoing;
    // The mask keeps a negative coordinate within its half: x = 100, y = -10 becomes 0x0064FFF6,
    // which onPosition unpacks again.
    sendToTarget("XdndPosition", 0, (static_cast<long>(drag.rootX & 0xFFFF) << 16) | (drag.rootY & 0xFFFF),
                 static_cast<long>(drag.time), static_cast<long>(drag.action));
    drag.statusPending = true;
    drag.positionQueued = false;
}

void XdndDragAndDrop::leaveTarget() {
    OutgoingDrag& drag = *m_outgoing;
    if (!drag.target)
        return;
    sendToTarget("XdndLeave", 0, 0, 0, 0);
    // With no target, a late status from the window just left is ignored, and coming back to it
    // starts with a new XdndEnter.
    drag.target = 0;
    drag.accepted = false;
    drag.statusPending = false;
    drag.positionQueued = false;
}

void XdndDragAndDrop::onStatus(const XClientMessageEvent& message) {
    // Only the present target's answer counts; one from a window left earlier would release the
    // next position too soon.
    if (!m_outgoing || message.window != m_outgoing->source || !m_outgoing->target ||
        static_cast<::Window>(message.data.l[0]) != m_outgoing->target)
        return;
    OutgoingDrag& drag = *m_outgoing;
    drag.statusPending = false;
    drag.accepted = (message.data.l[1] & 1) != 0;
    // Below version 2 the status names no action, so the offered one is taken as agreed.
    drag.acceptedAction = drag.version >= 2 ? static_cast<Atom>(message.data.l[4]) : drag.action;
    if (drag.released) {
        // The button went up while this status was awaited; onRelease now runs a second time and
        // can decide, with the release's own time.
        if (!drag.dropSent)
            onRelease(drag.time);
    } else if (drag.positionQueued) {
        sendPosition();
    }
}

void XdndDragAndDrop::onRelease(Time time) {
    OutgoingDrag& drag = *m_outgoing;
    // Only the first call, at the button's release, starts the deadline. The second, from
    // onStatus, must neither extend it nor change the time.
    if (!drag.released) {
        drag.released = true;
        drag.time = time;
        drag.deadline = SteadyClock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    }
    // Released over nothing that takes drops: the result is still NoEffect from the start.
    if (!drag.target) {
        drag.done = true;
        return;
    }
    // The answer to the last position decides.
    if (drag.statusPending)
        return;
    if (!drag.accepted) {
        leaveTarget();
        drag.done = true;
        return;
    }
    sendToTarget("XdndDrop", 0, static_cast<long>(drag.time), 0, 0);
    drag.dropSent = true;
    // The target gets a full new timeout to fetch the data and send XdndFinished.
    drag.deadline = SteadyClock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
}

void XdndDragAndDrop::onFinished(const XClientMessageEvent& message) {
    if (!m_outgoing || !m_outgoing->dropSent || message.window != m_outgoing->source ||
        static_cast<::Window>(message.data.l[0]) != m_outgoing->target)
        return;
    OutgoingDrag& drag = *m_outgoing;
    // Targets below version 5 report no result. Their answer counts as success, with the action
    // from their last status.
    const bool success = drag.version >= 5 ? (message.data.l[1] & 1) != 0 : true;
    const Atom action = drag.version >= 5 ? static_cast<Atom>(message.data.l[2]) : drag.acceptedAction;
    drag.result = success ? allowedEffectsOf(action, drag.source) : DragEffect::NoEffect;
    // The target took the data with an action that maps to no effect; it is reported as a copy,
    // because NoEffect would mean that nothing was dropped.
    if (success && drag.result == DragEffect::NoEffect)
        drag.result = DragEffect::Copy;
    drag.done = true;
}

void XdndDragAndDrop::serveSelectionRequest(const XSelectionRequestEvent& request) {
    // Callers have checked with isDragEvent that a drag of ours runs and that the request is for
    // its selection.
    const OutgoingDrag& drag = *m_outgoing;
    XEvent reply = selectionReplyTo(request, m_display);
    const Atom property = replyPropertyOf(request);
    // TARGETS asks which types there are; the answer names TARGETS itself too.
    if (request.target == atom("TARGETS")) {
        std::vector<long> list(drag.types.begin(), drag.types.end());
        list.push_back(static_cast<long>(atom("TARGETS")));
        XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        reply.xselection.property = property;
    } else {
        // Data that does not fit one request is refused rather than cut.
        long maxRequest = XExtendedMaxRequestSize(m_display);
        if (maxRequest == 0)
            maxRequest = XMaxRequestSize(m_display);
        // The maximum is given in units of four bytes, and 64 bytes are kept back for the
        // request's own fields: 65535 units allow 262076 bytes of data.
        const std::size_t limit = static_cast<std::size_t>(maxRequest) * 4 - 64;
        for (std::size_t i = 0; i < drag.types.size(); ++i) {
            if (drag.types[i] != request.target)
                continue;
            const std::vector<std::uint8_t>& bytes = drag.items[i].bytes;
            if (bytes.size() <= limit) {
                XChangeProperty(m_display, request.requestor, property, request.target, 8, PropModeReplace,
                                bytes.data(), static_cast<int>(bytes.size()));
                reply.xselection.property = property;
            }
            // The first item of the type decides, even if it was too large; a later one of the
            // same type is not tried.
            break;
        }
    }
    // The answer goes out on a refusal too, so that the requestor need not wait for its timeout.
    // The property is named only after data was written to it.
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

} // namespace Platform::X11
