/*
 * Translates between the toolkit's accessibility servers and the desktop bus, in both directions.
 * Inward, a question from the bus arrives as a node key (window plus child id), resolve() turns it
 * into a live server, and the answer is read from that server through its IAccessible calls, then
 * mapped to bus roles, states and keys. Outward, window and tree notifications become bus calls or
 * TreeEvents that pass through withBus(). The two sides share nothing but the thread's bus
 * pointer, which windowOpened() fills in; until then the other notifications do nothing.
 */
#include "Canvas/UI/Native/accessibility/DesktopAccessibility.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Window.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace UI::Native {

namespace {

using Platform::AccessibleTree;
using Platform::Accessibility::NodeKey;
using Platform::Accessibility::Role;

// The tree's roles as the bus names them; anything else is a panel (the
// containers a client walks through).
struct RoleRow {
    std::int32_t role;
    Role bus;
};
// Read by facts(), which starts from Panel and overwrites it on a match. The array size has to
// match the rows: too many fail to compile, while too few leave a zeroed row that would match role
// 0, the value an unanswered role query leaves behind.
constexpr std::array<RoleRow, 9> kRoles{{
    {Accessible::RoleList, Role::List},
    {Accessible::RoleListItem, Role::ListItem},
    {Accessible::RoleStaticText, Role::Label},
    {Accessible::RoleText, Role::Text},
    {Accessible::RolePushButton, Role::PushButton},
    {Accessible::RoleCheckButton, Role::CheckBox},
    {Accessible::RoleComboBox, Role::ComboBox},
    {Accessible::RoleSlider, Role::Slider},
    {Accessible::RoleClient, Role::Panel},
}};

// Pairs one state bit of the tree with the bus flag it turns into; facts() ORs together the flags
// of the bits that are set.
struct StateRow {
    std::uint32_t state;
    std::uint32_t bus;
};
// Only states that carry over one to one belong here. Enabled, Visible, Showing and Active depend
// on the window or its host as well, so facts() works them out separately.
constexpr std::array<StateRow, 6> kStates{{
    {Accessible::StateFocused, Platform::Accessibility::Focused},
    {Accessible::StatePressed, Platform::Accessibility::Pressed},
    {Accessible::StateChecked, Platform::Accessibility::Checked},
    {Accessible::StateFocusable, Platform::Accessibility::Focusable},
    {Accessible::StateSelectable, Platform::Accessibility::Selectable},
    {Accessible::StateSelected, Platform::Accessibility::Selected},
}};

// Flattens a missing string to an empty one, so a client can't tell "no name" from an empty name.
std::string textOf(const BStr& text) {
    return text ? text->toStdString() : std::string();
}

// Gives nothing for text that doesn't parse and for infinities and NaN, so the range built in
// value() holds finite numbers.
std::optional<double> numberOf(const String& text) {
    const checked_value<double> number = text.toDouble();
    if (!number.valid || !std::isfinite(number.value))
        return std::nullopt;
    return number.value;
}

// The bound keeps the cast to long long in setValue() within range and stays below 2^53, where
// doubles still hold whole numbers exactly. 7.0 is whole; 7.5, 1e15 and infinity are not.
bool isWhole(double value) {
    return std::floor(value) == value && std::fabs(value) < 1e15;
}

// The thread's host windows and their trees. Every key is looked up again at
// each question: a window or control that went answers nothing.
class HostWindowTree final : public AccessibleTree {
public:
    // Hosts without a frame or a native window are left out: the first have no tree to show, the
    // second no id to name them by.
    std::vector<Platform::WindowId> frames() override {
        std::vector<Platform::WindowId> windows;
        for (NativeHostWindow* host : NativeHostWindow::openWindows()) {
            if (host->frame() && host->nativeWindow())
                windows.push_back(host->nativeWindow());
        }
        return windows;
    }

    // The answer is dropped on purpose: resolving the root builds the window's tree if it doesn't
    // exist yet, and that is the effect wanted here.
    void follow(Platform::WindowId window) override { resolve(NodeKey{window, 0}, nullptr); }

    bool exists(const NodeKey& node) override { return resolve(node, nullptr) != nullptr; }

    std::optional<Platform::Accessibility::NodeFacts> facts(const NodeKey& node) override {
        // resolve() sets this only when it succeeds, so it may be dereferenced once the server is
        // known to be non-null.
        NativeHostWindow* host = nullptr;
        AccessibilityServer* server = resolve(node, &host);
        if (!server)
            return std::nullopt;
        Platform::Accessibility::NodeFacts facts;
        BStr name;
        server->get_accName(Variant::self(), &name);
        facts.name = textOf(name);
        BStr description;
        server->get_accDescription(Variant::self(), &description);
        facts.description = textOf(description);
        Window* window = server->window();
        // The root is the one server without a window. It stands for the frame, and its states
        // come from the host window instead of the tree.
        if (!window) {
            facts.role = Role::Frame;
            facts.states = Platform::Accessibility::Enabled;
            if (host->isVisible())
                facts.states |= Platform::Accessibility::Visible | Platform::Accessibility::Showing;
            if (host->isActive())
                facts.states |= Platform::Accessibility::Active;
            return facts;
        }
        Variant role;
        server->get_accRole(Variant::self(), &role);
        facts.role = Role::Panel;
        for (const RoleRow& row : kRoles) {
            if (row.role == role.lVal)
                facts.role = row.bus;
        }
        Variant state;
        server->get_accState(Variant::self(), &state);
        const auto bits = static_cast<std::uint32_t>(state.lVal);
        for (const StateRow& row : kStates) {
            if (bits & row.state)
                facts.states |= row.bus;
        }
        // The tree marks a disabled control read-only so that clients still
        // read it; the bus has a state of its own for it.
        if (window->isEnabledUpTo(nullptr))
            facts.states |= Platform::Accessibility::Enabled;
        // Visible speaks for the control, Showing also needs the host on screen: a visible control
        // in a hidden host reports Visible without Showing.
        if (!(bits & Accessible::StateInvisible)) {
            facts.states |= Platform::Accessibility::Visible;
            if (host->isVisible())
                facts.states |= Platform::Accessibility::Showing;
        }
        return facts;
    }

    std::optional<NodeKey> parent(const NodeKey& node) override {
        AccessibilityServer* server = resolve(node, nullptr);
        if (!server)
            return std::nullopt;
        AccessibilityServer* parent = server->parentServer();
        if (!parent)
            return std::nullopt;
        return keyOf(node.window, *parent);
    }

    // An empty list means a live node without children; no list at all means the node itself is
    // gone.
    std::optional<std::vector<NodeKey>> children(const NodeKey& node) override {
        AccessibilityServer* server = resolve(node, nullptr);
        if (!server)
            return std::nullopt;
        std::vector<NodeKey> keys;
        // Detached servers are skipped because resolve() refuses them, so a key handed out for one
        // would answer nothing.
        for (AccessibilityServer* child : server->childServers()) {
            if (child && !child->isDetached())
                keys.push_back(keyOf(node.window, *child));
        }
        return keys;
    }

    std::optional<Platform::Accessibility::Extents> extents(const NodeKey& node) override {
        AccessibilityServer* server = resolve(node, nullptr);
        if (!server)
            return std::nullopt;
        Platform::Accessibility::Extents extents;
        if (server->accLocation(&extents.x, &extents.y, &extents.width, &extents.height, Variant::self()) !=
            S_OK)
            return std::nullopt;
        return extents;
    }

    // Walks down one level per hit test and returns the last server that held the point. For a
    // point in a button inside a panel, asked of the root: root answers panel, panel answers
    // button, button answers with itself, and the button's key is returned.
    std::optional<NodeKey> objectAt(const NodeKey& node, std::int32_t screenX,
                                    std::int32_t screenY) override {
        AccessibilityServer* server = resolve(node, nullptr);
        if (!server)
            return std::nullopt;
        // Down the children that hold the point, to the deepest.
        ComPtr<AccessibilityServer> current(server);
        for (;;) {
            Variant hit;
            if (current->accHitTest(screenX, screenY, &hit) != S_OK) {
                clearVariant(hit);
                // A miss on the starting node means the point lies outside it, so there is no
                // answer. A miss further down still leaves the child that its parent reported as
                // holding the point.
                return current.get() == server ? std::nullopt : std::optional(keyOf(node.window, *current));
            }
            // An answer that isn't an object is a child id, meaning the current server itself is
            // the hit.
            if (hit.type != Variant::VT_DISPATCH || !hit.pdispVal) {
                clearVariant(hit);
                return keyOf(node.window, *current);
            }
            auto* child = static_cast<AccessibilityServer*>(hit.pdispVal);
            // The answer already carries a reference for its receiver, so it is adopted without
            // another AddRef, and clearVariant() must not run on this path. The assignment
            // releases the previous server.
            current = ComPtr<AccessibilityServer>::adopt(child);
        }
    }

    bool grabFocus(const NodeKey& node) override {
        NativeHostWindow* host = nullptr;
        AccessibilityServer* server = resolve(node, &host);
        if (!server || !server->frame())
            return false;
        Window* window = server->window();
        if (!window)
            return false;
        if (!window->isEnabledUpTo(nullptr) || !window->isVisibleUpTo(nullptr))
            return false;
        server->frame()->setFocusWindow(window);
        Window* focus = server->frame()->focusWindow();
        // Success is judged by where the focus ended up, since setting it may be refused or land
        // on another window. The comparison goes through accessibleFocusTarget() because the
        // window with the focus may be represented in the tree by a different one.
        return focus && focus->accessibleFocusTarget() == window;
    }

    std::optional<std::string> defaultAction(const NodeKey& node) override {
        AccessibilityServer* server = resolve(node, nullptr);
        if (!server || !server->window())
            return std::nullopt;
        BStr action;
        if (server->get_accDefaultAction(Variant::self(), &action) != S_OK || !action)
            return std::nullopt;
        return action->toStdString();
    }

    bool doDefaultAction(const NodeKey& node) override {
        AccessibilityServer* server = resolve(node, nullptr);
        return server && server->window() && server->accDoDefaultAction(Variant::self()) == S_OK;
    }

    // Only sliders have a range. A live slider whose current value is missing or not a finite
    // number gives nothing as well.
    std::optional<Platform::Accessibility::RangeValue> value(const NodeKey& node) override {
        AccessibilityServer* server = resolve(node, nullptr);
        if (!server || !server->window() || server->window()->accessibleRole() != Accessible::RoleSlider)
            return std::nullopt;
        BStr current;
        if (server->get_accValue(Variant::self(), &current) != S_OK || !current)
            return std::nullopt;
        const std::optional<double> number = numberOf(*current);
        if (!number)
            return std::nullopt;
        Platform::Accessibility::RangeValue value;
        value.current = *number;
        value.text = current->toStdString();
        BStr minimum, maximum;
        // The limits are asked for through the same call as the value, with reserved child ids in
        // place of self. The results are not checked, because a string left unset already selects
        // the fallback below.
        server->get_accValue(Variant::i4(AccessibilityServer::kRangeMinimumId), &minimum);
        server->get_accValue(Variant::i4(AccessibilityServer::kRangeMaximumId), &maximum);
        // A control that names no lower end starts at 0.
        value.minimum = minimum ? numberOf(*minimum).value_or(0.0) : 0.0;
        // Without a usable upper end the range stops at the current value. For example, 3 with no
        // limits named becomes 0 to 3 with a step of 1, while 0.5 in 0 to 1 gets step 0.
        value.maximum = maximum ? numberOf(*maximum).value_or(value.current) : value.current;
        // Whole-numbered ranges step by one; others are continuous.
        value.increment =
            isWhole(value.current) && isWhole(value.minimum) && isWhole(value.maximum) ? 1.0 : 0.0;
        return value;
    }

    bool setValue(const NodeKey& node, double number) override {
        AccessibilityServer* server = resolve(node, nullptr);
        // Asking for the value first limits writing to nodes that value() can read as a range.
        if (!server || !value(node))
            return false;
        char text[64];
        // Whole numbers are written without a fraction or exponent, so 1234567890 stays as it is,
        // where nine significant digits would give 1.23456789e+09. Others are rounded:
        // 0.123456789012 becomes 0.123456789.
        if (isWhole(number))
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number));
        else
            std::snprintf(text, sizeof text, "%.9g", number);
        return server->put_accValue(Variant::self(), String(text)) == S_OK;
    }

private:
    // The server a key names; null when its window or object went.
    static AccessibilityServer* resolve(const NodeKey& node, NativeHostWindow** hostOut) {
        NativeHostWindow* host = NativeHostWindow::fromNativeWindow(static_cast<WindowHandle>(node.window));
        if (!host || !host->frame())
            return nullptr;
        // Builds the tree at the first question, as a client's first
        // request of the window does.
        const ComPtr<IAccessible> object = host->accessibleObject(OBJID_CLIENT);
        auto* root = dynamic_cast<AccessibilityServerRootWin32*>(host->frame()->accessibilityRoot());
        if (!object || !root || root->isDetached())
            return nullptr;
        // Id 0 is free to mean the root because the ids of windows are negative.
        AccessibilityServer* server = node.id == 0 ? root : root->serverForChildId(Variant::i4(node.id));
        if (!server || server->isDetached())
            return nullptr;
        if (hostOut)
            *hostOut = host;
        return server;
    }

    // The inverse of resolve(): a server without a window becomes id 0, any other the id its
    // frame's root keeps for its window.
    static NodeKey keyOf(Platform::WindowId window, AccessibilityServer& server) {
        if (!server.window())
            return NodeKey{window, 0};
        auto* root = dynamic_cast<AccessibilityServerRootWin32*>(server.frame()->accessibilityRoot());
        return NodeKey{window, root ? root->idOf(*server.window()) : 0};
    }
};

// Kept per thread by threadBridge(); the bus stays null until windowOpened() manages to make one.
struct ThreadBridge {
    std::shared_ptr<Platform::AccessibilityBus> bus;
};

ThreadBridge& threadBridge() {
    thread_local ThreadBridge bridge;
    return bridge;
}

// Runs the call on the thread's bus, or does nothing without one. The local shared pointer keeps
// the bus alive until the call returns, even if the thread's own pointer changes meanwhile.
template <typename Call>
void withBus(Call call) {
    const std::shared_ptr<Platform::AccessibilityBus> bus = threadBridge().bus;
    if (!bus)
        return;
    try {
        call(*bus);
    } catch (...) {
        // The bus is an extra for assistive clients: the windows go on
        // without it.
    }
}

} // namespace

std::shared_ptr<Platform::AccessibleTree> DesktopAccessibility::makeHostWindowTree() {
    return std::make_shared<HostWindowTree>();
}

std::shared_ptr<Platform::AccessibilityBus> DesktopAccessibility::busForCurrentThread() {
    return threadBridge().bus;
}

// The one place that makes the bus, before announcing the window to it. When there is no maker or
// making it throws, the pointer stays null and the next window opened on this thread tries again.
void DesktopAccessibility::windowOpened(WindowHandle window) {
    ThreadBridge& bridge = threadBridge();
    if (!bridge.bus) {
        try {
            if (const Platform::AccessibilityBus::Maker maker = Platform::AccessibilityBus::maker())
                bridge.bus = maker(makeHostWindowTree());
        } catch (...) {
            bridge.bus.reset();
        }
    }
    withBus([window](Platform::AccessibilityBus& bus) { bus.windowOpened(window); });
}

void DesktopAccessibility::windowClosed(WindowHandle window) {
    withBus([window](Platform::AccessibilityBus& bus) { bus.windowClosed(window); });
}

void DesktopAccessibility::windowActivated(WindowHandle window, bool active) {
    using Platform::Accessibility::TreeEvent;
    withBus([window, active](Platform::AccessibilityBus& bus) {
        bus.treeEvent(TreeEvent{active ? TreeEvent::WindowActivated : TreeEvent::WindowDeactivated,
                                NodeKey{window, 0}});
    });
}

void DesktopAccessibility::windowRenamed(WindowHandle window) {
    using Platform::Accessibility::TreeEvent;
    withBus([window](Platform::AccessibilityBus& bus) {
        bus.treeEvent(TreeEvent{TreeEvent::NameChanged, NodeKey{window, 0}});
    });
}

// Forwards focus and value changes of the client area and drops other events. The event's child id
// is used as the node id unchanged, which works because resolve() looks nodes up by the same ids.
void DesktopAccessibility::treeEvent(const AccessibilityEvent& event) {
    using Platform::Accessibility::TreeEvent;
    if (event.objectId != OBJID_CLIENT)
        return;
    TreeEvent::Type type;
    if (event.event == Accessible::EventFocus)
        type = TreeEvent::FocusMoved;
    else if (event.event == Accessible::EventValueChange)
        type = TreeEvent::ValueChanged;
    else
        return;
    withBus([&](Platform::AccessibilityBus& bus) {
        bus.treeEvent(TreeEvent{type, NodeKey{event.window, event.childId}});
    });
}

// The key is the same before and after the change, since a window's root is always id 0. From now
// on it resolves to the new frame's root, so anything the bus remembered under this window is out
// of date.
void DesktopAccessibility::frameReplaced(WindowHandle window) {
    using Platform::Accessibility::TreeEvent;
    withBus([window](Platform::AccessibilityBus& bus) {
        bus.treeEvent(TreeEvent{TreeEvent::FrameReplaced, NodeKey{window, 0}});
    });
}

// Reported on the root whichever part of the tree changed, so the event doesn't say which nodes
// came or went.
void DesktopAccessibility::treeChanged(WindowHandle window) {
    using Platform::Accessibility::TreeEvent;
    withBus([window](Platform::AccessibilityBus& bus) {
        bus.treeEvent(TreeEvent{TreeEvent::ChildrenChanged, NodeKey{window, 0}});
    });
}

} // namespace UI::Native
