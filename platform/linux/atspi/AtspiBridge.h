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

private:
    struct Object {
        enum Kind { None, Application, Node } kind = None;
        Accessibility::NodeKey node;
    };

    void startSession();
    void applyStatus(bool enabled);
    void connectAccessibilityBus(const std::string& address);
    void embed();
    void leaveAccessibilityBus();
    void leaveAll();
    // Tears the connections down from the loop, never from inside their
    // own dispatch.
    void deferred(std::function<void()> step);
    // A member step, deferred so; nothing when the bridge has gone by then.
    void deferStep(void (AtspiBridge::*step)());
    // A connection to the address whose end runs the member step, deferred;
    // null when it cannot be opened.
    std::unique_ptr<DBusLoopConnection> openBus(const std::string& address, void (AtspiBridge::*onEnd)());

    DBusHandlerResult sessionSignal(DBusMessage* message);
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
};

} // namespace Platform::Atspi
