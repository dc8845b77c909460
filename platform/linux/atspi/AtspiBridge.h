#pragma once

#include "platform/AccessibilityBus.h"
#include "platform/RunLoop.h"
#include "platform/linux/atspi/DBusLoopConnection.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Atspi {

// The toolkit's accessibility trees on the desktop's accessibility bus
// (AT-SPI2): the process is one application under the registry's desktop,
// each host window with a frame one frame object under it, and every object
// of its tree an object below that, named by its path:
//   /org/a11y/atspi/accessible/root       the application
//   /org/a11y/atspi/accessible/w<W>       host window W's frame
//   /org/a11y/atspi/accessible/w<W>_n<N>  the object of id -N in W's tree
// Every answer is read from the tree when asked; a path whose object is gone
// gets an error, as does anything else the bridge does not know.
//
// It connects only when the desktop asks for it: at the first window it reads
// the session bus's accessibility status (org.a11y.Status: IsEnabled,
// ScreenReaderEnabled) and follows its changes; while on, it takes the
// accessibility bus's address from the session (org.a11y.Bus GetAddress),
// connects to it and embeds its application in the registry's desktop.
// Switched off, it leaves the accessibility bus; with the last window gone it
// leaves both buses. Without a session bus it does nothing at all. Every call
// it makes is answered through the run loop within a short time-out, so a
// bus or client that never answers blocks nothing.
//
// While registered it is itself the client that asked for every window's
// tree (AccessibleTree::follow), so that a client that only listens hears
// the focus and value events. It outlives restarts of the desktop's side: a
// new registry (org.a11y.atspi.Registry on the accessibility bus) gets the
// application embedded again, and a new launcher of the accessibility bus
// (org.a11y.Bus on the session bus), or the loss of the bus, has the status
// read again and the new bus joined.
//
// What it keeps for its clients is bounded: what the connection holds read
// and not yet answered, and queued to the bus (DBusLoopConnection), the
// objects whose children it remembers (kMaxRememberedObjects) and the
// actions waiting to run (kMaxPendingActions); past a bound a client's call
// is refused or its answer dropped, and the bridge goes on.
//
// Threads: the user-interface thread it was made on, only (see
// AccessibilityBus).
class AtspiBridge final : public AccessibilityBus, public std::enable_shared_from_this<AtspiBridge> {
public:
    enum class State { Idle, ReadingStatus, Off, Connecting, Registered };

    AtspiBridge(std::shared_ptr<AccessibleTree> tree, std::shared_ptr<RunLoop> loop);
    ~AtspiBridge() override;

    void windowOpened(WindowId window) override;
    void windowClosed(WindowId window) override;
    void treeEvent(const Accessibility::TreeEvent& event) override;
    bool isConnected() const override { return m_state == State::Registered; }

    State state() const { return m_state; }

    // The time-out of every call the bridge makes on a bus.
    static constexpr int kCallTimeoutMs = 1500;
    // Objects whose children the bridge remembers to report their changes;
    // past it those of objects that went are forgotten first, then the
    // oldest read (a client reads them again when it needs them).
    static constexpr std::size_t kMaxRememberedObjects = 4096;
    // Actions asked for and not yet run; further ones answer false.
    static constexpr std::size_t kMaxPendingActions = 16;

    // What the bridge holds for its clients now (for tests and
    // diagnostics).
    struct Kept {
        std::size_t rememberedObjects = 0;
        std::size_t pendingActions = 0;
        long outgoingBytes = 0;
    };
    Kept kept() const;

private:
    struct Object {
        enum Kind { None, Application, Node } kind = None;
        Accessibility::NodeKey node;
    };

    void startSession();
    // Asks the session's launcher for the accessibility status and applies
    // it.
    void readSessionStatus();
    void applyStatus(bool enabled);
    void connectAccessibilityBus(const std::string& address);
    void embed();
    void leaveAccessibilityBus();
    // The accessibility bus went without being asked to: its launcher may
    // have a new one.
    void accessibilityBusLost();
    void leaveAll();
    // Builds the tree of every window, as the client that asked for them.
    void followFrames();
    // Asks the bus for the signals of the rule.
    void addMatch(DBusLoopConnection& bus, const std::string& rule);
    // Watches the bus's owner of a well-known name (NameOwnerChanged).
    void watchName(DBusLoopConnection& bus, const char* name);
    // Tears the connections down from the loop, never from inside their
    // own dispatch. False when the loop would not take it.
    bool deferred(std::function<void()> step);
    // A member step, deferred so; nothing when the bridge has gone by then.
    void deferStep(void (AtspiBridge::*step)());
    // A connection to the address whose end runs the member step, deferred;
    // null when it cannot be opened.
    std::unique_ptr<DBusLoopConnection> openBus(const std::string& address, void (AtspiBridge::*onEnd)());

    DBusHandlerResult sessionSignal(DBusMessage* message);
    DBusHandlerResult busSignal(DBusMessage* message);
    // Takes IsEnabled and ScreenReaderEnabled from an a{sv} of
    // org.a11y.Status's properties.
    void readStatus(DBusMessageIter* properties);
    DBusHandlerResult handleObjectCall(DBusMessage* message);
    DBusHandlerResult handleCacheCall(DBusMessage* message);
    DBusMessage* answer(DBusMessage* call, const Object& object, const std::string& interface,
                        const std::string& member);
    DBusMessage* answerProperties(DBusMessage* call, const Object& object, const std::string& member);
    DBusMessage* answerAccessible(DBusMessage* call, const Object& object, const std::string& member);
    DBusMessage* answerComponent(DBusMessage* call, const Object& object, const std::string& member);
    DBusMessage* answerAction(DBusMessage* call, const Object& object, const std::string& member);

    std::optional<Object> objectAt(const char* path);
    std::string pathOf(const Object& object) const;
    std::string pathOf(const Accessibility::NodeKey& node) const;
    std::vector<Accessibility::NodeKey> childrenOf(const Object& object);
    bool hasAction(const Object& object);
    bool hasValue(const Object& object);

    // One event signal; anyData appends the variant's value (an int 0
    // without it).
    void emit(const std::string& path, const char* interface, const char* member, const char* detail,
              std::int32_t detail1, std::int32_t detail2,
              const std::function<void(DBusMessageIter* variant)>& anyData = {},
              const char* anySignature = "i");
    void emitStateChanged(const Accessibility::NodeKey& node, const char* state, bool on);
    void emitChildrenChanged(const Object& parent, bool added, std::int32_t index,
                             const Accessibility::NodeKey& child);
    void remember(const Object& object, const std::vector<Accessibility::NodeKey>& children);
    void followChildren(WindowId window);

    std::shared_ptr<AccessibleTree> m_tree;
    std::shared_ptr<RunLoop> m_loop;
    RunLoop::TargetId m_target = 0;
    std::deque<std::function<void()>> m_deferredSteps;
    State m_state = State::Idle;
    std::unique_ptr<DBusLoopConnection> m_session;
    std::unique_ptr<DBusLoopConnection> m_bus;
    bool m_enabled = false;
    bool m_screenReader = false;
    // The registry's desktop, the application's parent.
    std::string m_desktopName;
    std::string m_desktopPath;
    std::int32_t m_applicationId = 0;
    // The frames as the bus last heard of them, for the indices of their
    // removal.
    std::vector<WindowId> m_frames;
    // The children of the objects a client read them of, so that a sync of
    // the tree reports what it added and removed.
    std::map<std::string, std::vector<Accessibility::NodeKey>> m_knownChildren;
    std::optional<Accessibility::NodeKey> m_focused;
    std::size_t m_pendingActions = 0;
    // Losses of the accessibility bus since the bridge was last registered:
    // a bus that keeps dropping it is not chased for ever.
    int m_busLosses = 0;
};

} // namespace Platform::Atspi
