// The bridge on a real accessibility bus: the program runs inside a private
// D-Bus session with the registry (tests/support/accessibility-session.sh),
// and a client on a thread of its own asks the bridge what a screen reader
// asks, with libdbus, while the test's thread runs the bridge's loop.

#include "platform/linux/atspi/AtspiBridge.h"

#include "tests/support/PeakMemoryGrowth.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Platform::AccessibleTree;
using Platform::Accessibility::Extents;
using Platform::Accessibility::NodeFacts;
using Platform::Accessibility::NodeKey;
using Platform::Accessibility::RangeValue;
using Platform::Accessibility::Role;
using Platform::Accessibility::TreeEvent;
using Platform::Atspi::AtspiBridge;

// The numbers return in decimal in the object paths: window 256 is w256 and window 512 is w512.
constexpr Platform::WindowId kWindow = 256;
constexpr Platform::WindowId kSecondWindow = 512;
constexpr const char* kFramePath = "/org/a11y/atspi/accessible/w256";
// A node below the frame adds "n" and its id without the minus sign, so node -100 of window 256 is
// w256_n100. Node 0 is the frame itself and adds nothing. The paths are written out here, so that
// a change in how the bridge names its objects makes the tests fail.
constexpr const char* kStatusPath = "/org/a11y/atspi/accessible/w256_n100";
constexpr const char* kHelpPath = "/org/a11y/atspi/accessible/w256_n101";
constexpr const char* kGainPath = "/org/a11y/atspi/accessible/w256_n102";
constexpr const char* kApplicationPath = "/org/a11y/atspi/accessible/root";

// A frame at (100, 50), 300 x 200, with a label, a button and a slider.
class FakeTree final : public AccessibleTree {
public:
    // A missing action or value is what tells the bridge that the node does not offer the
    // interface: the label has neither, and asking it for a value or an action has to give
    // UnknownInterface.
    struct Node {
        NodeFacts facts;
        Extents extents;
        std::vector<std::int32_t> children;
        std::optional<std::string> action;
        std::optional<RangeValue> value;
    };

    // The ids are those the path constants above spell out, and the order of the frame's children
    // is the order in which clients must see them. The extents are in screen coordinates, so the
    // slider at (110, 100) lies at (10, 50) within the frame at (100, 50).
    FakeTree() {
        nodes[0] = Node{{"Monitor", "", Role::Frame,
                         Platform::Accessibility::Enabled | Platform::Accessibility::Visible |
                             Platform::Accessibility::Showing},
                        {100, 50, 300, 200},
                        {-100, -101, -102},
                        std::nullopt,
                        std::nullopt};
        nodes[-100] = Node{{"Status", "The link's state", Role::Label, Platform::Accessibility::Enabled},
                           {110, 60, 80, 20},
                           {},
                           std::nullopt,
                           std::nullopt};
        nodes[-101] = Node{{"Help", "", Role::PushButton,
                            Platform::Accessibility::Enabled | Platform::Accessibility::Focusable},
                           {200, 60, 40, 20},
                           {},
                           std::string("Press"),
                           std::nullopt};
        // Starts at 30 within 0 to 100. The tests set 55, which has to arrive here, and 1000,
        // which has to leave the 30 alone.
        nodes[-102] = Node{
            {"Gain", "", Role::Slider, Platform::Accessibility::Enabled | Platform::Accessibility::Focusable},
            {110, 100, 200, 20},
            {},
            std::nullopt,
            RangeValue{30, 0, 100, 1, "30"}};
    }

    // Tests open and close windows by changing this list and then telling the bridge. The list
    // comes first in both cases, so that the tree already agrees when the bridge asks it.
    std::vector<Platform::WindowId> frames() override { return windows; }
    // Keeps the order and any repeats, so a test can compare exactly which windows the bridge
    // asked to have followed.
    void follow(Platform::WindowId window) override { followed.push_back(window); }
    bool exists(const NodeKey& node) override { return find(node) != nullptr; }
    std::optional<NodeFacts> facts(const NodeKey& node) override {
        const Node* found = find(node);
        return found ? std::optional(found->facts) : std::nullopt;
    }
    // The tree is one level deep, so each node other than 0 has the frame of its window as its
    // parent. The frame answers with nothing, just as a node that does not exist; above it the
    // bridge has to supply the application.
    std::optional<NodeKey> parent(const NodeKey& node) override {
        if (!find(node) || node.id == 0)
            return std::nullopt;
        return NodeKey{node.window, 0};
    }
    std::optional<std::vector<NodeKey>> children(const NodeKey& node) override {
        // Counted before the node is looked up, so questions about nodes that do not exist count
        // too.
        ++childrenAsked;
        const Node* found = find(node);
        if (!found)
            return std::nullopt;
        std::vector<NodeKey> keys;
        for (std::int32_t id : found->children)
            keys.push_back(NodeKey{node.window, id});
        return keys;
    }
    std::optional<Extents> extents(const NodeKey& node) override {
        const Node* found = find(node);
        return found ? std::optional(found->extents) : std::nullopt;
    }
    // The first child that holds the point wins, then the node itself; a point outside the node
    // finds nothing. For (210, 65) the label ends at x 190 and the button covers 200 to 239, so
    // the button is the answer. Deeper levels are not searched, as there are none.
    std::optional<NodeKey> objectAt(const NodeKey& node, std::int32_t x, std::int32_t y) override {
        const Node* found = find(node);
        if (!found || !inside(found->extents, x, y))
            return std::nullopt;
        for (std::int32_t id : found->children) {
            // Indexing a map adds an empty node for an unknown id, so every id listed in children
            // needs its entry in nodes.
            if (inside(nodes[id].extents, x, y))
                return NodeKey{node.window, id};
        }
        return node;
    }
    bool grabFocus(const NodeKey& node) override {
        // Noted even when the node does not exist; only the answer tells the two cases apart.
        focusGrabs.push_back(node.id);
        return find(node) != nullptr;
    }
    std::optional<std::string> defaultAction(const NodeKey& node) override {
        const Node* found = find(node);
        return found ? found->action : std::nullopt;
    }
    bool doDefaultAction(const NodeKey& node) override {
        // Just notes the id and reports success. Tests read this list to see whether, when and how
        // often an action ran.
        actions.push_back(node.id);
        return true;
    }
    std::optional<RangeValue> value(const NodeKey& node) override {
        const Node* found = find(node);
        return found ? found->value : std::nullopt;
    }
    bool setValue(const NodeKey& node, double value) override {
        Node* found = find(node);
        // The limits themselves are allowed. A NaN is neither below the minimum nor above the
        // maximum and so passes these comparisons; the test of bad requests relies on the bridge
        // refusing it before it gets here.
        if (!found || !found->value || value < found->value->minimum || value > found->value->maximum)
            return false;
        found->value->current = value;
        return true;
    }

    // The window is checked first, so taking a window out of the list makes all its nodes vanish
    // at once although their entries stay in the map. The pointer leads into that map and lasts
    // until the entry is erased.
    Node* find(const NodeKey& node) {
        if (std::find(windows.begin(), windows.end(), node.window) == windows.end())
            return nullptr;
        const auto it = nodes.find(node.id);
        return it == nodes.end() ? nullptr : &it->second;
    }
    // The right and lower edges lie outside: a width of 40 from x 200 covers 200 to 239, so
    // neighbours that touch never both claim a point.
    static bool inside(const Extents& e, std::int32_t x, std::int32_t y) {
        return x >= e.x && y >= e.y && x < e.x + e.width && y < e.y + e.height;
    }

    // Every window shows the same nodes.
    std::vector<Platform::WindowId> windows{kWindow};
    std::map<std::int32_t, Node> nodes;
    // Filled while the bridge works in the test's loop and read by the test on that same thread,
    // so no lock is needed.
    std::vector<std::int32_t> actions;
    std::vector<std::int32_t> focusGrabs;
    std::vector<Platform::WindowId> followed;
    std::size_t childrenAsked = 0;
};

// A reply, or the name of the error that came instead.
struct Reply {
    // Holds the one reference to the message and gives it back to libdbus with the last copy of
    // the reply. Texts read from the message point into it and must be copied before that.
    std::shared_ptr<DBusMessage> message;
    std::string error;

    // A default reply with neither message nor error is not a success either.
    bool ok() const { return message && error.empty(); }
    std::string signature() const { return message ? dbus_message_get_signature(message.get()) : ""; }
};

using Arguments = std::function<void(DBusMessageIter*)>;

// A blocking client of one bus; each call waits at most 20 s for its
// answer. Used on a thread of its own.
class BusClient {
public:
    explicit BusClient(const char* address) {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other users of libdbus in the process, so it can
        // be closed here without cutting them off, and two clients on one address stay separate.
        m_connection = dbus_connection_open_private(address, &error);
        // A connection opened by address has to be registered before the bus gives it a name and
        // passes its calls on. If either step fails the pointer is null, and each call then
        // reports "no connection".
        if (m_connection && !dbus_bus_register(m_connection, &error)) {
            dbus_connection_close(m_connection);
            dbus_connection_unref(m_connection);
            m_connection = nullptr;
        }
        dbus_error_free(&error);
    }
    ~BusClient() {
        if (m_connection) {
            // A private connection must be closed by its owner before the last reference goes;
            // libdbus does not do it on the unref.
            dbus_connection_close(m_connection);
            dbus_connection_unref(m_connection);
        }
    }
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    DBusConnection* connection() const { return m_connection; }

    // Blocks until the answer is there, so it must not run on the thread that runs the bridge's
    // loop: the bridge could not answer, and the call would sit out its 20 s. The error in the
    // reply is the D-Bus error name, which the tests compare exactly.
    Reply call(const std::string& destination, const std::string& path, const char* interface,
               const char* member, const Arguments& arguments = {}) {
        Reply reply;
        if (!m_connection) {
            reply.error = "no connection";
            return reply;
        }
        DBusMessage* message =
            dbus_message_new_method_call(destination.c_str(), path.c_str(), interface, member);
        if (arguments) {
            DBusMessageIter iter;
            dbus_message_iter_init_append(message, &iter);
            arguments(&iter);
        }
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* answer = dbus_connection_send_with_reply_and_block(m_connection, message, 20000, &error);
        dbus_message_unref(message);
        // An error sent by the other side also arrives as a null answer with its name in error,
        // the same way as a time-out.
        if (!answer) {
            reply.error = error.name ? error.name : "no answer";
            dbus_error_free(&error);
            return reply;
        }
        // The reply takes over the reference that the blocking call returned.
        reply.message.reset(answer, &dbus_message_unref);
        return reply;
    }

private:
    DBusConnection* m_connection = nullptr;
};

std::string stringOf(const Reply& reply) {
    const char* text = nullptr;
    // A failed call gives its error name in angle brackets, so that a comparison that fails shows
    // the reason. An answer of another type gives "<>".
    if (!reply.ok() ||
        !dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        return "<" + reply.error + ">";
    return text;
}

// The (so) references of an a(so) or (so) reply, as object paths with their
// bus names.
std::vector<std::pair<std::string, std::string>> referencesOf(const Reply& reply) {
    std::vector<std::pair<std::string, std::string>> references;
    if (!reply.ok())
        return references;
    DBusMessageIter iter;
    dbus_message_iter_init(reply.message.get(), &iter);
    // An (so) holds the bus name first and the object path second. Both texts still belong to the
    // message, and emplace_back copies them.
    auto readOne = [&](DBusMessageIter* structure) {
        DBusMessageIter fields;
        dbus_message_iter_recurse(structure, &fields);
        const char* name = nullptr;
        const char* path = nullptr;
        dbus_message_iter_get_basic(&fields, &name);
        dbus_message_iter_next(&fields);
        dbus_message_iter_get_basic(&fields, &path);
        references.emplace_back(name, path);
    };
    // A single reference, as GetAccessibleAtPoint returns it, stands directly in the message;
    // GetChildren wraps its references in an array.
    if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRUCT) {
        readOne(&iter);
        return references;
    }
    DBusMessageIter array;
    dbus_message_iter_recurse(&iter, &array);
    // In an empty array the first type is already the invalid one, so the loop does not run and
    // the result is empty.
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
        readOne(&array);
        dbus_message_iter_next(&array);
    }
    return references;
}

// The variant a Properties.Get reply holds, as text ("s:Monitor", "i:3",
// "d:30").
std::string variantOf(const Reply& reply) {
    if (!reply.ok())
        return "<" + reply.error + ">";
    DBusMessageIter iter, variant;
    dbus_message_iter_init(reply.message.get(), &iter);
    dbus_message_iter_recurse(&iter, &variant);
    // The letter in front makes the type part of the comparison: a child count sent as a double
    // would read "d:3" and not match "i:3".
    switch (dbus_message_iter_get_arg_type(&variant)) {
    case DBUS_TYPE_STRING: {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&variant, &text);
        return std::string("s:") + text;
    }
    case DBUS_TYPE_INT32: {
        dbus_int32_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        return "i:" + std::to_string(value);
    }
    case DBUS_TYPE_DOUBLE: {
        double value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        char text[32];
        // %g drops trailing zeros, so 55.0 reads "d:55".
        std::snprintf(text, sizeof text, "d:%g", value);
        return text;
    }
    default:
        // The signature of an unexpected type shows up in the failed comparison.
        return std::string("?") + dbus_message_iter_get_signature(&variant);
    }
}

Arguments strings(std::vector<std::string> values) {
    // The values are captured by copy, because the function is run later, on the client's thread,
    // and some are kept in a table of cases until then.
    return [values](DBusMessageIter* iter) {
        for (const std::string& value : values) {
            // For a string libdbus wants the address of the pointer, not the pointer itself, hence
            // the variable.
            const char* text = value.c_str();
            dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &text);
        }
    };
}

Arguments int32s(std::vector<dbus_int32_t> values) {
    return [values](DBusMessageIter* iter) {
        for (dbus_int32_t value : values)
            dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &value);
    };
}

// T has to be the C type that libdbus expects for the type code, since it reads that many bytes
// from the address of value: dbus_bool_t for a boolean, double for a double, a 32-bit int for an
// int32. The interface and name are captured as plain pointers and have to outlive the returned
// function; the callers pass literals.
template <typename T>
Arguments setProperty(const char* interface, const char* name, int type, T value) {
    return [=](DBusMessageIter* iter) {
        strings({interface, name})(iter);
        // A signature of one letter, so this serves basic types and not arrays or structures.
        const char signature[2] = {static_cast<char>(type), '\0'};
        DBusMessageIter variant;
        dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
        dbus_message_iter_append_basic(&variant, type, &value);
        dbus_message_iter_close_container(iter, &variant);
    };
}

// The kernel keeps one folder for each thread here, and "." and ".." are skipped by their first
// character. The tests compare two counts to show that the bridge started no thread of its own.
std::size_t threadCount() {
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(tasks);
    }
    return count;
}

// The test's thread owns the loop, the tree and the bridge. Whatever blocks on a bus runs on
// another thread, through onClient or std::async, while pumpUntil keeps the loop turning here; a
// blocking call on this thread would wait for an answer that only this thread can give. Each test
// begins with accessibility switched on and no window open, and TearDown brings both back.
class AtspiBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* address = std::getenv("KV_ACCESSIBILITY_BUS");
        // Skipping leaves SetUp here with no bridge made, which is the case TearDown checks first.
        if (!address || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the private session of tests/support/accessibility-session.sh";
        m_busAddress = address;
        // The bridge is made only after this, so it starts from a known setting whatever the
        // session held before.
        setAccessibility(true);
        m_bridge = std::make_shared<AtspiBridge>(m_tree, m_loop);
    }

    void TearDown() override {
        if (!m_bridge)
            return;
        // The next test finds the session as the script left it, and the
        // registry without this test's application.
        m_tree->windows.clear();
        // The tree's window list is already empty at this point, so the bridge finds no window
        // left to stay connected for. For a test that has closed the window itself this is a
        // repeat and must do no harm.
        m_bridge->windowClosed(kWindow);
        EXPECT_TRUE(pumpUntil([&] { return m_bridge->state() == AtspiBridge::State::Idle; }))
            << "waited for the bridge to leave the buses";
        m_bridge.reset();
        // Some tests end with accessibility switched off.
        setAccessibility(true);
        // The registry is another process and learns of the departure in its own time. Without
        // this wait the next test could find two applications where it expects one.
        EXPECT_TRUE(pumpUntil([&] { return registeredApplications().empty(); }))
            << "waited for the registry to drop the application";
    }

    // The condition may itself run the loop again: several tests wait on registeredApplications or
    // nameHasOwner, which call this from within. Conditions therefore have to bear being asked
    // many times and while other work of the loop happens.
    bool pumpUntil(const std::function<bool()>& done) {
        return TestSupport::pumpRunLoopUntil(*m_loop, done, 60);
    }

    // Runs the client's work on a thread of its own while this thread runs
    // the bridge's loop.
    template <typename Work>
    auto onClient(Work work) -> decltype(work(std::declval<BusClient&>())) {
        // The thread gets a copy of the address, as it must not read the member while the test may
        // change it.
        const std::string address = m_busAddress;
        auto result = std::async(std::launch::async, [address, work]() mutable {
            // A new connection for each piece of work. It is closed before the future becomes
            // ready, so nothing of this client is left on the bus when onClient returns.
            BusClient client(address.c_str());
            return work(client);
        });
        // Asking with a wait of zero only looks whether the result is there and gives control back
        // to the loop at once.
        const bool answered =
            pumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(answered) << "waited for the client's calls to be answered";
        // Still waits for the thread when the pumping gave up. That ends, because each call of the
        // client has its own limit.
        return result.get();
    }

    // The switch lives on the session bus, not on the accessibility bus, so this makes a client of
    // its own and does not use onClient. It waits for the answer to the Set; the bridge hears of
    // the change separately, and tests that depend on it wait for the bridge's state.
    void setAccessibility(bool on) {
        auto done = std::async(std::launch::async, [on] {
            BusClient session(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
            const dbus_bool_t value = on ? TRUE : FALSE;
            return session
                .call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      setProperty("org.a11y.Status", "IsEnabled", DBUS_TYPE_BOOLEAN, value))
                .ok();
        });
        pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        ASSERT_TRUE(done.get()) << "the session's accessibility status could not be set";
    }

    // The process id of the bus's owner of the name; 0 without one.
    static std::uint32_t ownerPid(BusClient& client, const char* name) {
        // Asked for org.freedesktop.DBus itself, the bus answers with the process of its own
        // daemon. Callers must rule out 0 before they pass the result to kill, where 0 means the
        // caller's whole process group.
        const Reply reply =
            client.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetConnectionUnixProcessID", strings({name}));
        dbus_uint32_t pid = 0;
        if (reply.ok())
            dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
        return pid;
    }

    // Whether the name has an owner on the accessibility bus, or with
    // onSession on the session bus.
    bool nameHasOwner(const char* name, bool onSession = false) {
        // Both buses are asked the same question. A call that fails counts as no owner, so a bus
        // that is gone reads like a name that is gone.
        auto ask = [name](BusClient& client) {
            const Reply reply = client.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "NameHasOwner", strings({name}));
            dbus_bool_t owned = FALSE;
            if (reply.ok())
                dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned,
                                      DBUS_TYPE_INVALID);
            return owned == TRUE;
        };
        if (!onSession)
            return onClient(ask);
        // onClient would connect to the accessibility bus, so the session bus gets a client here.
        auto done = std::async(std::launch::async, [ask] {
            BusClient session(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
            return ask(session);
        });
        pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return done.get();
    }

    // The accessibility bus's address as the session's launcher gives it
    // (starting one when there is none, as a client's call does).
    std::string launcherBusAddress() {
        // On failure the text is an error name in angle brackets, and the caller has to check that
        // it got an address.
        auto done = std::async(std::launch::async, [] {
            BusClient session(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
            return stringOf(session.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        });
        pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return done.get();
    }

    // The registry presents the registered applications as the children of its root object, each
    // with its bus name. A failed call gives an empty list too.
    std::vector<std::pair<std::string, std::string>> registeredApplications() {
        return onClient([](BusClient& client) {
            return referencesOf(client.call("org.a11y.atspi.Registry", kApplicationPath,
                                            "org.a11y.atspi.Accessible", "GetChildren"));
        });
    }

    // Opens the window and waits until the registry lists the application;
    // answers its bus name.
    std::string openAndRegister() {
        // Being connected means that the registry has taken the application, so the list can be
        // read right after the wait. One entry is expected because the session is private. The
        // name returned is where the tests send their calls; it is empty when nothing is
        // registered, and callers stop on that.
        m_bridge->windowOpened(kWindow);
        EXPECT_TRUE(pumpUntil([&] { return m_bridge->isConnected(); }))
            << "waited for the registry to take the application";
        const auto applications = registeredApplications();
        EXPECT_EQ(applications.size(), 1u);
        return applications.empty() ? std::string() : applications[0].first;
    }

    // Belongs to the thread that makes the fixture, which is also the one that pumps it. TearDown
    // drops the bridge before the loop and the tree go.
    std::shared_ptr<Platform::RunLoop> m_loop = Platform::RunLoop::forCurrentThread();
    std::shared_ptr<FakeTree> m_tree = std::make_shared<FakeTree>();
    std::shared_ptr<AtspiBridge> m_bridge;
    std::string m_busAddress;
};

TEST_F(AtspiBridgeTest, TheApplicationItsFrameAndControlsAnswerAsAClientExpects) {
    const std::string app = openAndRegister();
    ASSERT_FALSE(app.empty());
    // The client's thread only collects answers, and the checks follow on the test's thread once
    // everything is in. Roles start at 0 and the index at -1, values that are not expected for any
    // of them, so a call that failed cannot pass for a right answer.
    struct Answers {
        std::string appName, toolkit, frameName, statusName, statusDescription, childCount;
        std::vector<std::pair<std::string, std::string>> appChildren, frameChildren, statusParent, hit;
        std::uint32_t appRole = 0, frameRole = 0, statusRole = 0, helpRole = 0, gainRole = 0;
        std::int32_t helpIndex = -1;
        std::vector<std::int32_t> extentsScreen, extentsWindow;
        std::vector<std::uint32_t> helpStates;
        std::vector<std::string> gainInterfaces;
    };
    const Answers got = onClient([&](BusClient& c) {
        Answers a;
        auto get = [&](const char* path, const char* interface, const char* name) {
            return variantOf(
                c.call(app, path, "org.freedesktop.DBus.Properties", "Get", strings({interface, name})));
        };
        auto role = [&](const char* path) {
            dbus_uint32_t value = 0;
            const Reply reply = c.call(app, path, "org.a11y.atspi.Accessible", "GetRole");
            if (reply.ok())
                dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_UINT32, &value,
                                      DBUS_TYPE_INVALID);
            return value;
        };
        a.appName = get(kApplicationPath, "org.a11y.atspi.Accessible", "Name");
        a.toolkit = get(kApplicationPath, "org.a11y.atspi.Application", "ToolkitName");
        a.appChildren =
            referencesOf(c.call(app, kApplicationPath, "org.a11y.atspi.Accessible", "GetChildren"));
        a.appRole = role(kApplicationPath);
        a.frameName = get(kFramePath, "org.a11y.atspi.Accessible", "Name");
        a.frameRole = role(kFramePath);
        a.childCount = get(kFramePath, "org.a11y.atspi.Accessible", "ChildCount");
        a.frameChildren = referencesOf(c.call(app, kFramePath, "org.a11y.atspi.Accessible", "GetChildren"));
        a.statusName = get(kStatusPath, "org.a11y.atspi.Accessible", "Name");
        a.statusDescription = get(kStatusPath, "org.a11y.atspi.Accessible", "Description");
        a.statusRole = role(kStatusPath);
        a.helpRole = role(kHelpPath);
        a.gainRole = role(kGainPath);
        const Reply parent = c.call(app, kStatusPath, "org.freedesktop.DBus.Properties", "Get",
                                    strings({"org.a11y.atspi.Accessible", "Parent"}));
        // The property is a variant that holds an (so), so there are two levels to enter before
        // the fields. variantOf reads basic types only.
        if (parent.ok()) {
            DBusMessageIter iter, variant;
            dbus_message_iter_init(parent.message.get(), &iter);
            dbus_message_iter_recurse(&iter, &variant);
            DBusMessageIter fields;
            dbus_message_iter_recurse(&variant, &fields);
            const char* name = nullptr;
            const char* path = nullptr;
            dbus_message_iter_get_basic(&fields, &name);
            dbus_message_iter_next(&fields);
            dbus_message_iter_get_basic(&fields, &path);
            a.statusParent.emplace_back(name, path);
        }
        const Reply index = c.call(app, kHelpPath, "org.a11y.atspi.Accessible", "GetIndexInParent");
        if (index.ok())
            dbus_message_get_args(index.message.get(), nullptr, DBUS_TYPE_INT32, &a.helpIndex,
                                  DBUS_TYPE_INVALID);
        // The same slider is asked for in both coordinate types: 0 gives the tree's screen
        // position (110, 100), 1 gives it relative to the frame at (100, 50), which is (10, 50).
        // The size stays 200 x 20 in both.
        for (dbus_uint32_t type : {0u, 1u}) {
            const Reply extents = c.call(app, kGainPath, "org.a11y.atspi.Component", "GetExtents",
                                         [type](DBusMessageIter* iter) {
                                             dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &type);
                                         });
            std::vector<std::int32_t>& out = type == 0 ? a.extentsScreen : a.extentsWindow;
            // The four values are read only if the signature says they are there; otherwise the
            // list stays empty and the comparison fails.
            if (extents.ok() && extents.signature() == "(iiii)") {
                DBusMessageIter iter, fields;
                dbus_message_iter_init(extents.message.get(), &iter);
                dbus_message_iter_recurse(&iter, &fields);
                for (int i = 0; i < 4; ++i, dbus_message_iter_next(&fields)) {
                    dbus_int32_t value = 0;
                    dbus_message_iter_get_basic(&fields, &value);
                    out.push_back(value);
                }
            }
        }
        a.hit = referencesOf(c.call(app, kFramePath, "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                                    [](DBusMessageIter* iter) {
                                        // Inside the button, which starts at (200, 60) and
                                        // measures 40 x 20, and right of the label.
                                        dbus_int32_t x = 210, y = 65;
                                        dbus_uint32_t screen = 0;
                                        dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &x);
                                        dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &y);
                                        dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &screen);
                                    }));
        const Reply states = c.call(app, kHelpPath, "org.a11y.atspi.Accessible", "GetState");
        if (states.ok()) {
            dbus_uint32_t* words = nullptr;
            int count = 0;
            dbus_message_get_args(states.message.get(), nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_UINT32, &words,
                                  &count, DBUS_TYPE_INVALID);
            // libdbus lends the numbers from within the message, so they are copied and not freed.
            // The array of strings read next is allocated for the caller and has to be freed.
            a.helpStates.assign(words, words + count);
        }
        const Reply interfaces = c.call(app, kGainPath, "org.a11y.atspi.Accessible", "GetInterfaces");
        if (interfaces.ok()) {
            char** names = nullptr;
            int count = 0;
            dbus_message_get_args(interfaces.message.get(), nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING,
                                  &names, &count, DBUS_TYPE_INVALID);
            a.gainInterfaces.assign(names, names + count);
            dbus_free_string_array(names);
        }
        return a;
    });
    EXPECT_EQ(got.appName, "s:atspi_tests");
    EXPECT_EQ(got.toolkit, "s:Canvas");
    EXPECT_EQ(got.appRole, 75u);
    ASSERT_EQ(got.appChildren.size(), 1u);
    EXPECT_EQ(got.appChildren[0].second, kFramePath);
    EXPECT_EQ(got.frameName, "s:Monitor");
    // Roles are compared as the numbers that travel on the bus: the tree's Frame has to arrive as
    // 23, Label as 29, PushButton as 43 and Slider as 51.
    EXPECT_EQ(got.frameRole, 23u);
    EXPECT_EQ(got.childCount, "i:3");
    ASSERT_EQ(got.frameChildren.size(), 3u);
    EXPECT_EQ(got.frameChildren[0].second, kStatusPath);
    EXPECT_EQ(got.frameChildren[2].second, kGainPath);
    EXPECT_EQ(got.statusName, "s:Status");
    EXPECT_EQ(got.statusDescription, "s:The link's state");
    EXPECT_EQ(got.statusRole, 29u);
    EXPECT_EQ(got.helpRole, 43u);
    EXPECT_EQ(got.gainRole, 51u);
    ASSERT_EQ(got.statusParent.size(), 1u);
    EXPECT_EQ(got.statusParent[0].second, kFramePath);
    // The button comes second among -100, -101 and -102, and the index counts from 0.
    EXPECT_EQ(got.helpIndex, 1);
    EXPECT_EQ(got.extentsScreen, (std::vector<std::int32_t>{110, 100, 200, 20}));
    EXPECT_EQ(got.extentsWindow, (std::vector<std::int32_t>{10, 50, 200, 20}));
    ASSERT_EQ(got.hit.size(), 1u);
    EXPECT_EQ(got.hit[0].second, kHelpPath);
    // enabled (8), focusable (11), sensitive (24); none of focused (12).
    ASSERT_EQ(got.helpStates.size(), 2u);
    // The tree gives the button only Enabled and Focusable; the bridge has to add sensitive for an
    // enabled control. The sum is 256 + 2048 + 16,777,216 = 16,779,520.
    EXPECT_EQ(got.helpStates[0], (1u << 8) | (1u << 11) | (1u << 24));
    // The second word carries the states from 32 on, and it has to be sent even when none of them
    // is set.
    EXPECT_EQ(got.helpStates[1], 0u);
    // The slider has a value and no action, so Value is listed and Action is not.
    EXPECT_EQ(got.gainInterfaces,
              (std::vector<std::string>{"org.a11y.atspi.Accessible", "org.a11y.atspi.Component",
                                        "org.a11y.atspi.Value"}));
}

// The calls run in order on one connection, so the second read of CurrentValue has to see what the
// Set before it wrote. An empty text stands for a call that succeeded, as only its error is kept.
TEST_F(AtspiBridgeTest, ValuesAreReadAndSetAndActionsRunAfterTheirAnswer) {
    const std::string app = openAndRegister();
    ASSERT_FALSE(app.empty());
    const auto got = onClient([&](BusClient& c) {
        std::vector<std::string> answers;
        const char* props = "org.freedesktop.DBus.Properties";
        answers.push_back(variantOf(
            c.call(app, kGainPath, props, "Get", strings({"org.a11y.atspi.Value", "CurrentValue"}))));
        answers.push_back(variantOf(
            c.call(app, kGainPath, props, "Get", strings({"org.a11y.atspi.Value", "MaximumValue"}))));
        answers.push_back(c.call(app, kGainPath, props, "Set",
                                 setProperty("org.a11y.atspi.Value", "CurrentValue", DBUS_TYPE_DOUBLE, 55.0))
                              .error);
        answers.push_back(variantOf(
            c.call(app, kGainPath, props, "Get", strings({"org.a11y.atspi.Value", "CurrentValue"}))));
        answers.push_back(
            variantOf(c.call(app, kHelpPath, props, "Get", strings({"org.a11y.atspi.Action", "NActions"}))));
        answers.push_back(stringOf(c.call(app, kHelpPath, "org.a11y.atspi.Action", "GetName", int32s({0}))));
        answers.push_back(c.call(app, kHelpPath, "org.a11y.atspi.Action", "DoAction", int32s({0})).error);
        return answers;
    });
    EXPECT_EQ(got, (std::vector<std::string>{"d:30", "d:100", "", "d:55", "i:1", "Press", ""}));
    // The new value has to be in the tree itself, not just in what the bridge answers.
    EXPECT_EQ(m_tree->nodes[-102].value->current, 55.0);
    // The empty last answer says only that the request was taken. The action runs from the loop
    // afterwards, possibly after the client is done, so the test has to wait for it.
    EXPECT_TRUE(pumpUntil([&] { return !m_tree->actions.empty(); }))
        << "waited for the button's action to run";
    EXPECT_EQ(m_tree->actions, std::vector<std::int32_t>{-101});
}

// Each case is one call that has to come back with exactly the named error and must leave the tree
// untouched.
TEST_F(AtspiBridgeTest, BadRequestsGetAnErrorAndTheBridgeGoesOn) {
    const std::string app = openAndRegister();
    ASSERT_FALSE(app.empty());
    struct Case {
        const char* what;
        std::string path;
        const char* interface;
        const char* member;
        Arguments arguments;
        const char* error;
    };
    const char* accessible = "org.a11y.atspi.Accessible";
    const char* props = "org.freedesktop.DBus.Properties";
    const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
    const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    // Several cases sit just past a limit. Ids are 32-bit and negative, down to -2147483648, so
    // n2147483649 is the first that cannot be one. The frame has three children, so index 3 is the
    // first past the end, and the button has one action, so index 1 is.
    const std::vector<Case> cases{
        {"an object that is gone",
         "/org/a11y/atspi/accessible/w256_n999",
         accessible,
         "GetRole",
         {},
         unknownObject},
        {"a window that is not ours",
         "/org/a11y/atspi/accessible/w999",
         accessible,
         "GetRole",
         {},
         unknownObject},
        {"no window number", "/org/a11y/atspi/accessible/w", accessible, "GetRole", {}, unknownObject},
        {"window 0", "/org/a11y/atspi/accessible/w0", accessible, "GetRole", {}, unknownObject},
        {"no object number", "/org/a11y/atspi/accessible/w256_n", accessible, "GetRole", {}, unknownObject},
        {"a stranger part", "/org/a11y/atspi/accessible/w256_x100", accessible, "GetRole", {}, unknownObject},
        {"a number too large",
         "/org/a11y/atspi/accessible/w99999999999999999999999",
         accessible,
         "GetRole",
         {},
         unknownObject},
        {"an id past the range",
         "/org/a11y/atspi/accessible/w256_n2147483649",
         accessible,
         "GetRole",
         {},
         unknownObject},
        {"a path below an object",
         "/org/a11y/atspi/accessible/w256/n100",
         accessible,
         "GetRole",
         {},
         unknownObject},
        {"a child index past the end", kFramePath, accessible, "GetChildAtIndex", int32s({3}), invalidArgs},
        {"a negative child index", kFramePath, accessible, "GetChildAtIndex", int32s({-1}), invalidArgs},
        {"a child index of the wrong type", kFramePath, accessible, "GetChildAtIndex", strings({"0"}),
         invalidArgs},
        {"arguments where none are taken", kFramePath, accessible, "GetRole", int32s({1}), invalidArgs},
        {"an unknown method",
         kFramePath,
         accessible,
         "Explode",
         {},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"an unknown interface",
         kFramePath,
         "org.example.Unknown",
         "GetRole",
         {},
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"a value of a label", kStatusPath, props, "Get", strings({"org.a11y.atspi.Value", "CurrentValue"}),
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"an action of a label", kStatusPath, "org.a11y.atspi.Action", "DoAction", int32s({0}),
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"an action index past the end", kHelpPath, "org.a11y.atspi.Action", "DoAction", int32s({1}),
         invalidArgs},
        {"an unknown property", kFramePath, props, "Get", strings({accessible, "Colour"}),
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {"a property get without its name", kFramePath, props, "Get", strings({accessible}), invalidArgs},
        {"a name set", kFramePath, props, "Set", setProperty(accessible, "Name", DBUS_TYPE_INT32, 1),
         "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {"a value of the wrong type", kGainPath, props, "Set",
         setProperty("org.a11y.atspi.Value", "CurrentValue", DBUS_TYPE_INT32, 5), invalidArgs},
        {"a value that is not a number", kGainPath, props, "Set",
         setProperty("org.a11y.atspi.Value", "CurrentValue", DBUS_TYPE_DOUBLE, std::nan("")), invalidArgs},
        {"a value the control refuses", kGainPath, props, "Set",
         setProperty("org.a11y.atspi.Value", "CurrentValue", DBUS_TYPE_DOUBLE, 1000.0), invalidArgs},
        {"an unknown coordinate type", kGainPath, "org.a11y.atspi.Component", "GetExtents",
         [](DBusMessageIter* iter) {
             // Neither 0 for the screen nor 1 for the window.
             dbus_uint32_t type = 7;
             dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &type);
         },
         invalidArgs},
        {"a component of the application",
         kApplicationPath,
         "org.a11y.atspi.Component",
         "GetExtents",
         {},
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"a path outside the tree",
         "/org/example",
         accessible,
         "GetRole",
         {},
         "org.freedesktop.DBus.Error.UnknownMethod"},
    };
    // One client sends all the calls, so a bad one must not cost it the connection: each later
    // case would then fail too.
    const std::vector<std::string> errors = onClient([&](BusClient& c) {
        std::vector<std::string> names;
        for (const Case& test : cases)
            names.push_back(c.call(app, test.path, test.interface, test.member, test.arguments).error);
        return names;
    });
    ASSERT_EQ(errors.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(errors[i], cases[i].error) << cases[i].what;
    // Three of the cases try to set this value, as an int32, as a NaN and as 1000, and all have to
    // leave the 30 as it was. The refused action calls must not have run anything either.
    EXPECT_EQ(m_tree->nodes[-102].value->current, 30.0);
    EXPECT_TRUE(m_tree->actions.empty());

    // A proper question from a new client shows that the bridge still works after all the errors.
    const std::string name = onClient([&](BusClient& c) {
        return variantOf(c.call(app, kHelpPath, props, "Get", strings({accessible, "Name"})));
    });
    EXPECT_EQ(name, "s:Help");
}

TEST_F(AtspiBridgeTest, FollowsTheSessionsSettingAndLeavesWithTheLastWindow) {
    ASSERT_FALSE(openAndRegister().empty());
    setAccessibility(false);
    EXPECT_TRUE(pumpUntil([&] { return m_bridge->state() == AtspiBridge::State::Off; }))
        << "waited for the bridge to leave the accessibility bus";
    // Off describes the bridge's side only; the registry drops its entry a little later.
    EXPECT_TRUE(pumpUntil([&] { return registeredApplications().empty(); }))
        << "waited for the registry to drop the application";
    setAccessibility(true);
    EXPECT_TRUE(pumpUntil([&] { return m_bridge->isConnected(); })) << "waited for the bridge to come back";
    // Exactly one: coming back must not leave a second entry beside an old one.
    EXPECT_EQ(registeredApplications().size(), 1u);

    // At once: a host may close the editor and never run the loop again.
    m_tree->windows.clear();
    m_bridge->windowClosed(kWindow);
    // Checked with no turn of the loop in between, so windowClosed has to have left the buses by
    // the time it returns.
    EXPECT_EQ(m_bridge->state(), AtspiBridge::State::Idle);
    EXPECT_TRUE(pumpUntil([&] { return registeredApplications().empty(); }))
        << "waited for the registry to drop the application";
}

TEST_F(AtspiBridgeTest, SwitchedOffOrWithoutASessionNothingConnectsAndNoThreadStarts) {
    setAccessibility(false);
    // Taken after setAccessibility has returned and its client thread has been joined, so only
    // threads that stay are counted. The later counts are likewise taken while no client runs.
    const std::size_t threads = threadCount();
    m_bridge->windowOpened(kWindow);
    EXPECT_TRUE(pumpUntil([&] { return m_bridge->state() == AtspiBridge::State::Off; }))
        << "waited for the bridge to read the session's setting";
    EXPECT_FALSE(m_bridge->isConnected());
    EXPECT_EQ(threadCount(), threads);
    EXPECT_TRUE(registeredApplications().empty());

    // Closes the window on the fixture's bridge, so that it is idle while the second bridge is
    // tried on the same tree.
    m_tree->windows.clear();
    m_bridge->windowClosed(kWindow);
    ASSERT_TRUE(pumpUntil([&] { return m_bridge->state() == AtspiBridge::State::Idle; }));
    m_tree->windows = {kWindow};
    // With the setting on again, the missing session address is the only thing that can keep the
    // second bridge from connecting.
    setAccessibility(true);
    {
        ScopedEnvironment noSession("DBUS_SESSION_BUS_ADDRESS", nullptr);
        auto alone = std::make_shared<AtspiBridge>(m_tree, m_loop);
        alone->windowOpened(kWindow);
        // Checked without running the loop: lacking an address the bridge does not even begin to
        // read the setting.
        EXPECT_EQ(alone->state(), AtspiBridge::State::Idle);
        EXPECT_EQ(threadCount(), threads);
    }
    EXPECT_TRUE(registeredApplications().empty());
}

// A session bus that takes the connection and never says a word (not even
// to the authentication): the bridge's calls wait in the loop, never in the
// thread, which goes on running everything else.
TEST_F(AtspiBridgeTest, ASessionBusThatNeverAnswersHoldsNothingUp) {
    // mkdtemp writes the name it chose over the X's, so this has to be an array that can be
    // changed.
    char folder[] = "/tmp/kv_silent_bus_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socketPath = std::string(folder) + "/bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Nobody ever accepts. The kernel completes connections to a listening socket by itself, so
    // the bridge can connect and then waits for words that never come.
    ASSERT_EQ(::listen(listener, 4), 0);
    const std::string busAddress = "unix:path=" + socketPath;
    const std::size_t threads = threadCount();
    {
        // The address is replaced only while the bridge reads it. TearDown switches accessibility
        // back on through this variable and needs the real session there.
        ScopedEnvironment silent("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str());
        m_bridge->windowOpened(kWindow);
    }
    // The call is out and unanswered, and windowOpened has returned all the same.
    EXPECT_EQ(m_bridge->state(), AtspiBridge::State::ReadingStatus);
    // The loop keeps its other work going while the bus is silent, past the
    // time-out of the bridge's status call.
    int ticks = 0;
    const Platform::RunLoop::TimerId timer = m_loop->addTimer(100, [&ticks] { ++ticks; });
    // Each tick stands for at least 100 ms, so the wait ends only after the time-out has surely
    // passed: with a time-out of 1000 ms it would take the 11th tick. Were the bridge to block
    // this thread, the timer would not fire and the count would stand still.
    EXPECT_TRUE(pumpUntil([&] { return ticks * 100 > AtspiBridge::kCallTimeoutMs; }))
        << "waited for the loop's own timer while the bus said nothing";
    m_loop->removeTimer(timer);
    EXPECT_FALSE(m_bridge->isConnected());
    // Guards against a bridge that keeps the loop free by moving the wait to a thread.
    EXPECT_EQ(threadCount(), threads);
    m_tree->windows.clear();
    m_bridge->windowClosed(kWindow);
    EXPECT_TRUE(pumpUntil([&] { return m_bridge->state() == AtspiBridge::State::Idle; }));
    ::close(listener);
    std::filesystem::remove_all(folder);
}

// Signals the client sees from the application, as "interface.member detail
// path".
class SignalListener {
public:
    // Keeps a reference to the client, which has to outlive the listener. The bus sends a client
    // only those signals that one of its rules matches, so these three decide what waitFor can
    // see.
    explicit SignalListener(BusClient& client)
        : m_client(client) {
        // Each waits for the bus's answer: the rule holds from its return.
        for (const char* rule : {"type='signal',interface='org.a11y.atspi.Event.Object'",
                                 "type='signal',interface='org.a11y.atspi.Event.Focus'",
                                 "type='signal',interface='org.a11y.atspi.Event.Window'"}) {
            DBusError error;
            dbus_error_init(&error);
            // With an error to fill in, libdbus waits for the bus's answer; with none it would
            // return at once.
            dbus_bus_add_match(client.connection(), rule, &error);
            dbus_error_free(&error);
        }
    }

    // Reads signals until one matches, for at most 30 s.
    bool waitFor(const std::string& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Waits at most 100 ms for something to arrive, so the deadline is looked at again
            // even on a silent bus.
            dbus_connection_read_write(m_client.connection(), 100);
            while (DBusMessage* message = dbus_connection_pop_message(m_client.connection())) {
                if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL) {
                    // Stays empty when the first argument is missing or not a string. The empty
                    // detail leaves two spaces in a row, as in the expected "Focus.Focus  "
                    // followed by the path.
                    const char* detail = "";
                    DBusMessageIter iter;
                    if (dbus_message_iter_init(message, &iter) &&
                        dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRING)
                        dbus_message_iter_get_basic(&iter, &detail);
                    const std::string seen = std::string(dbus_message_get_interface(message)) + "." +
                                             dbus_message_get_member(message) + " " + detail + " " +
                                             dbus_message_get_path(message);
                    m_seen.push_back(seen);
                }
                dbus_message_unref(message);
                // Uses the copied text, as the message has already been given back.
                if (!m_seen.empty() && m_seen.back() == wanted)
                    return true;
            }
        }
        return false;
    }
    const std::vector<std::string>& seen() const { return m_seen; }

private:
    BusClient& m_client;
    std::vector<std::string> m_seen;
};

TEST_F(AtspiBridgeTest, TheTreesEventsReachTheBusListeners) {
    const std::string app = openAndRegister();
    ASSERT_FALSE(app.empty());
    // Registered, the bridge is the client that asked for every window's
    // tree: the events flow before any other client has read one.
    EXPECT_EQ(m_tree->followed, std::vector<Platform::WindowId>{kWindow});
    // What the client reads first, so that a later change of it is news.
    onClient([&](BusClient& c) {
        // The answer itself does not matter here.
        return c.call(app, kFramePath, "org.a11y.atspi.Accessible", "GetChildren").ok();
    });
    // The act runs on the test's thread, where the bridge and the tree live, and the expected text
    // is compared by a listener on another.
    struct Step {
        std::function<void()> act;
        std::string expected;
    };
    // The steps build on one another and have to keep their order. The second moves the focus on
    // from the button, and so expects a change of the focused state on the button, not on the
    // slider. The slider's value changes while it is still a child of the frame, and the second
    // window has to be open before it can be activated and closed.
    const std::vector<Step> steps{
        {[&] {
             m_bridge->treeEvent(TreeEvent{TreeEvent::FocusMoved, NodeKey{kWindow, -101}});
         },
         std::string("org.a11y.atspi.Event.Focus.Focus  ") + kHelpPath},
        {[&] {
             m_bridge->treeEvent(TreeEvent{TreeEvent::FocusMoved, NodeKey{kWindow, -102}});
         },
         std::string("org.a11y.atspi.Event.Object.StateChanged focused ") + kHelpPath},
        {[&] {
             m_bridge->treeEvent(TreeEvent{TreeEvent::ValueChanged, NodeKey{kWindow, -102}});
         },
         std::string("org.a11y.atspi.Event.Object.PropertyChange accessible-value ") + kGainPath},
        {[&] {
             m_tree->nodes[0].facts.name = "Monitor*";
             m_bridge->treeEvent(TreeEvent{TreeEvent::NameChanged, NodeKey{kWindow, 0}});
         },
         std::string("org.a11y.atspi.Event.Object.PropertyChange accessible-name ") + kFramePath},
        {[&] {
             m_tree->nodes[0].children.pop_back();
             m_bridge->treeEvent(TreeEvent{TreeEvent::ChildrenChanged, NodeKey{kWindow, 0}});
         },
         std::string("org.a11y.atspi.Event.Object.ChildrenChanged remove ") + kFramePath},
        {[&] {
             // The tree gets the window before the bridge hears of it, and loses it before the
             // bridge is told that it closed.
             m_tree->windows.push_back(kSecondWindow);
             m_bridge->windowOpened(kSecondWindow);
         },
         std::string("org.a11y.atspi.Event.Object.ChildrenChanged add ") + kApplicationPath},
        {[&] {
             m_bridge->treeEvent(TreeEvent{TreeEvent::WindowActivated, NodeKey{kSecondWindow, 0}});
         },
         "org.a11y.atspi.Event.Window.Activate  /org/a11y/atspi/accessible/w512"},
        {[&] {
             m_tree->windows.pop_back();
             m_bridge->windowClosed(kSecondWindow);
         },
         std::string("org.a11y.atspi.Event.Object.ChildrenChanged remove ") + kApplicationPath},
    };
    for (const Step& step : steps) {
        // Tells this thread when the match rules are in place. If the act came earlier, its signal
        // could pass before anyone listened.
        std::promise<void> listening;
        // A new client for each step, so what an earlier listener heard cannot satisfy a later
        // step. This future is declared after the promise and is therefore destroyed first, which
        // joins the thread before the promise it uses goes away.
        auto heard = std::async(std::launch::async, [&, address = m_busAddress] {
            BusClient client(address.c_str());
            SignalListener listener(client);
            listening.set_value();
            const bool found = listener.waitFor(step.expected);
            return std::make_pair(found, listener.seen());
        });
        listening.get_future().wait();
        step.act();
        // The loop has to run while the listener waits, so that the bridge can send what the act
        // caused.
        ASSERT_TRUE(
            pumpUntil([&] { return heard.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const auto [found, seen] = heard.get();
        EXPECT_TRUE(found) << "waited for " << step.expected << "; heard " << ::testing::PrintToString(seen);
    }
}

// The desktop's side restarting under the application: the registry killed
// and started again by the bus at its next caller, or the accessibility bus
// killed and a new launcher started by a client's call, with a bus of its
// own. The new one lists the application without accessibility being
// switched off and on.
TEST_F(AtspiBridgeTest, ANewRegistryListsTheApplicationAgain) {
    ASSERT_FALSE(openAndRegister().empty());
    const std::uint32_t registry =
        onClient([](BusClient& c) { return ownerPid(c, "org.a11y.atspi.Registry"); });
    // A pid of 0 would make the kill below hit the test's own process group.
    ASSERT_GT(registry, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(registry), SIGTERM), 0);
    // Asking whether a name has an owner does not start its service, so this wait does not itself
    // bring the registry back.
    EXPECT_TRUE(pumpUntil([&] { return !nameHasOwner("org.a11y.atspi.Registry"); }))
        << "waited for the registry to end";
    // This call is addressed to the registry's name, which makes the bus start a new one. One
    // entry then shows that the bridge registered again by itself, since nothing here tells it to.
    EXPECT_TRUE(pumpUntil([&] { return registeredApplications().size() == 1; }))
        << "waited for the new registry to list the application";
    EXPECT_TRUE(m_bridge->isConnected());
}

TEST_F(AtspiBridgeTest, ANewAccessibilityBusIsJoined) {
    ASSERT_FALSE(openAndRegister().empty());
    // The owner of the bus's own name is the daemon, so this is the process to end.
    const std::uint32_t daemon = onClient([](BusClient& c) { return ownerPid(c, "org.freedesktop.DBus"); });
    ASSERT_GT(daemon, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(daemon), SIGTERM), 0);
    // No client can connect to the old address from here on, so until the new one is known the
    // test looks only at the bridge and at the session bus.
    EXPECT_TRUE(pumpUntil([&] { return !m_bridge->isConnected(); }))
        << "waited for the bridge to lose the bus";
    // Its launcher ends with it; the next one has a bus of its own.
    EXPECT_TRUE(pumpUntil([&] { return !nameHasOwner("org.a11y.Bus", true); }))
        << "waited for the launcher to end with its bus";
    const std::string address = launcherBusAddress();
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix. The error text of a failed call begins with "<" and is caught here.
    ASSERT_EQ(address.rfind("unix:", 0), 0u) << address;
    // onClient connects to this address, and the registry that is asked below is the one on the
    // new bus.
    m_busAddress = address;
    // The session's next tests use the new bus too.
    ::setenv("KV_ACCESSIBILITY_BUS", address.c_str(), 1);
    // Accessibility is not switched off and on, so the bridge has to notice the new bus without
    // help.
    EXPECT_TRUE(pumpUntil([&] { return m_bridge->isConnected(); }))
        << "waited for the bridge to join the new bus";
    EXPECT_TRUE(pumpUntil([&] { return registeredApplications().size() == 1; }))
        << "waited for the new bus's registry to list the application";
}

// A client that floods the bridge with calls and never reads an answer: the
// children of more objects than the bridge remembers, actions faster than
// they run, and a stream of questions. What the bridge keeps stays within
// its bounds all along, and it answers the next client as before.
TEST_F(AtspiBridgeTest, WhatTheBridgeKeepsForAFloodingClientIsBounded) {
    const std::string app = openAndRegister();
    ASSERT_FALSE(app.empty());
    // More objects than the bridge may remember, so that it has to forget some or refuse to take
    // more.
    const std::size_t objects = AtspiBridge::kMaxRememberedObjects + 500;
    for (std::size_t i = 0; i < objects; ++i)
        m_tree->nodes[-1000 - static_cast<std::int32_t>(i)] =
            FakeTree::Node{{"Knob", "", Role::Slider, Platform::Accessibility::Enabled},
                           {110, 60, 10, 10},
                           {},
                           std::nullopt,
                           std::nullopt};
    // Chosen above what may wait at one time; the checks at the end rely on some of these being
    // turned away.
    constexpr std::size_t kActions = 200;
    constexpr std::size_t kQuestions = 20000;

    // Made before the flood starts, so that the growth it causes is what gets measured. The figure
    // is only printed and decides nothing.
    const PeakMemoryGrowth growth;
    AtspiBridge::Kept most;
    // Keeps the highest value of each field by itself, so the three may come from different
    // moments. It runs each time the loop's condition is asked, and what rises and falls between
    // two samples is not seen.
    auto sample = [&] {
        const AtspiBridge::Kept now = m_bridge->kept();
        most.rememberedObjects = std::max(most.rememberedObjects, now.rememberedObjects);
        most.pendingActions = std::max(most.pendingActions, now.pendingActions);
        most.outgoingBytes = std::max(most.outgoingBytes, now.outgoingBytes);
    };
    auto flood = std::async(std::launch::async, [&, address = m_busAddress] {
        BusClient client(address.c_str());
        // Written out as it goes: the client's own queue is not the
        // bridge's.
        std::size_t count = 0;
        // Takes over the message and gives it back after queueing it.
        auto sendOne = [&](DBusMessage* message) {
            dbus_connection_send(client.connection(), message, nullptr);
            dbus_message_unref(message);
            // Sending only queues the message, so every 256th call writes the queue out. Otherwise
            // thousands of calls would pile up in this process and hide in the memory figure what
            // the bridge itself keeps.
            if (++count % 256 == 0)
                dbus_connection_flush(client.connection());
        };
        auto send = [&](const std::string& path, const char* interface, const char* member) {
            sendOne(dbus_message_new_method_call(app.c_str(), path.c_str(), interface, member));
        };
        char path[96];
        for (std::size_t i = 0; i < objects; ++i) {
            // Must match the ids made above: i = 0 gives w256_n1000, which is node -1000.
            std::snprintf(path, sizeof path, "%s_n%zu", kFramePath, 1000 + i);
            send(path, "org.a11y.atspi.Accessible", "GetChildren");
        }
        for (std::size_t i = 0; i < kActions; ++i) {
            DBusMessage* message =
                dbus_message_new_method_call(app.c_str(), kHelpPath, "org.a11y.atspi.Action", "DoAction");
            dbus_int32_t index = 0;
            dbus_message_append_args(message, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
            sendOne(message);
        }
        for (std::size_t i = 0; i < kQuestions; ++i)
            send(kStatusPath, "org.a11y.atspi.Accessible", "GetChildren");
        dbus_connection_flush(client.connection());
        // Only then it reads, and throws the answers away until the one to
        // its last call: the bus daemon holds the rest of a flood back from
        // the bridge while its sender reads nothing.
        DBusMessage* last =
            dbus_message_new_method_call(app.c_str(), kGainPath, "org.a11y.atspi.Accessible", "GetChildren");
        // Filled in by the send. Answers carry the serial of the call they belong to, which is how
        // the last one is recognised among thousands.
        dbus_uint32_t serial = 0;
        dbus_connection_send(client.connection(), last, &serial);
        dbus_message_unref(last);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Reading returns false once the connection is lost, so the loop does not run out its 60 s
        // on a dead bus.
        while (std::chrono::steady_clock::now() < deadline &&
               dbus_connection_read_write(client.connection(), 100)) {
            while (DBusMessage* message = dbus_connection_pop_message(client.connection())) {
                // An error that answers the last call carries the serial too and counts as an
                // answer.
                const bool answered = dbus_message_get_reply_serial(message) == serial;
                dbus_message_unref(message);
                if (answered)
                    return true;
            }
        }
        return false;
    });
    // The flood is already being sent, but the bridge handles calls only when this thread runs the
    // loop, so none of them has been counted yet.
    const std::size_t asked = m_tree->childrenAsked;
    EXPECT_TRUE(pumpUntil([&] {
        sample();
        return flood.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    })) << "waited for the flood's last answer";
    // The last answer has to arrive despite all the unread ones before it. The message sets the
    // questions handled against those sent: one for each object, the 20,000 and the last one.
    EXPECT_TRUE(flood.get()) << "the flood's last call was not answered; the bridge took "
                             << m_tree->childrenAsked - asked << " of " << objects + kQuestions + 1
                             << " questions";
    // Actions run later than their answers, so some may still wait after the flood's last answer.
    // Sampling goes on until the queue is empty.
    EXPECT_TRUE(pumpUntil([&] {
        sample();
        return m_bridge->kept().pendingActions == 0;
    })) << "waited for the queued actions to run";

    std::cout << "kept at most: " << most.rememberedObjects << " remembered objects, " << most.pendingActions
              << " pending actions, " << most.outgoingBytes << " bytes queued to the bus; peak memory growth "
              << (growth.available() ? std::to_string(growth.kilobytes()) + " kB" : std::string("unknown"))
              << "; actions run " << m_tree->actions.size() << " of " << kActions << std::endl;
    EXPECT_LE(most.rememberedObjects, AtspiBridge::kMaxRememberedObjects);
    EXPECT_LE(most.pendingActions, AtspiBridge::kMaxPendingActions);
    // The queue may go past its limit by up to 65,536 bytes before this counts as a failure.
    EXPECT_LE(most.outgoingBytes, Platform::Atspi::DBusLoopConnection::kMaxOutgoingBytes + 64 * 1024);
    // Together with the next check this shows that the limit was really reached: some of the 200
    // actions ran, and not all of them, so the surplus was turned away and not stored.
    EXPECT_GE(m_tree->actions.size(), 1u);
    EXPECT_LT(m_tree->actions.size(), kActions);

    // A new client with an ordinary question, after the flooding one has gone.
    const std::string name = onClient([&](BusClient& c) {
        return variantOf(c.call(app, kHelpPath, "org.freedesktop.DBus.Properties", "Get",
                                strings({"org.a11y.atspi.Accessible", "Name"})));
    });
    EXPECT_EQ(name, "s:Help");
}

} // namespace
