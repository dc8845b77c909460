#pragma once

#include "platform/DragAndDrop.h"

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform::X11 {

class Connection;

// Drag and drop with other X programs over the XDND protocol, version 5.
//
// As a target: registered windows carry XdndAware; XdndEnter, XdndPosition,
// XdndLeave and XdndDrop from the source of the current drag reach the
// window's handler (positions and drops from any other window are ignored)
// and get XdndStatus and XdndFinished back. The data is read from the
// XdndSelection on demand, waiting for the answer to our own request only
// (INCR transfers included), up to a size cap and a time-out.
//
// As a source: grabs the pointer and keyboard, finds the XdndAware window
// under the pointer (looking down from the top-level window), speaks the
// protocol with it, serves the XdndSelection and ends at the button's
// release (drop) or Escape (cancel).
//
// Threads: the user-interface thread of its connection, only.
class XdndDragAndDrop final : public DragAndDrop, public std::enable_shared_from_this<XdndDragAndDrop> {
public:
    static constexpr long kVersion = 5;
    // The oldest source or target version spoken with.
    static constexpr long kMinimumVersion = 3;
    // How long a data request or the end of a drop may take.
    static constexpr int kReplyTimeoutMs = 5000;

    // Null without an X connection on this thread.
    static std::shared_ptr<XdndDragAndDrop> forConnection(const std::shared_ptr<Connection>& connection);
    ~XdndDragAndDrop() override;

    bool registerDropTarget(WindowId window, DropHandler* handler) override;
    void revokeDropTarget(WindowId window) override;
    std::uint32_t runDrag(WindowId source, const std::vector<DragItem>& items,
                          std::uint32_t allowedEffects) override;
    bool connectionLost() const override;

    // Fetches a selection's data (converted to `target`) for the window
    // system's time `time`: the answer to this request only, INCR included.
    bool readSelection(Atom selection, Atom target, Time time, std::size_t maxBytes,
                       std::vector<std::uint8_t>& bytes);

private:
    struct IncomingDrag;
    struct OutgoingDrag;
    class Offer;

    explicit XdndDragAndDrop(std::shared_ptr<Connection> connection);
    bool onEvent(XEvent& event);
    bool isXdndMessage(const XEvent& event) const;
    // The events a running drag of ours takes.
    bool isDragEvent(const XEvent& event) const;
    Atom atom(const char* name);
    std::string atomName(Atom value);
    // The atoms a window's property lists (at most kMaxListedAtoms).
    std::vector<Atom> atomList(::Window window, Atom property);

    // Target side.
    void onClientMessage(const XClientMessageEvent& message);
    // The current drag's handler for a message of its source; null for
    // any other window's messages.
    DropHandler* currentHandler(const XClientMessageEvent& message);
    void onEnter(const XClientMessageEvent& message);
    void onPosition(const XClientMessageEvent& message);
    void onLeave(const XClientMessageEvent& message);
    void onDrop(const XClientMessageEvent& message);
    void sendStatus(std::uint32_t effect, Atom requestedAction);
    void sendFinished(bool success, Atom action);
    void sendMessage(::Window to, const char* type, const std::array<long, 5>& data);
    std::uint32_t allowedEffectsOf(Atom action, ::Window source);
    void endIncoming();

    // Source side.
    void sendToTarget(const char* message, long l1, long l2, long l3, long l4);
    void onSourceMotion(int rootX, int rootY, Time time);
    void sendPosition();
    void leaveTarget();
    void onStatus(const XClientMessageEvent& message);
    void onFinished(const XClientMessageEvent& message);
    void onRelease(Time time);
    void serveSelectionRequest(const XSelectionRequestEvent& request);
    ::Window awareWindowAt(int rootX, int rootY, long& version);

    // Waits for an event the predicate takes, serving our own selection
    // meanwhile; false at the deadline.
    bool waitForEvent(XEvent& event, bool (*predicate)(XdndDragAndDrop&, const XEvent&, const void*),
                      const void* context, int timeoutMs);

    std::shared_ptr<Connection> m_connection;
    Display* m_display = nullptr;
    int m_filterId = 0;
    // Our own unmapped window that selection data is delivered to.
    ::Window m_requestor = 0;
    std::map<::Window, DropHandler*> m_targets;
    std::unique_ptr<IncomingDrag> m_incoming;
    std::unique_ptr<OutgoingDrag> m_outgoing;
    std::vector<Atom> m_messageAtoms;
    Atom m_selectionAtom = None;
    std::map<std::string, Atom> m_atoms;
    std::map<Atom, std::string> m_atomNames;
};

} // namespace Platform::X11
