/*
 * Serves the process's windows to assistive clients over AT-SPI: D-Bus calls are answered from the
 * accessible tree, and tree events go out as AT-SPI signals. The first window opens the session
 * bus, whose accessibility status decides whether the bridge asks for the accessibility bus's
 * address, connects there and embeds itself in the registry; m_state records how far this has
 * come, and signals leave only in Registered. A call's object path is parsed back into a window
 * and node and checked against the tree each time, so no object is registered singly. A control's
 * default action and the handling of a lost connection are queued on the run loop, in steps that
 * hold the bridge weakly. Child lists that clients have read are remembered, so that later
 * differences can be announced as additions and removals.
 */
#include "platform/linux/atspi/AtspiBridge.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Platform::Atspi {

namespace {

// Starts the method return of a call, its arguments appended through iter;
// false when there is no memory for it.
bool beginReturn(DBusMessage* call, DBusMessage*& reply, DBusMessageIter& iter) {
    reply = dbus_message_new_method_return(call);
    // Without a reply iter stays uninitialised, so callers append only after true. On false they
    // hand back the null reply, which handleObjectCall turns into NEED_MEMORY.
    if (reply)
        dbus_message_iter_init_append(reply, &iter);
    return reply != nullptr;
}

using Accessibility::NodeKey;
using Accessibility::Role;

// Every node's path starts with this root and so does the application's, which is why a single
// subtree registration in connectAccessibilityBus brings in the calls for all of them.
constexpr const char* kObjectRoot = "/org/a11y/atspi/accessible";
constexpr const char* kApplicationPath = "/org/a11y/atspi/accessible/root";
// Stands for "no object" in a reference, for instance when no child lies at a point, or as the
// application's parent before the registry has named one.
constexpr const char* kNullPath = "/org/a11y/atspi/null";
// Lies beside kObjectRoot, not below it, and so needs a subtree registration of its own.
constexpr const char* kCachePath = "/org/a11y/atspi/cache";

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kCache = "org.a11y.atspi.Cache";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventWindow = "org.a11y.atspi.Event.Window";
constexpr const char* kEventFocus = "org.a11y.atspi.Event.Focus";

constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kUnknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";

// AT-SPI's numbers of the roles and states the toolkit reports, one row each.
struct RoleRow {
    Role role;
    std::uint32_t atspi;
    const char* name;
};
// Unknown has to stay the first row, since roleRow falls back to row 0. The array's size has to
// follow the number of rows: with too few rows the rest would be zeroed and carry a null name.
constexpr std::array<RoleRow, 13> kRoles{{
    {Role::Unknown, 67, "unknown"},
    {Role::Frame, 23, "frame"},
    {Role::Panel, 39, "panel"},
    {Role::PushButton, 43, "push button"},
    {Role::CheckBox, 7, "check box"},
    {Role::RadioButton, 44, "radio button"},
    {Role::Slider, 51, "slider"},
    {Role::ComboBox, 11, "combo box"},
    {Role::List, 31, "list"},
    {Role::ListItem, 32, "list item"},
    {Role::Label, 29, "label"},
    {Role::Image, 27, "image"},
    {Role::Text, 61, "text"},
}};
// The application is not a node of the tree and has no Role there, so its number stands outside
// the table and GetRole picks it by the kind of object.
constexpr std::uint32_t kApplicationRole = 75;

// A role without a row is reported as "unknown", so a new Role value works without an entry here,
// but clients are not told what it is.
const RoleRow& roleRow(Role role) {
    for (const RoleRow& row : kRoles) {
        if (row.role == role)
            return row;
    }
    return kRoles[0];
}

// The two numbers are of different kinds: bit is a mask tested against NodeFacts::states, while
// atspi is a bit's position in the 64-bit set that GetState sends as two words.
struct StateRow {
    std::uint32_t bit;
    std::uint32_t atspi;
};
// Enabled has two rows on purpose: the one toolkit bit sets both position 8 and position 24. The
// order of the rows does not matter, as GetState goes through all of them.
constexpr std::array<StateRow, 12> kStates{{
    {Accessibility::Active, 1},
    {Accessibility::Checked, 4},
    {Accessibility::Enabled, 8},
    {Accessibility::Focusable, 11},
    {Accessibility::Focused, 12},
    {Accessibility::Pressed, 20},
    {Accessibility::Selectable, 22},
    {Accessibility::Selected, 23},
    {Accessibility::Enabled, 24},
    {Accessibility::Showing, 25},
    {Accessibility::Visible, 30},
    {Accessibility::ReadOnly, 43},
}};

// Coordinate types of Component.
constexpr std::uint32_t kScreen = 0;
// Counted from the window's frame, the node with id 0.
constexpr std::uint32_t kWindow = 1;
// Counted from the parent node, or from the object itself when it has none; see originOf.
constexpr std::uint32_t kParent = 2;

// glibc's short name of the running executable, which for a plug-in is that of its host. The
// fallback keeps the application from being listed without a name.
std::string programName() {
    const char* name = program_invocation_short_name;
    return name && *name ? name : "plug-in";
}

// The text goes as a C string, so an embedded NUL ends it early. Damaged text is replaced by an
// empty string rather than left out, because the argument must still be written for the message to
// keep its signature.
void appendString(DBusMessageIter* iter, const std::string& text) {
    // libdbus refuses (aborts on) text that is not UTF-8; the tree's texts
    // are, but a damaged one must not take the host down.
    const char* value = text.c_str();
    if (!dbus_validate_utf8(value, nullptr))
        value = "";
    dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

// Writes the pair "(so)" by which AT-SPI names an object: the bus name of its owner and its path
// there. The path is not checked here, and libdbus demands a well-formed one; it comes from
// pathOf, a constant, or a message that libdbus has already validated.
void appendReference(DBusMessageIter* iter, const std::string& name, const std::string& path) {
    DBusMessageIter structure;
    dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &structure);
    appendString(&structure, name);
    const char* value = path.c_str();
    dbus_message_iter_append_basic(&structure, DBUS_TYPE_OBJECT_PATH, &value);
    dbus_message_iter_close_container(iter, &structure);
}

// libdbus reads the value through a pointer, with the size that type implies, so T has to be that
// very type. A boolean must be passed as the four-byte dbus_bool_t; a C++ bool would be read past
// its end. Callers therefore name T instead of letting it be deduced.
template <typename T>
void appendBasic(DBusMessageIter* iter, int type, T value) {
    dbus_message_iter_append_basic(iter, type, &value);
}

// A variant holding what append writes, of the signature given.
template <typename Append>
void appendVariant(DBusMessageIter* iter, const char* signature, Append append) {
    // append has to write exactly one complete value of the signature, and the variant has to be
    // closed before anything more goes into iter.
    DBusMessageIter variant;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
    append(&variant);
    dbus_message_iter_close_container(iter, &variant);
}

// The caller owns the new message: handleObjectCall and handleCacheCall send it and drop the
// reference. It is null when memory runs out, like any other reply.
DBusMessage* errorOf(DBusMessage* call, const char* name, const std::string& text) {
    return dbus_message_new_error(call, name, text.c_str());
}

// Reads the call's arguments of the signature; false (and nothing read)
// when they are not exactly that.
bool hasSignature(DBusMessage* call, const char* signature) {
    return std::strcmp(dbus_message_get_signature(call), signature) == 0;
}

// Converting a double outside the range of int32 is undefined, so the value is clamped before the
// cast. Both bounds are exact in a double; 2147483647 + 100, for example, gives 2147483647.
std::int32_t clampToInt(double value) {
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

} // namespace

// ---- Life ----

AtspiBridge::AtspiBridge(std::shared_ptr<AccessibleTree> tree, std::shared_ptr<RunLoop> loop)
    : m_tree(std::move(tree))
    , m_loop(std::move(loop)) {
    // One post runs one step, so steps run in the order they were deferred. The handler holds a
    // plain this, which is sound because the destructor removes the target before anything else
    // goes.
    m_target = m_loop->addTarget([this](std::uint32_t, std::uintptr_t, std::intptr_t) {
        if (m_deferredSteps.empty())
            return;
        // The step leaves the queue before it runs. It may defer further steps or open a modal
        // loop that comes back into this handler, and the nested call must then find the next
        // step, not this one again.
        std::function<void()> step = std::move(m_deferredSteps.front());
        m_deferredSteps.pop_front();
        step();
    });
}

// The target goes first, so that no queued step can reach a bridge whose members are being torn
// down. Each connection's handlers hold a plain this too, so both connections have to end here,
// with the bridge.
AtspiBridge::~AtspiBridge() {
    m_loop->removeTarget(m_target);
    m_bus.reset();
    m_session.reset();
}

// The step is queued before the post, so that the handler finds it. When the post fails the step
// is taken back off the end and dropped; a step left there would run on the next post, one place
// out of order. False tells the caller that it will not run.
bool AtspiBridge::deferred(std::function<void()> step) {
    m_deferredSteps.push_back(std::move(step));
    if (m_loop->post(m_target, 0))
        return true;
    m_deferredSteps.pop_back();
    return false;
}

// The result of deferred is not passed on: a step that could not be posted is lost. The weak
// reference lets the bridge go while the step still waits.
void AtspiBridge::deferStep(void (AtspiBridge::*step)()) {
    std::weak_ptr<AtspiBridge> self = weak_from_this();
    deferred([self, step] {
        if (auto bridge = self.lock())
            (bridge.get()->*step)();
    });
}

// Used for both buses. The end handler only queues onEnd, because leaveAll and
// accessibilityBusLost destroy the very connection that is reporting its end. A null result means
// the bus could not be opened, and each caller sets its own state for that.
std::unique_ptr<DBusLoopConnection> AtspiBridge::openBus(const std::string& address,
                                                          void (AtspiBridge::*onEnd)()) {
    std::string error;
    std::weak_ptr<AtspiBridge> self = weak_from_this();
    return DBusLoopConnection::open(
        address, m_loop,
        [self, onEnd] {
            if (auto bridge = self.lock())
                bridge->deferStep(onEnd);
        },
        error);
}

// Speaks to clients only in Registered. In Idle it starts the session, and in the states between
// it does nothing, since embed takes all frames from the tree once the registry answers. The
// window has to be in the tree already, or it is not announced.
void AtspiBridge::windowOpened(WindowId window) {
    if (m_state == State::Idle) {
        startSession();
        return;
    }
    if (m_state != State::Registered)
        return;
    const std::vector<WindowId> frames = m_tree->frames();
    const auto found = std::find(frames.begin(), frames.end(), window);
    if (found == frames.end())
        return;
    // The copy keeps the order the clients were told, so that windowClosed can still find the
    // index of a window the tree has dropped.
    m_frames = frames;
    m_tree->follow(window);
    const Object frame{Object::Node, NodeKey{window, 0}};
    // The index is the frame's place among the tree's frames: a third window that the tree lists
    // last is announced as child 2 of the application.
    emitChildrenChanged(Object{Object::Application, {}}, true,
                        static_cast<std::int32_t>(found - frames.begin()), frame.node);
    emit(pathOf(frame), kEventWindow, "Create", "", 0, 0);
}

void AtspiBridge::windowClosed(WindowId window) {
    if (m_state == State::Registered) {
        const auto found = std::find(m_frames.begin(), m_frames.end(), window);
        if (found != m_frames.end()) {
            // The index is taken before the erase and from the remembered frames. With frames 7, 8
            // and 9 known, closing 8 reports the removal of child 1, and 9 becomes child 1 from
            // then on.
            const auto index = static_cast<std::int32_t>(found - m_frames.begin());
            m_frames.erase(found);
            const NodeKey frame{window, 0};
            emit(pathOf(frame), kEventWindow, "Destroy", "", 0, 0);
            emitChildrenChanged(Object{Object::Application, {}}, false, index, frame);
        }
        // Drops the remembered child lists of the closed window, and also those whose object no
        // longer resolves, whichever window it was in.
        std::erase_if(m_knownChildren, [&](const auto& entry) {
            const std::optional<Object> object = objectAt(entry.first.c_str());
            return !object || (object->kind == Object::Node && object->node.window == window);
        });
        // Otherwise the next FocusMoved would announce the loss of focus for a node of a window
        // that is gone.
        if (m_focused && m_focused->window == window)
            m_focused.reset();
    }
    // Counts on the tree having dropped the window before this call; a frame still listed would
    // keep the connections open.
    if (m_tree->frames().empty() && m_state != State::Idle) {
        // Nothing of the process stays on either bus once its last window
        // is gone: at once, unless a bus's handler closed the window, whose
        // connection goes once its dispatch is over.
        const bool dispatching =
            (m_session && m_session->isDispatching()) || (m_bus && m_bus->isDispatching());
        if (!dispatching) {
            leaveAll();
            return;
        }
        std::weak_ptr<AtspiBridge> self = weak_from_this();
        // The frames are looked at again when the step runs, because a window opened in the
        // meantime needs the buses kept.
        deferred([self] {
            if (auto bridge = self.lock(); bridge && bridge->m_tree->frames().empty())
                bridge->leaveAll();
        });
    }
}

// Also the end handler of the session connection. The accessibility bus goes first, which leaves
// the state at Off at most; Idle is then set last, as it is the one state from which windowOpened
// starts again.
void AtspiBridge::leaveAll() {
    leaveAccessibilityBus();
    m_session.reset();
    m_state = State::Idle;
}

// May be called in any state and more than once. It forgets what was tied to the bus: remembered
// children, known frames, focus and the desktop reference. Idle and ReadingStatus are left as they
// are. m_busLosses is kept on purpose, since accessibilityBusLost counts across connections, and
// actions already queued still run.
void AtspiBridge::leaveAccessibilityBus() {
    m_bus.reset();
    m_knownChildren.clear();
    m_frames.clear();
    m_focused.reset();
    m_desktopName.clear();
    m_desktopPath.clear();
    if (m_state == State::Connecting || m_state == State::Registered)
        m_state = State::Off;
}

// ---- The session's accessibility status ----

void AtspiBridge::startSession() {
    // With no address, or when the connection cannot be opened, the state stays Idle, so the next
    // window to open tries again.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return;
    m_session = openBus(address, &AtspiBridge::leaveAll);
    if (!m_session)
        return;
    m_state = State::ReadingStatus;
    m_session->setFilter([this](DBusMessage* message) { return sessionSignal(message); });
    // The rules are sent before the status is asked for on the same connection. A change after the
    // answer then arrives as a signal, and none falls between the two.
    addMatch(*m_session, "type='signal',interface='org.freedesktop.DBus.Properties',"
                         "member='PropertiesChanged',path='/org/a11y/bus',arg0='org.a11y.Status'");
    // A new launcher (the old one ended with its bus) has a new bus and
    // status of its own.
    watchName(*m_session, "org.a11y.Bus");
    readSessionStatus();
}

// The answer is not looked at: a rule the bus refused shows only in signals that do not come.
void AtspiBridge::addMatch(DBusLoopConnection& bus, const std::string& rule) {
    DBusMessage* match =
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
    if (!match)
        return;
    DBusMessageIter iter;
    dbus_message_iter_init_append(match, &iter);
    appendString(&iter, rule);
    bus.call(match, kCallTimeoutMs, {});
    dbus_message_unref(match);
}

// arg0 narrows the rule to one name; without it the bus would send a signal for each name that
// comes or goes on it.
void AtspiBridge::watchName(DBusLoopConnection& bus, const char* name) {
    addMatch(bus, std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',interface='" +
                      DBUS_INTERFACE_DBUS + "',member='NameOwnerChanged',arg0='" + name + "'");
}

// Asks for both status flags at once and acts on them in the reply. A missing or failed reply
// changes nothing: after startSession the bridge then stays in ReadingStatus until a
// PropertiesChanged signal or a new launcher brings news.
void AtspiBridge::readSessionStatus() {
    if (!m_session)
        return;
    std::weak_ptr<AtspiBridge> self = weak_from_this();
    DBusMessage* status =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", kProperties, "GetAll");
    if (!status)
        return;
    // A session without the accessibility bus's launcher is one without
    // assistive clients: the plug-in starts none.
    dbus_message_set_auto_start(status, FALSE);
    DBusMessageIter iter;
    dbus_message_iter_init_append(status, &iter);
    appendString(&iter, "org.a11y.Status");
    m_session->call(status, kCallTimeoutMs, [self](DBusMessage* reply) {
        auto bridge = self.lock();
        if (!bridge || !reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
            return;
        DBusMessageIter args;
        // readStatus recurses into the argument without checking its type, so the signature has to
        // be settled here.
        if (!dbus_message_iter_init(reply, &args) ||
            std::strcmp(dbus_message_get_signature(reply), "a{sv}") != 0)
            return;
        bridge->readStatus(&args);
        bridge->applyStatus(bridge->m_enabled || bridge->m_screenReader);
    });
    dbus_message_unref(status);
}

// Expects the iterator on an a{sv}. Flags the message does not name keep their value, as a
// PropertiesChanged signal may carry just one of them: when IsEnabled turns false while
// m_screenReader is still true, the bridge remains on. An empty array ends the loop at once.
void AtspiBridge::readStatus(DBusMessageIter* properties) {
    DBusMessageIter entries;
    dbus_message_iter_recurse(properties, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse(&entries, &entry);
        const char* name = nullptr;
        dbus_message_iter_get_basic(&entry, &name);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &value);
        // get_basic writes as many bytes as the value's own type has, so the type is checked
        // before reading into a dbus_bool_t.
        if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t on = FALSE;
            dbus_message_iter_get_basic(&value, &on);
            if (std::strcmp(name, "IsEnabled") == 0)
                m_enabled = on;
            else if (std::strcmp(name, "ScreenReaderEnabled") == 0)
                m_screenReader = on;
        }
        dbus_message_iter_next(&entries);
    }
}

namespace {

// The name and new owner of a NameOwnerChanged signal from the bus itself;
// false for any other message.
bool ownerChange(DBusMessage* message, const char*& name, const char*& newOwner) {
    // The sender is compared because a signal with the same interface and member can come from
    // another connection as well. name and newOwner point into the message and hold only as long
    // as it does.
    const char* oldOwner = nullptr;
    return dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
           dbus_message_has_sender(message, DBUS_SERVICE_DBUS) && hasSignature(message, "sss") &&
           dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                 DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID);
}

} // namespace

DBusHandlerResult AtspiBridge::sessionSignal(DBusMessage* message) {
    const char* name = nullptr;
    const char* newOwner = nullptr;
    if (ownerChange(message, name, newOwner)) {
        // An empty new owner means the launcher's name was given up with no successor, so there is
        // no new status to read yet.
        if (std::strcmp(name, "org.a11y.Bus") != 0 || !*newOwner)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        // A new launcher: whatever bus the bridge is on is the old one's.
        std::weak_ptr<AtspiBridge> self = weak_from_this();
        deferred([self] {
            auto bridge = self.lock();
            if (!bridge || bridge->m_state == State::Idle)
                return;
            // Leaving comes first because applyStatus ignores an enabled status in Connecting and
            // Registered, and would stay with the old launcher's bus. The new launcher also starts
            // with a fresh count of losses.
            bridge->leaveAccessibilityBus();
            bridge->m_busLosses = 0;
            bridge->readSessionStatus();
        });
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    // The rule given to the bus asks for just these signals, but a filter sees every message on
    // the connection, including the replies and signals meant for others, so all of it is checked
    // again.
    if (!dbus_message_is_signal(message, kProperties, "PropertiesChanged") ||
        !dbus_message_has_path(message, "/org/a11y/bus") || !hasSignature(message, "sa{sv}as"))
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    const char* interface = nullptr;
    dbus_message_iter_get_basic(&args, &interface);
    if (std::strcmp(interface, "org.a11y.Status") != 0)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // Moves from the interface name to the changed properties. The third argument, the names
    // without values, is not read.
    dbus_message_iter_next(&args);
    readStatus(&args);
    // The flags are joined now and carried into the step by value, so that several signals in a
    // row are applied one after the other, each with the status it brought.
    const bool enabled = m_enabled || m_screenReader;
    std::weak_ptr<AtspiBridge> self = weak_from_this();
    // Leaving a bus is never done from inside a dispatch.
    deferred([self, enabled] {
        if (auto bridge = self.lock())
            bridge->applyStatus(enabled);
    });
    return DBUS_HANDLER_RESULT_HANDLED;
}

// The one place where the status turns into a connection. Off is a resting state that the next
// enabled status leaves; in Connecting and Registered an enabled status has nothing to add.
void AtspiBridge::applyStatus(bool enabled) {
    if (m_state == State::Idle)
        return;
    if (!enabled) {
        leaveAccessibilityBus();
        m_state = State::Off;
        return;
    }
    if (m_state == State::Connecting || m_state == State::Registered || !m_session)
        return;
    // Set before the call goes out, so that a second enabled status arriving meanwhile does not
    // ask for the address again and open a second connection.
    m_state = State::Connecting;
    DBusMessage* call =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    if (!call) {
        m_state = State::Off;
        return;
    }
    dbus_message_set_auto_start(call, FALSE);
    std::weak_ptr<AtspiBridge> self = weak_from_this();
    const bool sent = m_session->call(call, kCallTimeoutMs, [self](DBusMessage* reply) {
        auto bridge = self.lock();
        // While the reply was under way the status may have been turned off or the last window
        // closed; the address is then of no use.
        if (!bridge || bridge->m_state != State::Connecting)
            return;
        const char* address = nullptr;
        if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
            !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) ||
            !address || !*address) {
            bridge->m_state = State::Off;
            return;
        }
        // address points into the reply, which does not outlive this callback, so the deferred
        // step needs its own copy. It checks the state once more, since that can change before it
        // runs.
        const std::string busAddress = address;
        bridge->deferred([self, busAddress] {
            if (auto b = self.lock(); b && b->m_state == State::Connecting)
                b->connectAccessibilityBus(busAddress);
        });
    });
    dbus_message_unref(call);
    // Back to Off, not left in Connecting: a later enabled status would be ignored there.
    if (!sent)
        m_state = State::Off;
}

// ---- The accessibility bus ----

void AtspiBridge::accessibilityBusLost() {
    leaveAccessibilityBus();
    // The launcher may run a new bus already; when it has ended too, its
    // successor's name change brings the bridge back.
    constexpr int kLossesChased = 3;
    // Losses 1, 2 and 3 each read the status again; the fourth only counts, so a bus that keeps
    // ending is not chased for ever. A successful Embed or a new launcher sets the count back to
    // 0. In Idle nothing is counted or read.
    if (m_state != State::Idle && ++m_busLosses <= kLossesChased)
        readSessionStatus();
}

DBusHandlerResult AtspiBridge::busSignal(DBusMessage* message) {
    const char* name = nullptr;
    const char* newOwner = nullptr;
    // Other messages, and changes of other names, go on to the remaining handlers. The registry's
    // own change is passed on as well, as the bridge only takes note of it.
    if (!ownerChange(message, name, newOwner) || std::strcmp(name, "org.a11y.atspi.Registry") != 0)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // A new registry knows nothing of the applications the old one had.
    if (*newOwner && m_state == State::Registered)
        embed();
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Runs as a deferred step in Connecting, when no accessibility connection exists. Each failure
// ends in Off: directly when the bus cannot be opened, through leaveAccessibilityBus when the
// paths cannot be registered.
void AtspiBridge::connectAccessibilityBus(const std::string& address) {
    m_bus = openBus(address, &AtspiBridge::accessibilityBusLost);
    if (!m_bus) {
        m_state = State::Off;
        return;
    }
    if (!m_bus->registerSubtree(kObjectRoot,
                                [this](DBusMessage* message) { return handleObjectCall(message); }) ||
        !m_bus->registerSubtree(kCachePath,
                                [this](DBusMessage* message) { return handleCacheCall(message); })) {
        leaveAccessibilityBus();
        return;
    }
    m_bus->setFilter([this](DBusMessage* message) { return busSignal(message); });
    std::weak_ptr<AtspiBridge> self = weak_from_this();
    // The object paths and the filter are in place before Embed goes out, since clients may call
    // the application's objects as soon as the registry knows of it.
    m_bus->setReadyHandler([self] {
        if (auto bridge = self.lock()) {
            bridge->watchName(*bridge->m_bus, "org.a11y.atspi.Registry");
            bridge->embed();
        }
    });
}

// Gives the registry the reference to the application's root; the answer is the reference to the
// desktop, which becomes the application's Parent. It runs once after connecting and again, with
// the state staying Registered, for each new owner of the registry's name.
void AtspiBridge::embed() {
    DBusMessage* call = dbus_message_new_method_call("org.a11y.atspi.Registry", kApplicationPath,
                                                     "org.a11y.atspi.Socket", "Embed");
    if (!call)
        return;
    DBusMessageIter iter;
    dbus_message_iter_init_append(call, &iter);
    appendReference(&iter, m_bus->uniqueName(), kApplicationPath);
    std::weak_ptr<AtspiBridge> self = weak_from_this();
    m_bus->call(call, kCallTimeoutMs, [self](DBusMessage* reply) {
        auto bridge = self.lock();
        // The bridge may have left the bus, or the process's last window may have closed, before
        // the answer came.
        if (!bridge || (bridge->m_state != State::Connecting && bridge->m_state != State::Registered))
            return;
        if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
            !hasSignature(reply, "(so)")) {
            // No registry: nobody would find the application. Once
            // registered, the next registry's arrival embeds it again.
            if (bridge->m_state == State::Connecting)
                bridge->deferStep(&AtspiBridge::leaveAccessibilityBus);
            return;
        }
        DBusMessageIter args, structure;
        dbus_message_iter_init(reply, &args);
        dbus_message_iter_recurse(&args, &structure);
        const char* name = nullptr;
        const char* path = nullptr;
        dbus_message_iter_get_basic(&structure, &name);
        dbus_message_iter_next(&structure);
        dbus_message_iter_get_basic(&structure, &path);
        // Copied, as both pointers belong to the reply.
        bridge->m_desktopName = name;
        bridge->m_desktopPath = path;
        // Taken anew from the tree, so that windows opened or closed before registration are
        // counted in the indices windowClosed reports later. The state changes before
        // followFrames, because treeEvent drops events that come in any state but Registered.
        bridge->m_frames = bridge->m_tree->frames();
        bridge->m_state = State::Registered;
        bridge->m_busLosses = 0;
        bridge->followFrames();
    });
    dbus_message_unref(call);
}

void AtspiBridge::followFrames() {
    // Covers the windows opened before registration, for which windowOpened did not call follow.
    for (WindowId window : m_tree->frames())
        m_tree->follow(window);
}

// A snapshot of what the bridge holds at the moment; the outgoing bytes count as 0 while it is on
// no accessibility bus.
AtspiBridge::Kept AtspiBridge::kept() const {
    Kept kept;
    kept.rememberedObjects = m_knownChildren.size();
    kept.pendingActions = m_pendingActions;
    kept.outgoingBytes = m_bus ? m_bus->outgoingBytes() : 0;
    return kept;
}

// ---- Paths ----

std::string AtspiBridge::pathOf(const NodeKey& node) const {
    // A frame, id 0, gets the short form: window 5 gives .../w5. Nodes inside have negative ids,
    // written negated because a D-Bus path cannot hold a minus sign: id -12 gives .../w5_n12. The
    // negation is done in 64 bits, so -2147483648 does not overflow. At most 26 + 22 + 13
    // characters are needed, well within the buffer.
    char path[96];
    if (node.id == 0)
        std::snprintf(path, sizeof path, "%s/w%llu", kObjectRoot,
                      static_cast<unsigned long long>(node.window));
    else
        std::snprintf(path, sizeof path, "%s/w%llu_n%lld", kObjectRoot,
                      static_cast<unsigned long long>(node.window), -static_cast<long long>(node.id));
    return path;
}

// An Object of kind None gets the null path, so a well-formed reference can be written for it too.
std::string AtspiBridge::pathOf(const Object& object) const {
    switch (object.kind) {
    case Object::Application:
        return kApplicationPath;
    case Object::Node:
        return pathOf(object.node);
    case Object::None:
        break;
    }
    return kNullPath;
}

// The reverse of pathOf. A path counts only if the tree has the node at this moment, so clients
// may keep paths of vanished objects and simply get no object for them.
std::optional<AtspiBridge::Object> AtspiBridge::objectAt(const char* path) {
    if (!path)
        return std::nullopt;
    if (std::strcmp(path, kApplicationPath) == 0)
        return Object{Object::Application, {}};
    const std::size_t rootLength = std::strlen(kObjectRoot);
    if (std::strncmp(path, kObjectRoot, rootLength) != 0 || std::strncmp(path + rootLength, "/w", 2) != 0)
        return std::nullopt;
    // Digits only, without sign or spaces, and in range: a path names one
    // object or none.
    const char* text = path + rootLength + 2;
    auto readNumber = [](const char*& at, unsigned long long limit, unsigned long long& value) {
        if (*at < '0' || *at > '9')
            return false;
        value = 0;
        for (; *at >= '0' && *at <= '9'; ++at) {
            // Tests before multiplying, so value itself cannot overflow. With the limit 2147483648
            // and value 214748364, a next digit 8 compares with 2147483640 / 10 = 214748364 and
            // passes; a 9 compares with 2147483639 / 10 = 214748363 and is refused.
            if (value > (limit - static_cast<unsigned long long>(*at - '0')) / 10)
                return false;
            value = value * 10 + static_cast<unsigned long long>(*at - '0');
        }
        return true;
    };
    unsigned long long window = 0;
    if (!readNumber(text, ~0ULL, window) || window == 0)
        return std::nullopt;
    Object object{Object::Node, NodeKey{window, 0}};
    if (*text == '_') {
        ++text;
        unsigned long long id = 0;
        // The limit is the size of the lowest int32, so id 2147483648 becomes -2147483648 and
        // still fits. Id 0 is refused, since the frame already has its path without the suffix.
        if (*text++ != 'n' || !readNumber(text, 2147483648ULL, id) || id == 0)
            return std::nullopt;
        object.node.id = static_cast<std::int32_t>(-static_cast<long long>(id));
    }
    // Anything after the number, such as a further path element, makes it another path, not this
    // object's.
    if (*text != '\0')
        return std::nullopt;
    if (!m_tree->exists(object.node))
        return std::nullopt;
    return object;
}

// Reading a node's children is also what makes the bridge watch them: the list is stored, and
// followChildren later compares with it. The application's list is not stored, since windowOpened
// and windowClosed announce frames themselves. A node the tree no longer knows gives an empty
// list.
std::vector<NodeKey> AtspiBridge::childrenOf(const Object& object) {
    std::vector<NodeKey> children;
    if (object.kind == Object::Application) {
        for (WindowId window : m_tree->frames())
            children.push_back(NodeKey{window, 0});
        return children;
    }
    if (auto found = m_tree->children(object.node))
        children = std::move(*found);
    remember(object, children);
    return children;
}

void AtspiBridge::remember(const Object& object, const std::vector<NodeKey>& children) {
    if (object.kind != Object::Node)
        return;
    std::string path = pathOf(object);
    // The limit matters only for a path not yet in the map. Entries of vanished objects go first;
    // if that frees nothing, the map's first entry gives way, and changes below that object are
    // not announced until a client reads its children again.
    if (m_knownChildren.size() >= kMaxRememberedObjects && !m_knownChildren.contains(path)) {
        std::erase_if(m_knownChildren, [&](const auto& entry) { return !objectAt(entry.first.c_str()); });
        if (m_knownChildren.size() >= kMaxRememberedObjects)
            m_knownChildren.erase(m_knownChildren.begin());
    }
    m_knownChildren[std::move(path)] = children;
}

// Used both by answer, to admit calls of the interface, and by GetInterfaces, so that what is
// listed agrees with what is served.
bool AtspiBridge::hasAction(const Object& object) {
    return object.kind == Object::Node && m_tree->defaultAction(object.node).has_value();
}

bool AtspiBridge::hasValue(const Object& object) {
    return object.kind == Object::Node && m_tree->value(object.node).has_value();
}

// ---- Calls ----

DBusHandlerResult AtspiBridge::handleCacheCall(DBusMessage* message) {
    // Other kinds of message are left to libdbus.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessage* reply = nullptr;
    if (dbus_message_is_method_call(message, kCache, "GetItems") && hasSignature(message, "") &&
        dbus_message_has_path(message, kCachePath)) {
        // Nothing cached ahead: clients ask each object as they go.
        reply = dbus_message_new_method_return(message);
        if (reply) {
            DBusMessageIter iter, array;
            dbus_message_iter_init_append(reply, &iter);
            // An empty array must still name its full element type, because clients check the
            // reply's signature before they read it.
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &array);
            dbus_message_iter_close_container(&iter, &array);
        }
    } else {
        reply = errorOf(message, kUnknownMethod, "unknown method");
    }
    if (reply) {
        m_bus->send(reply);
        dbus_message_unref(reply);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
}

// Receives the calls to every path below kObjectRoot. It is the one place that sends object
// replies and drops their reference; the answer methods only build them and return exactly one, or
// null when memory runs out.
DBusHandlerResult AtspiBridge::handleObjectCall(DBusMessage* message) {
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessage* reply = nullptr;
    const std::optional<Object> object = objectAt(dbus_message_get_path(message));
    const char* interface = dbus_message_get_interface(message);
    const char* member = dbus_message_get_member(message);
    if (!object)
        reply = errorOf(message, kUnknownObject, "no such object");
    else
        reply = answer(message, *object, interface ? interface : "", member ? member : "");
    // Tells libdbus to dispatch the message again later, when there may be memory for a reply.
    if (!reply)
        return DBUS_HANDLER_RESULT_NEED_MEMORY;
    // A caller that wants no reply still has its call carried out, as answer has run by now.
    if (!dbus_message_get_no_reply(message))
        m_bus->send(reply);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// Admits an interface only where the object has it, asking the tree anew for Action. Value has no
// branch, as it is served through Properties alone, and a direct call to it ends in
// UnknownInterface.
DBusMessage* AtspiBridge::answer(DBusMessage* call, const Object& object, const std::string& interface,
                                 const std::string& member) {
    if (interface == kProperties)
        return answerProperties(call, object, member);
    if (interface == kAccessible)
        return answerAccessible(call, object, member);
    if (interface == kComponent && object.kind == Object::Node)
        return answerComponent(call, object, member);
    if (interface == kAction && hasAction(object))
        return answerAction(call, object, member);
    if (interface == kApplication && object.kind == Object::Application) {
        if (member == "GetApplicationBusAddress" && hasSignature(call, "")) {
            DBusMessage* reply = dbus_message_new_method_return(call);
            DBusMessageIter iter;
            dbus_message_iter_init_append(reply, &iter);
            appendString(&iter, "");
            return reply;
        }
        if (member == "GetLocale" && hasSignature(call, "u")) {
            DBusMessage* reply = dbus_message_new_method_return(call);
            DBusMessageIter iter;
            dbus_message_iter_init_append(reply, &iter);
            appendString(&iter, "C");
            return reply;
        }
        return errorOf(call, kUnknownMethod, "unknown method");
    }
    // D-Bus lets a call leave out the interface; such a call is refused here rather than matched
    // by its member alone.
    if (interface.empty())
        return errorOf(call, kUnknownMethod, "a call without an interface");
    return errorOf(call, kUnknownInterface, "the object has no interface " + interface);
}

DBusMessage* AtspiBridge::answerProperties(DBusMessage* call, const Object& object,
                                           const std::string& member) {
    const bool isApplication = object.kind == Object::Application;
    // Facts, value and action are each read once, so a GetAll describes the node as it was at one
    // moment. The application is no node, so it has none of the three.
    const std::optional<Accessibility::NodeFacts> facts =
        isApplication ? std::optional<Accessibility::NodeFacts>() : m_tree->facts(object.node);
    if (!isApplication && !facts)
        return errorOf(call, kUnknownObject, "no such object");
    const std::optional<Accessibility::RangeValue> value =
        isApplication ? std::nullopt : m_tree->value(object.node);
    const std::optional<std::string> action =
        isApplication ? std::nullopt : m_tree->defaultAction(object.node);

    // The properties of each interface the object has, in one place: the
    // name, its signature and how to write it.
    struct Property {
        const char* name;
        const char* signature;
        std::function<void(DBusMessageIter*)> append;
    };
    // Get, GetAll and Set all go through this list, so they agree on which properties exist. known
    // is false for an interface the object does not have, which callers need to tell from
    // Component, known but without properties. The append functions run after this lambda has
    // returned and so may refer only to variables of answerProperties.
    auto propertiesOf = [&](const std::string& interface, bool& known) {
        std::vector<Property> properties;
        // Copies the pointer to the text, not the text itself, so it is meant for literals.
        const auto fixedText = [&](const char* name, const char* text) {
            properties.push_back({name, "s", [text](DBusMessageIter* it) { appendString(it, text); }});
        };
        known = true;
        if (interface == kAccessible) {
            properties.push_back({"Name", "s", [&](DBusMessageIter* it) {
                                      appendString(it, isApplication ? programName() : facts->name);
                                  }});
            properties.push_back({"Description", "s", [&](DBusMessageIter* it) {
                                      appendString(it, isApplication ? std::string() : facts->description);
                                  }});
            properties.push_back({"Parent", "(so)", [&](DBusMessageIter* it) {
                                      if (isApplication) {
                                          // Until the registry has answered Embed there is no
                                          // desktop to name, so the parent is the null object;
                                          // afterwards it is the desktop the registry gave.
                                          if (m_desktopPath.empty())
                                              appendReference(it, m_bus->uniqueName(), kNullPath);
                                          else
                                              appendReference(it, m_desktopName, m_desktopPath);
                                          return;
                                      }
                                      // A node without a parent is a frame, and its parent is the
                                      // application.
                                      const std::optional<NodeKey> parent = m_tree->parent(object.node);
                                      appendReference(it, m_bus->uniqueName(),
                                                      parent ? pathOf(*parent)
                                                             : std::string(kApplicationPath));
                                  }});
            // Goes through childrenOf, so a client that asks just for the count is told of later
            // changes as well.
            properties.push_back({"ChildCount", "i", [&](DBusMessageIter* it) {
                                      appendBasic<dbus_int32_t>(
                                          it, DBUS_TYPE_INT32,
                                          static_cast<dbus_int32_t>(childrenOf(object).size()));
                                  }});
            fixedText("Locale", "C");
            fixedText("AccessibleId", "");
            fixedText("HelpText", "");
        } else if (interface == kApplication && isApplication) {
            fixedText("ToolkitName", "Canvas");
            fixedText("Version", "1.0");
            fixedText("AtspiVersion", "2.1");
            // Starts with the bridge's own value and holds whatever the last Set of Id stored.
            properties.push_back({"Id", "i", [&](DBusMessageIter* it) {
                                      appendBasic<dbus_int32_t>(it, DBUS_TYPE_INT32, m_applicationId);
                                  }});
        } else if (interface == kAction && action) {
            // There is at most one action, the default one, which is why answerAction takes index
            // 0 and no other.
            properties.push_back({"NActions", "i", [](DBusMessageIter* it) {
                                      appendBasic<dbus_int32_t>(it, DBUS_TYPE_INT32, 1);
                                  }});
        } else if (interface == kValue && value) {
            properties.push_back({"MinimumValue", "d", [&](DBusMessageIter* it) {
                                      appendBasic<double>(it, DBUS_TYPE_DOUBLE, value->minimum);
                                  }});
            properties.push_back({"MaximumValue", "d", [&](DBusMessageIter* it) {
                                      appendBasic<double>(it, DBUS_TYPE_DOUBLE, value->maximum);
                                  }});
            properties.push_back({"MinimumIncrement", "d", [&](DBusMessageIter* it) {
                                      appendBasic<double>(it, DBUS_TYPE_DOUBLE, value->increment);
                                  }});
            properties.push_back({"CurrentValue", "d", [&](DBusMessageIter* it) {
                                      appendBasic<double>(it, DBUS_TYPE_DOUBLE, value->current);
                                  }});
            properties.push_back({"Text", "s", [&](DBusMessageIter* it) {
                                      appendString(it, value->text);
                                  }});
        } else if (interface == kComponent && !isApplication) {
            // Component has no properties of its own.
        } else {
            known = false;
        }
        return properties;
    };

    const char* interface = nullptr;
    const char* name = nullptr;
    if (member == "Get") {
        // dbus_message_get_args does not mind further arguments after those it was asked for, so
        // the signature is compared too.
        if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                   DBUS_TYPE_INVALID) ||
            !hasSignature(call, "ss"))
            return errorOf(call, kInvalidArgs, "Get takes an interface and a property name");
        bool known = false;
        const std::vector<Property> properties = propertiesOf(interface, known);
        if (!known)
            return errorOf(call, kUnknownInterface, std::string("the object has no interface ") + interface);
        for (const Property& property : properties) {
            if (std::strcmp(property.name, name) != 0)
                continue;
            DBusMessage* reply = dbus_message_new_method_return(call);
            DBusMessageIter iter;
            dbus_message_iter_init_append(reply, &iter);
            appendVariant(&iter, property.signature, property.append);
            return reply;
        }
        return errorOf(call, kUnknownProperty, std::string("no property ") + name);
    }
    if (member == "GetAll") {
        if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID) ||
            !hasSignature(call, "s"))
            return errorOf(call, kInvalidArgs, "GetAll takes an interface name");
        bool known = false;
        const std::vector<Property> properties = propertiesOf(interface, known);
        if (!known)
            return errorOf(call, kUnknownInterface, std::string("the object has no interface ") + interface);
        // For Component the list is empty and the reply is an empty array, not an error.
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter iter, array;
        dbus_message_iter_init_append(reply, &iter);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &array);
        for (const Property& property : properties) {
            DBusMessageIter entry;
            dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            appendString(&entry, property.name);
            appendVariant(&entry, property.signature, property.append);
            dbus_message_iter_close_container(&array, &entry);
        }
        dbus_message_iter_close_container(&iter, &array);
        return reply;
    }
    if (member == "Set") {
        if (!hasSignature(call, "ssv"))
            return errorOf(call, kInvalidArgs, "Set takes an interface, a property name and a value");
        DBusMessageIter args, variant;
        dbus_message_iter_init(call, &args);
        dbus_message_iter_get_basic(&args, &interface);
        dbus_message_iter_next(&args);
        dbus_message_iter_get_basic(&args, &name);
        dbus_message_iter_next(&args);
        dbus_message_iter_recurse(&args, &variant);
        const int type = dbus_message_iter_get_arg_type(&variant);
        bool known = false;
        const std::vector<Property> properties = propertiesOf(interface, known);
        if (!known)
            return errorOf(call, kUnknownInterface, std::string("the object has no interface ") + interface);
        // The order of the checks decides the error a client sees: unknown interface, then unknown
        // property, then wrong type or refused value, and read-only last, for a property that
        // exists but cannot be set.
        if (std::none_of(properties.begin(), properties.end(),
                         [&](const Property& property) { return std::strcmp(property.name, name) == 0; }))
            return errorOf(call, kUnknownProperty, std::string("no property ") + name);
        if (isApplication && std::strcmp(interface, kApplication) == 0 && std::strcmp(name, "Id") == 0) {
            if (type != DBUS_TYPE_INT32)
                return errorOf(call, kInvalidArgs, "Id is an int32");
            dbus_int32_t id = 0;
            dbus_message_iter_get_basic(&variant, &id);
            m_applicationId = id;
            return dbus_message_new_method_return(call);
        }
        if (std::strcmp(interface, kValue) == 0 && std::strcmp(name, "CurrentValue") == 0) {
            if (type != DBUS_TYPE_DOUBLE)
                return errorOf(call, kInvalidArgs, "CurrentValue is a double");
            double number = 0.0;
            dbus_message_iter_get_basic(&variant, &number);
            // NaN and the infinities are stopped here, so the tree is handed finite numbers alone.
            // Whether a finite one is acceptable is for setValue to say.
            if (!std::isfinite(number) || !m_tree->setValue(object.node, number))
                return errorOf(call, kInvalidArgs, "the control refused the value");
            return dbus_message_new_method_return(call);
        }
        return errorOf(call, kReadOnly, std::string("property ") + name + " is read-only");
    }
    return errorOf(call, kUnknownMethod, "unknown method");
}

DBusMessage* AtspiBridge::answerAccessible(DBusMessage* call, const Object& object,
                                           const std::string& member) {
    const bool isApplication = object.kind == Object::Application;
    const std::optional<Accessibility::NodeFacts> facts =
        isApplication ? std::optional<Accessibility::NodeFacts>() : m_tree->facts(object.node);
    if (!isApplication && !facts)
        return errorOf(call, kUnknownObject, "no such object");
    const std::string& self = m_bus->uniqueName();
    DBusMessage* reply = nullptr;
    DBusMessageIter iter;
    // reply stays null until begin succeeds, so each branch can end in "return reply" and thereby
    // report a lack of memory.
    auto begin = [&] { return beginReturn(call, reply, iter); };

    if (member == "GetChildAtIndex") {
        dbus_int32_t index = 0;
        if (!hasSignature(call, "i") ||
            !dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID))
            return errorOf(call, kInvalidArgs, "GetChildAtIndex takes an index");
        const std::vector<NodeKey> children = childrenOf(object);
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (index < 0 || static_cast<std::size_t>(index) >= children.size())
            return errorOf(call, kInvalidArgs, "no child at that index");
        if (begin())
            appendReference(&iter, self, pathOf(children[static_cast<std::size_t>(index)]));
        return reply;
    }
    // All members below take no arguments, so this one check serves them all. It also means that
    // an unknown member called with arguments gets InvalidArgs, and without them UnknownMethod.
    if (!hasSignature(call, ""))
        return errorOf(call, kInvalidArgs, member + " takes no arguments");
    if (member == "GetChildren") {
        const std::vector<NodeKey> children = childrenOf(object);
        if (begin()) {
            DBusMessageIter array;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(so)", &array);
            for (const NodeKey& child : children)
                appendReference(&array, self, pathOf(child));
            dbus_message_iter_close_container(&iter, &array);
        }
        return reply;
    }
    if (member == "GetIndexInParent") {
        // The answer stays -1 for the application and for a node its parent does not list. A node
        // without a parent is looked up among the frames of the application. Going through
        // childrenOf has the side effect that the parent's children are remembered.
        std::int32_t index = -1;
        if (!isApplication) {
            const std::optional<NodeKey> parent = m_tree->parent(object.node);
            const std::vector<NodeKey> siblings = parent ? childrenOf(Object{Object::Node, *parent})
                                                         : childrenOf(Object{Object::Application, {}});
            const auto found = std::find(siblings.begin(), siblings.end(), object.node);
            if (found != siblings.end())
                index = static_cast<std::int32_t>(found - siblings.begin());
        }
        if (begin())
            appendBasic<dbus_int32_t>(&iter, DBUS_TYPE_INT32, index);
        return reply;
    }
    if (member == "GetRelationSet") {
        if (begin()) {
            DBusMessageIter array;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(ua(so))", &array);
            dbus_message_iter_close_container(&iter, &array);
        }
        return reply;
    }
    if (member == "GetRole") {
        if (begin())
            appendBasic<dbus_uint32_t>(&iter, DBUS_TYPE_UINT32,
                                       isApplication ? kApplicationRole : roleRow(facts->role).atspi);
        return reply;
    }
    if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
        if (begin())
            appendString(&iter, isApplication ? "application" : roleRow(facts->role).name);
        return reply;
    }
    if (member == "GetState") {
        // Each state sets one bit of the 64, the low word sent first. Enabled sets positions 8 and
        // 24, both in word 0, giving 0x01000100; ReadOnly is 43, so 43 / 32 = 1 picks the second
        // word and 43 % 32 = 11 its bit, 0x800. The application reports two zero words.
        std::array<dbus_uint32_t, 2> words{0, 0};
        if (!isApplication) {
            for (const StateRow& row : kStates) {
                if (facts->states & row.bit)
                    words[row.atspi / 32] |= 1u << (row.atspi % 32);
            }
        }
        if (begin()) {
            DBusMessageIter array;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "u", &array);
            for (dbus_uint32_t word : words)
                appendBasic<dbus_uint32_t>(&array, DBUS_TYPE_UINT32, word);
            dbus_message_iter_close_container(&iter, &array);
        }
        return reply;
    }
    if (member == "GetAttributes") {
        if (begin()) {
            DBusMessageIter array, entry;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{ss}", &array);
            dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            appendString(&entry, "toolkit");
            appendString(&entry, "Canvas");
            dbus_message_iter_close_container(&array, &entry);
            dbus_message_iter_close_container(&iter, &array);
        }
        return reply;
    }
    if (member == "GetApplication") {
        if (begin())
            appendReference(&iter, self, kApplicationPath);
        return reply;
    }
    if (member == "GetInterfaces") {
        // Uses the same tests as answer, so a client that follows this list does not meet
        // UnknownInterface unless the node changes in between.
        std::vector<const char*> interfaces{kAccessible};
        if (isApplication) {
            interfaces.push_back(kApplication);
        } else {
            interfaces.push_back(kComponent);
            if (hasAction(object))
                interfaces.push_back(kAction);
            if (hasValue(object))
                interfaces.push_back(kValue);
        }
        if (begin()) {
            DBusMessageIter array;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &array);
            for (const char* name : interfaces)
                appendString(&array, name);
            dbus_message_iter_close_container(&iter, &array);
        }
        return reply;
    }
    return errorOf(call, kUnknownMethod, "unknown method " + member);
}

DBusMessage* AtspiBridge::answerComponent(DBusMessage* call, const Object& object,
                                          const std::string& member) {
    // The tree gives extents in screen coordinates, and the other coordinate types are worked out
    // from them through originOf.
    const std::optional<Accessibility::Extents> extents = m_tree->extents(object.node);
    if (!extents)
        return errorOf(call, kUnknownObject, "no such object");
    // The origin a coordinate type counts from, on the screen.
    auto originOf = [&](std::uint32_t type, std::int32_t& x, std::int32_t& y) {
        // Screen coordinates have the origin 0, 0. A node without a parent counts from its own
        // corner, so its position relative to the parent is 0, 0. An unknown type, or a base whose
        // extents the tree cannot give, returns false, and the call is refused.
        x = 0;
        y = 0;
        if (type == kScreen)
            return true;
        std::optional<Accessibility::Extents> base;
        if (type == kWindow)
            base = m_tree->extents(NodeKey{object.node.window, 0});
        else if (type == kParent) {
            const std::optional<NodeKey> parent = m_tree->parent(object.node);
            base = parent ? m_tree->extents(*parent) : m_tree->extents(object.node);
        } else {
            return false;
        }
        if (!base)
            return false;
        x = base->x;
        y = base->y;
        return true;
    };
    DBusMessage* reply = nullptr;
    DBusMessageIter iter;
    auto begin = [&] { return beginReturn(call, reply, iter); };
    auto appendInts = [&](std::initializer_list<std::int32_t> values) {
        DBusMessageIter structure;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &structure);
        for (std::int32_t value : values)
            appendBasic<dbus_int32_t>(&structure, DBUS_TYPE_INT32, value);
        dbus_message_iter_close_container(&iter, &structure);
    };

    if (member == "Contains" || member == "GetAccessibleAtPoint") {
        dbus_int32_t x = 0, y = 0;
        dbus_uint32_t type = 0;
        std::int32_t ox = 0, oy = 0;
        if (!hasSignature(call, "iiu") ||
            !dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32,
                                   &type, DBUS_TYPE_INVALID) ||
            !originOf(type, ox, oy))
            return errorOf(call, kInvalidArgs, member + " takes x, y and a coordinate type");
        // Client coordinates become screen coordinates by adding the origin. The sum is made in
        // double, as two int32 values may exceed the range, and then clamped.
        const std::int32_t sx = clampToInt(static_cast<double>(x) + ox);
        const std::int32_t sy = clampToInt(static_cast<double>(y) + oy);
        if (member == "Contains") {
            // The right and bottom edges are outside: x 10 with width 20 holds 10 to 29 and not
            // 30. The edge is added up in 64 bits, so a large x plus a width cannot overflow.
            const bool inside =
                sx >= extents->x && sy >= extents->y &&
                static_cast<std::int64_t>(sx) < static_cast<std::int64_t>(extents->x) + extents->width &&
                static_cast<std::int64_t>(sy) < static_cast<std::int64_t>(extents->y) + extents->height;
            if (begin())
                appendBasic<dbus_bool_t>(&iter, DBUS_TYPE_BOOLEAN, inside ? TRUE : FALSE);
            return reply;
        }
        const std::optional<NodeKey> found = m_tree->objectAt(object.node, sx, sy);
        // When the point hits the object itself and nothing inside it, the answer is the null
        // reference, just as for a point outside.
        if (begin())
            appendReference(&iter, m_bus->uniqueName(),
                            found && !(*found == object.node) ? pathOf(*found) : std::string(kNullPath));
        return reply;
    }
    if (member == "GetExtents" || member == "GetPosition") {
        dbus_uint32_t type = 0;
        std::int32_t ox = 0, oy = 0;
        if (!hasSignature(call, "u") ||
            !dbus_message_get_args(call, nullptr, DBUS_TYPE_UINT32, &type, DBUS_TYPE_INVALID) ||
            !originOf(type, ox, oy))
            return errorOf(call, kInvalidArgs, member + " takes a coordinate type");
        // The origin is taken off again: a node at 110, 70 in a frame at 100, 50 has the position
        // 10, 20 in window coordinates. Width and height are the same for each coordinate type.
        if (begin()) {
            if (member == "GetExtents")
                appendInts({extents->x - ox, extents->y - oy, extents->width, extents->height});
            else
                appendInts({extents->x - ox, extents->y - oy});
        }
        return reply;
    }
    if (!hasSignature(call, ""))
        return errorOf(call, kInvalidArgs, member + " takes no arguments");
    if (member == "GetSize") {
        if (begin())
            appendInts({extents->width, extents->height});
        return reply;
    }
    if (member == "GetLayer") {
        // The window layer for a frame, the widget layer inside it.
        if (begin())
            appendBasic<dbus_uint32_t>(&iter, DBUS_TYPE_UINT32, object.node.id == 0 ? 7u : 3u);
        return reply;
    }
    if (member == "GetMDIZOrder") {
        if (begin())
            appendBasic<dbus_int16_t>(&iter, DBUS_TYPE_INT16, -1);
        return reply;
    }
    if (member == "GetAlpha") {
        if (begin())
            appendBasic<double>(&iter, DBUS_TYPE_DOUBLE, 1.0);
        return reply;
    }
    if (member == "GrabFocus") {
        // Asked of the tree within the call, unlike DoAction, so the boolean is the tree's own
        // answer.
        const bool done = m_tree->grabFocus(object.node);
        if (begin())
            appendBasic<dbus_bool_t>(&iter, DBUS_TYPE_BOOLEAN, done ? TRUE : FALSE);
        return reply;
    }
    return errorOf(call, kUnknownMethod, "unknown method " + member);
}

DBusMessage* AtspiBridge::answerAction(DBusMessage* call, const Object& object, const std::string& member) {
    const std::optional<std::string> action = m_tree->defaultAction(object.node);
    if (!action)
        return errorOf(call, kUnknownObject, "no such object");
    DBusMessage* reply = nullptr;
    DBusMessageIter iter;
    auto begin = [&] { return beginReturn(call, reply, iter); };
    if (member == "GetActions") {
        if (!hasSignature(call, ""))
            return errorOf(call, kInvalidArgs, "GetActions takes no arguments");
        // The one action is listed with the same text as its name and its description, which
        // agrees with what GetName and GetDescription give for index 0.
        if (begin()) {
            DBusMessageIter array, structure;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(sss)", &array);
            dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &structure);
            appendString(&structure, *action);
            appendString(&structure, *action);
            appendString(&structure, "");
            dbus_message_iter_close_container(&array, &structure);
            dbus_message_iter_close_container(&iter, &array);
        }
        return reply;
    }
    // Each remaining member takes an action index, and since there is a single action, index 0 is
    // the only one accepted.
    dbus_int32_t index = 0;
    if (!hasSignature(call, "i") ||
        !dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID))
        return errorOf(call, kInvalidArgs, member + " takes an action index");
    if (index != 0)
        return errorOf(call, kInvalidArgs, "no action at that index");
    if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription") {
        if (begin())
            appendString(&iter, *action);
        return reply;
    }
    if (member == "GetKeyBinding") {
        if (begin())
            appendString(&iter, "");
        return reply;
    }
    if (member == "DoAction") {
        // The action runs after this dispatch: it may open a modal loop,
        // which must not run inside the bus's dispatch.
        // A client that asks faster than the actions run is told no.
        bool queued = false;
        // Counts actions queued and not yet begun, up to kMaxPendingActions. The reply's TRUE
        // therefore means that the action was queued, not that it has been done.
        if (m_pendingActions < kMaxPendingActions) {
            std::weak_ptr<AtspiBridge> self = weak_from_this();
            // Copied into the step, since object belongs to this call. The node may have gone by
            // the time the step runs.
            const NodeKey node = object.node;
            queued = deferred([self, node] {
                if (auto bridge = self.lock()) {
                    // Counted down before the action runs, so that one sitting in a modal loop
                    // does not hold a place while further actions are asked for.
                    --bridge->m_pendingActions;
                    bridge->m_tree->doDefaultAction(node);
                }
            });
            // Counted only when the post went through; a step that was dropped would never count
            // itself down again.
            if (queued)
                ++m_pendingActions;
        }
        if (begin())
            appendBasic<dbus_bool_t>(&iter, DBUS_TYPE_BOOLEAN, queued ? TRUE : FALSE);
        return reply;
    }
    return errorOf(call, kUnknownMethod, "unknown method " + member);
}

// ---- Events ----

void AtspiBridge::emit(const std::string& path, const char* interface, const char* member, const char* detail,
                       std::int32_t detail1, std::int32_t detail2,
                       const std::function<void(DBusMessageIter*)>& anyData, const char* anySignature) {
    // All signals pass through here, so nothing is sent before registration or after leaving the
    // bus. The check of m_bus also serves the anyData writers, which use it and are called further
    // down.
    if (m_state != State::Registered || !m_bus)
        return;
    DBusMessage* signal = dbus_message_new_signal(path.c_str(), interface, member);
    if (!signal)
        return;
    DBusMessageIter iter, properties;
    dbus_message_iter_init_append(signal, &iter);
    appendString(&iter, detail);
    appendBasic<dbus_int32_t>(&iter, DBUS_TYPE_INT32, detail1);
    appendBasic<dbus_int32_t>(&iter, DBUS_TYPE_INT32, detail2);
    // Every event has the same body: a string, two integers, a variant and a dictionary, which
    // stays empty. The variant cannot be left out, so an event with no data of its own carries the
    // integer 0. A caller that passes anyData has to pass the matching signature with it.
    appendVariant(&iter, anyData ? anySignature : "i", [&](DBusMessageIter* variant) {
        if (anyData)
            anyData(variant);
        else
            appendBasic<dbus_int32_t>(variant, DBUS_TYPE_INT32, 0);
    });
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &properties);
    dbus_message_iter_close_container(&iter, &properties);
    m_bus->send(signal);
    dbus_message_unref(signal);
}

// The state is told by its AT-SPI name in the detail string, and detail1 is 1 when it was set and
// 0 when it was cleared.
void AtspiBridge::emitStateChanged(const NodeKey& node, const char* state, bool on) {
    emit(pathOf(node), kEventObject, "StateChanged", state, on ? 1 : 0, 0);
}

void AtspiBridge::emitChildrenChanged(const Object& parent, bool added, std::int32_t index,
                                      const NodeKey& child) {
    // Made before emit so that the writer, which holds it by reference, finds it alive; the writer
    // runs inside emit and is not kept.
    const std::string childPath = pathOf(child);
    emit(
        pathOf(parent), kEventObject, "ChildrenChanged", added ? "add" : "remove", index, 0,
        [&](DBusMessageIter* variant) { appendReference(variant, m_bus->uniqueName(), childPath); }, "(so)");
}

void AtspiBridge::followChildren(WindowId window) {
    // Only the objects a client has read the children of: nobody else can
    // miss a change.
    std::vector<std::string> paths;
    // The paths are copied because the loop below erases entries of the map, which would upset an
    // iteration over the map itself.
    for (const auto& [path, children] : m_knownChildren)
        paths.push_back(path);
    for (const std::string& path : paths) {
        const std::optional<Object> object = objectAt(path.c_str());
        if (!object) {
            m_knownChildren.erase(path);
            continue;
        }
        // The application is never remembered, so each object here is a node and its window can be
        // compared.
        if (object->node.window != window)
            continue;
        // A copy, because the entry is replaced at the end while the old list is still needed for
        // the comparison.
        const std::vector<NodeKey> before = m_knownChildren[path];
        const std::optional<std::vector<NodeKey>> after = m_tree->children(object->node);
        if (!after) {
            m_knownChildren.erase(path);
            continue;
        }
        if (*after == before)
            continue;
        // Removals from the last down keep the earlier indices right.
        for (std::size_t i = before.size(); i-- > 0;) {
            if (std::find(after->begin(), after->end(), before[i]) == after->end())
                emitChildrenChanged(*object, false, static_cast<std::int32_t>(i), before[i]);
        }
        // Additions go from the first up, so each index is already the final one. From A, B, C, D
        // to A, C, E: D is removed at 3, then B at 1, which leaves A, C, and then E is added at 2.
        // A client that applies the events in order ends with the same list.
        for (std::size_t i = 0; i < after->size(); ++i) {
            if (std::find(before.begin(), before.end(), (*after)[i]) == before.end())
                emitChildrenChanged(*object, true, static_cast<std::int32_t>(i), (*after)[i]);
        }
        // From now on clients count as told of this list, so the next event reports only what
        // differs from it.
        m_knownChildren[path] = *after;
    }
}

void AtspiBridge::treeEvent(const Accessibility::TreeEvent& event) {
    if (m_state != State::Registered)
        return;
    using Accessibility::TreeEvent;
    const NodeKey& node = event.node;
    switch (event.type) {
    case TreeEvent::FocusMoved:
        // The old node loses focus before the new one gains it, so clients do not see two focused
        // at once. A repeated event for the same node sends no loss.
        if (m_focused && !(*m_focused == node))
            emitStateChanged(*m_focused, "focused", false);
        // Stored so that the next move knows which node to announce as unfocused; windowClosed and
        // leaveAccessibilityBus clear it.
        m_focused = node;
        emitStateChanged(node, "focused", true);
        emit(pathOf(node), kEventFocus, "Focus", "", 0, 0);
        break;
    case TreeEvent::ValueChanged: {
        // The event only says that something changed; the value is read from the tree now, and a
        // node that has none any more is reported as 0.
        const std::optional<Accessibility::RangeValue> value = m_tree->value(node);
        const double current = value ? value->current : 0.0;
        emit(
            pathOf(node), kEventObject, "PropertyChange", "accessible-value", 0, 0,
            [current](DBusMessageIter* variant) { appendBasic<double>(variant, DBUS_TYPE_DOUBLE, current); },
            "d");
        break;
    }
    case TreeEvent::NameChanged: {
        const std::optional<Accessibility::NodeFacts> facts = m_tree->facts(node);
        // A node that has gone since the event was raised has no name to report, so no signal is
        // sent.
        if (!facts)
            break;
        const std::string name = facts->name;
        emit(
            pathOf(node), kEventObject, "PropertyChange", "accessible-name", 0, 0,
            [&name](DBusMessageIter* variant) { appendString(variant, name); }, "s");
        break;
    }
    case TreeEvent::ChildrenChanged:
        followChildren(node.window);
        break;
    case TreeEvent::FrameReplaced:
        // The new tree raises its events only once built: a client that
        // only listens would not hear the new frame otherwise.
        m_tree->follow(node.window);
        followChildren(node.window);
        break;
    case TreeEvent::WindowActivated:
    case TreeEvent::WindowDeactivated: {
        // Both events differ only in the flag and the member's name. The frame's state change goes
        // out first, then the window event, which carries the window's name as its data.
        const bool active = event.type == TreeEvent::WindowActivated;
        const NodeKey frame{node.window, 0};
        const std::optional<Accessibility::NodeFacts> facts = m_tree->facts(frame);
        if (!facts)
            break;
        const std::string name = facts->name;
        emitStateChanged(frame, "active", active);
        emit(
            pathOf(frame), kEventWindow, active ? "Activate" : "Deactivate", "", 0, 0,
            [&name](DBusMessageIter* variant) { appendString(variant, name); }, "s");
        break;
    }
    }
}

} // namespace Platform::Atspi

namespace Platform {

// Null when there is no tree or the calling thread has no run loop, as every deferred step depends
// on that loop. The bridge has to be owned by a shared_ptr, since weak_from_this would otherwise
// give an empty reference and the deferred steps would do nothing. Creating it opens no
// connection; that waits for the first windowOpened.
std::shared_ptr<AccessibilityBus> makeAtspiBridge(std::shared_ptr<AccessibleTree> tree) {
    std::shared_ptr<RunLoop> loop = RunLoop::forCurrentThread();
    if (!tree || !loop)
        return nullptr;
    return std::make_shared<Atspi::AtspiBridge>(std::move(tree), std::move(loop));
}

} // namespace Platform
