#pragma once

#include "platform/WindowSystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The desktop's accessibility bus, as the toolkit feeds it: screen readers and
// other assistive clients of the session read the toolkit's windows through a
// bridge (on Linux the desktop module's, over D-Bus), which asks the toolkit's
// accessibility trees its questions through AccessibleTree.
namespace Accessibility {

// The kinds of object a client is told of.
enum class Role : std::uint32_t {
    Unknown,
    Frame,
    Panel,
    PushButton,
    CheckBox,
    RadioButton,
    Slider,
    ComboBox,
    List,
    ListItem,
    Label,
    Image,
    Text,
};

enum StateBits : std::uint32_t {
    Focusable = 0x1,
    Focused = 0x2,
    Selectable = 0x4,
    Selected = 0x8,
    Checked = 0x10,
    Pressed = 0x20,
    Enabled = 0x40,
    Visible = 0x80,
    Showing = 0x100,
    ReadOnly = 0x200,
    Active = 0x400,
};

// One object of a tree: the host window that shows it and the tree's id of
// it there (0: the window's frame itself). Keys name objects that may be gone
// by the time they are asked about.
struct NodeKey {
    WindowId window = 0;
    std::int32_t id = 0;

    bool operator==(const NodeKey&) const = default;
};

struct NodeFacts {
    std::string name;
    std::string description;
    Role role = Role::Unknown;
    std::uint32_t states = 0;
};

// In screen pixels.
struct Extents {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct RangeValue {
    double current = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
    std::string text;
};

// What happened, for the bus's listeners.
struct TreeEvent {
    enum Type : std::uint32_t {
        FocusMoved,
        ValueChanged,
        NameChanged,
        // The object's children may differ from those last read.
        ChildrenChanged,
        // The window shows another frame: its tree is a new one (node.id 0).
        FrameReplaced,
        WindowActivated,
        WindowDeactivated,
    };
    Type type = FocusMoved;
    NodeKey node;
};

} // namespace Accessibility

// The toolkit's side: its trees, as the bridge reads them. Every question
// about an object that is gone answers nothing (an empty optional, false).
//
// Threads: the user-interface thread that owns the windows, only.
class AccessibleTree {
public:
    using NodeKey = Accessibility::NodeKey;

    virtual ~AccessibleTree() = default;

    // The open host windows with a frame, oldest first.
    virtual std::vector<WindowId> frames() = 0;
    // Builds the window's tree, as a client's first question of it does:
    // from then on its events (focus, values) are raised. The bridge asks it
    // of every window while it is registered, so that a client that only
    // listens hears them too.
    virtual void follow(WindowId window) = 0;
    // Whether the object is there, without reading it.
    virtual bool exists(const NodeKey& node) = 0;
    virtual std::optional<Accessibility::NodeFacts> facts(const NodeKey& node) = 0;
    // A frame's parent is the application: none here.
    virtual std::optional<NodeKey> parent(const NodeKey& node) = 0;
    virtual std::optional<std::vector<NodeKey>> children(const NodeKey& node) = 0;
    virtual std::optional<Accessibility::Extents> extents(const NodeKey& node) = 0;
    // The deepest object under the screen point, starting at node (node
    // itself when no child holds it); none when the point is outside.
    virtual std::optional<NodeKey> objectAt(const NodeKey& node, std::int32_t screenX,
                                            std::int32_t screenY) = 0;
    virtual bool grabFocus(const NodeKey& node) = 0;
    // The name of the object's default action; none without one.
    virtual std::optional<std::string> defaultAction(const NodeKey& node) = 0;
    virtual bool doDefaultAction(const NodeKey& node) = 0;
    virtual std::optional<Accessibility::RangeValue> value(const NodeKey& node) = 0;
    virtual bool setValue(const NodeKey& node, double value) = 0;
};

// The bridge to the desktop's accessibility bus of one user-interface thread.
// It connects by itself when the session asks for accessibility, and costs
// nothing otherwise.
//
// Threads: the user-interface thread it was made on, only; it reaches the
// bus through that thread's run loop.
class AccessibilityBus {
public:
    using Maker = std::function<std::shared_ptr<AccessibilityBus>(std::shared_ptr<AccessibleTree> tree)>;

    virtual ~AccessibilityBus() = default;

    virtual void windowOpened(WindowId window) = 0;
    virtual void windowClosed(WindowId window) = 0;
    virtual void treeEvent(const Accessibility::TreeEvent& event) = 0;
    // Whether it is registered with the desktop's registry (for tests and
    // diagnostics).
    virtual bool isConnected() const = 0;

    // The process's maker (the desktop module's bridge); empty until one is
    // set, and then no bridge is made.
    static void setMaker(Maker maker);
    static Maker maker();
};

// The AT-SPI2 bridge over D-Bus; the desktop module's maker.
std::shared_ptr<AccessibilityBus> makeAtspiBridge(std::shared_ptr<AccessibleTree> tree);

} // namespace Platform
