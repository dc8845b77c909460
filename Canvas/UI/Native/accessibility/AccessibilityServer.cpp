/*
 * Answers an accessibility client's questions about one window or, for the root, about a frame's
 * client area. A call that takes a child id usually goes through resolve(), where id 0 means this
 * server and another id is looked up in the root's map; the call is then repeated on the server
 * found, with id 0. The tree grows through syncChild() and is then trimmed by prune(), which
 * relies on the servers already being in place. detach() clears the frame, window and root
 * pointers, and a null m_frame is the mark of a detached server, so it has to be tested before
 * frame or window geometry is read.
 */
#include "Canvas/UI/Native/accessibility/AccessibilityServer.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"
#include "Canvas/UI/Window.h"

namespace UI::Native {

namespace {

// Left, top, width and height of an inclusive rectangle.
void writeLocation(const Rect& rect, std::int32_t* left, std::int32_t* top, std::int32_t* width,
                   std::int32_t* height) {
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left + 1;
    *height = rect.bottom - rect.top + 1;
}

// Both edges count as inside: for left 10 and right 19, x = 10 and x = 19 are hits and x = 20 is
// not.
bool containsInclusive(const Rect& rect, Point point) {
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

// The reference added here goes out with the result, and the client that receives the object has
// to release it.
Variant dispatchOf(AccessibilityServer& server) {
    server.AddRef();
    Variant result;
    result.type = Variant::VT_DISPATCH;
    result.pdispVal = &server;
    return result;
}

} // namespace

// The count starts at 0, so the creator must put the new server into a ComPtr, as syncChild()
// does. Registering with the root is what gives the window its child id and makes the server
// reachable by it.
AccessibilityServer::AccessibilityServer(AccessibilityServer& parent, Window& window,
                                         AccessibilityServerRootWin32& root)
    : Object(String("AccessibilityServer (%1)").arg(window.getName()))
    , m_root(&root)
    , m_frame(parent.m_frame)
    , m_window(&window)
    , m_parent(&parent) {
    // m_parent is a plain pointer, so its reference is counted by hand and given back in detach()
    // or, failing that, in the destructor.
    m_parent->AddRef();
    root.registerServer(window, *this);
    window.connectAccessibleValueChanged([this] { notifyValueChanged(); }, trackableInternals());
}

// Leaves m_window and m_parent null, which the methods below take as the sign of the root. m_root
// is also null until the root's own constructor sets it to itself.
AccessibilityServer::AccessibilityServer(Frame& frame, const String& name)
    : Object(name)
    , m_frame(&frame) {}

// An attached child holds a reference on this server, so the count can reach 0 only when the
// children still listed are detached ones. After detach() m_parent is already null, so the parent
// is not released twice.
AccessibilityServer::~AccessibilityServer() {
    m_children.clear();
    if (AccessibilityServer* parent = std::exchange(m_parent, nullptr))
        parent->Release();
}

// The pointers carry no reference of their own, and the list may still contain servers detached
// since the last prune.
std::vector<AccessibilityServer*> AccessibilityServer::childServers() const {
    std::vector<AccessibilityServer*> servers;
    servers.reserve(m_children.size());
    for (const auto& child : m_children)
        servers.push_back(child.get());
    return servers;
}

// A null window is no leaf, so neither the root nor a detached server counts as one.
bool AccessibilityServer::isLeaf(Window* window) {
    return window && !window->accessibilityIgnored();
}

// The id map lives in the root alone, whose override does the lookup. After detach() m_root is
// null and no id is found.
AccessibilityServer* AccessibilityServer::serverForChildId(const Variant& childId) {
    if (childId.type != Variant::VT_I4 || childId.lVal == CHILDID_SELF || !m_root)
        return nullptr;
    return m_root->serverForChildId(childId);
}

// detach() clears all three pointers, so a value change that arrives afterwards is dropped.
void AccessibilityServer::notifyValueChanged() {
    if (m_frame && m_root && m_window)
        m_root->notify(Accessible::EventValueChange, *m_window);
}

// A detached child has a null m_window and cannot match. A window that comes back before the next
// prune therefore gets a new server instead of the dead one.
AccessibilityServer* AccessibilityServer::childServerFor(const Window& window) const {
    for (const auto& child : m_children) {
        if (child->m_window == &window)
            return child.get();
    }
    return nullptr;
}

void AccessibilityServer::syncChild(Window& window, AccessibilityServerRootWin32& root) {
    AccessibilityServer* child = childServerFor(window);
    if (!child) {
        // The window may supply a server class of its own; null means the general one will do.
        child = window.createAccessibilityServer(*this, root);
        if (!child)
            child = new AccessibilityServer(*this, window, root);
        // A server made above starts with a count of 0, so this entry takes the reference that
        // keeps it alive.
        m_children.emplace_back(child);
    }
    // The walk stops at a leaf: clients see it as one object, whatever windows it is built from.
    if (isLeaf(&window))
        return;
    // The copy keeps the walk safe should a child window go meanwhile.
    const std::vector<Window*> children = window.childList();
    for (Window* grandChild : children)
        child->syncChild(*grandChild, root);
}

// Works from the bottom up. If an ignored panel holds only an ignored, empty box, the box returns
// true and is detached, the panel's list is then empty and the panel goes too. With a leaf inside
// the box, both stay as the path to it. A child detached earlier has no window and no children, so
// it drops out here as well.
bool AccessibilityServer::prune() {
    std::vector<ComPtr<AccessibilityServer>> kept;
    for (auto& child : m_children) {
        if (child->prune())
            child->detach();
        else
            kept.push_back(child);
    }
    m_children = std::move(kept);
    if (!m_children.empty())
        return false;
    // For the root this is true once it has no children, but syncTree() ignores the result, so an
    // empty root stays attached.
    return !isLeaf(m_window);
}

// Calling it again is harmless, as the null m_frame ends it at once.
void AccessibilityServer::detach() {
    if (!m_frame)
        return;
    // Keeps this server alive while its parent's reference goes.
    ComPtr<AccessibilityServer> self(this);
    // The list is moved out first, so m_children is already empty while the children detach, and
    // the local copy keeps each of them alive until it has let go of this server.
    const auto children = std::move(m_children);
    m_children.clear();
    for (const auto& child : children)
        child->detach();
    // Has to come before the pointers are cleared, since it needs both. The root has no window and
    // no entry to remove.
    if (m_root && m_window)
        m_root->unregisterServer(*m_window);
    m_root = nullptr;
    m_frame = nullptr;
    m_window = nullptr;
    if (AccessibilityServer* parent = std::exchange(m_parent, nullptr))
        parent->Release();
}

// Needs an attached server with a window, so callers test m_frame first; the root, which has no
// window, overrides this.
Rect AccessibilityServer::screenRect() const {
    return m_frame->frameToScreen(frameRect());
}

// Shifts the window's own bounds by its place in the frame: bounds from 0 to 99 at x position 20
// give 20 to 119. Rect takes left, right, top, bottom, in that order.
Rect AccessibilityServer::frameRect() const {
    const Rect bounds = m_window->accessibleBounds();
    const Point position = m_window->framePosition();
    return Rect(bounds.left + position.x, bounds.right + position.x, bounds.top + position.y,
                bounds.bottom + position.y);
}

HResult AccessibilityServer::resolve(const Variant& childId, AccessibilityServer*& target) {
    target = nullptr;
    if (childId.type != Variant::VT_I4)
        return E_INVALIDARG;
    if (!m_frame)
        return E_FAIL;
    if (childId.lVal == CHILDID_SELF) {
        target = this;
        return S_OK;
    }
    // Only ids from the root's map count here. A 1-based child position is understood by
    // get_accChild() alone.
    target = serverForChildId(childId);
    return target ? S_OK : E_INVALIDARG;
}

// ---- IUnknown, IDispatch ----

HResult AccessibilityServer::QueryInterface(InterfaceId iid, void** result) {
    if (!result)
        return E_POINTER;
    // The three interfaces share one pointer, because IAccessible serves for all of them.
    if (iid != InterfaceId::Unknown && iid != InterfaceId::Dispatch && iid != InterfaceId::Accessible) {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    // By COM's rule the caller owns a reference on the pointer it gets.
    AddRef();
    *result = static_cast<IAccessible*>(this);
    return S_OK;
}

std::uint32_t AccessibilityServer::AddRef() {
    return ++m_refCount;
}

std::uint32_t AccessibilityServer::Release() {
    // The new count is kept in a local because no member may be read after the delete.
    const std::uint32_t count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

// No type information is offered and names cannot be looked up or invoked, so clients have to call
// IAccessible's methods directly.
HResult AccessibilityServer::GetTypeInfoCount(std::uint32_t* count) {
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

HResult AccessibilityServer::GetTypeInfo(std::uint32_t, std::uint32_t, void** info) {
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HResult AccessibilityServer::GetIDsOfNames() {
    return E_NOTIMPL;
}

HResult AccessibilityServer::Invoke() {
    return E_NOTIMPL;
}

// ---- IAccessible ----

HResult AccessibilityServer::get_accParent(IAccessible** parent) {
    if (!parent)
        return E_INVALIDARG;
    *parent = nullptr;
    if (!m_frame)
        return E_FAIL;
    if (!m_parent)
        return S_FALSE;
    m_parent->AddRef();
    *parent = m_parent;
    return S_OK;
}

// Children detached since the last prune are still counted, which keeps the count in step with the
// positions get_accChild() accepts.
HResult AccessibilityServer::get_accChildCount(std::int32_t* count) {
    if (!count)
        return E_INVALIDARG;
    if (!m_frame)
        return E_FAIL;
    *count = static_cast<std::int32_t>(m_children.size());
    return S_OK;
}

HResult AccessibilityServer::get_accChild(Variant childId, IAccessible** child) {
    if (childId.type != Variant::VT_I4 || !child)
        return E_INVALIDARG;
    *child = nullptr;
    if (!m_frame)
        return E_FAIL;
    AccessibilityServer* found = nullptr;
    const std::int32_t id = childId.lVal;
    // With three children, ids 1 to 3 pick entries 0 to 2 of the list. Id 4 falls through to the
    // root's map and ends as E_INVALIDARG, while a negative window id can name a server anywhere
    // in the tree.
    if (id == CHILDID_SELF)
        found = this;
    else if (id >= 1 && static_cast<std::size_t>(id) <= m_children.size())
        found = m_children[static_cast<std::size_t>(id) - 1].get();
    else
        found = serverForChildId(childId);
    if (!found)
        return E_INVALIDARG;
    found->AddRef();
    *child = found;
    return S_OK;
}

HResult AccessibilityServer::get_accName(Variant childId, BStr* name) {
    if (childId.type != Variant::VT_I4 || !name)
        return E_INVALIDARG;
    *name = std::nullopt;
    if (!m_frame)
        return E_FAIL;
    // These ids have to be caught before answer(), which would look them up in the root's map,
    // find nothing and return E_INVALIDARG.
    if (childId.lVal == kValueTextId || childId.lVal == kTypeNameId) {
        if (!m_window)
            *name = String();
        else
            *name =
                childId.lVal == kValueTextId ? m_window->accessibleValue() : m_window->accessibleTypeName();
        return S_OK;
    }
    return answer(childId, name, &AccessibilityServer::get_accName, [this](BStr& out) {
        out = m_window ? m_window->accessibleName() : String();
        return S_OK;
    });
}

HResult AccessibilityServer::get_accValue(Variant childId, BStr* value) {
    if (childId.type != Variant::VT_I4 || !value)
        return E_INVALIDARG;
    *value = std::nullopt;
    if (!m_frame)
        return E_FAIL;
    // Handled ahead of answer() for the same reason as the extra ids in get_accName().
    if (childId.lVal == kRangeMinimumId || childId.lVal == kRangeMaximumId) {
        if (!m_window)
            *value = String();
        else
            *value = childId.lVal == kRangeMinimumId ? m_window->accessibleRangeMinimum()
                                                     : m_window->accessibleRangeMaximum();
        return S_OK;
    }
    return answer(childId, value, &AccessibilityServer::get_accValue, [this](BStr& out) {
        if (m_window)
            out = m_window->accessibleCurrentValue();
        // S_FALSE tells the client that there is no value, as opposed to an empty one.
        return out ? S_OK : S_FALSE;
    });
}

HResult AccessibilityServer::get_accDescription(Variant childId, BStr* description) {
    return answer(childId, description, &AccessibilityServer::get_accDescription, [this](BStr& out) {
        out = m_window ? m_window->toolTipText() : String();
        return S_OK;
    });
}

HResult AccessibilityServer::get_accRole(Variant childId, Variant* role) {
    return answer(childId, role, &AccessibilityServer::get_accRole, [this](Variant& out) {
        out = Variant::i4(m_window ? m_window->accessibleRole() : Accessible::RoleDocument);
        return S_OK;
    });
}

HResult AccessibilityServer::get_accState(Variant childId, Variant* state) {
    return answer(childId, state, &AccessibilityServer::get_accState,
                  [this](Variant& out) { return ownState(out); });
}

// Reached only through answer(), which has already checked that m_frame is set. The root has no
// window and reports no state bits.
HResult AccessibilityServer::ownState(Variant& state) {
    std::uint32_t bits = 0;
    if (m_window) {
        if (!m_window->isVisibleUpTo(nullptr))
            bits |= Accessible::StateInvisible;
        bits |= m_window->accessibleStateBits();
        // Disabled controls stay readable: screen readers skip unavailable
        // ones.
        if (!m_window->isEnabledUpTo(nullptr))
            bits |= Accessible::StateReadOnly;
        else if (isLeaf(m_window))
            bits |= Accessible::StateFocusable;
        // The focused window may name another window as its accessible focus target, so the target
        // is compared and not the focused window itself.
        Window* focus = m_frame->focusWindow();
        if (focus && focus->accessibleFocusTarget() == m_window)
            bits |= Accessible::StateFocused;
    }
    state = Variant::i4(static_cast<std::int32_t>(bits));
    return S_OK;
}

// The results are emptied even though there is no help, so that a caller does not read what was in
// them before.
HResult AccessibilityServer::get_accHelp(Variant, BStr* help) {
    if (help)
        *help = std::nullopt;
    return S_FALSE;
}

HResult AccessibilityServer::get_accHelpTopic(BStr* helpFile, Variant, std::int32_t* topic) {
    if (helpFile)
        *helpFile = std::nullopt;
    if (topic)
        *topic = 0;
    return S_FALSE;
}

HResult AccessibilityServer::get_accKeyboardShortcut(Variant childId, BStr* shortcut) {
    return answer(childId, shortcut, &AccessibilityServer::get_accKeyboardShortcut, [this](BStr& out) {
        if (!m_window)
            return E_FAIL;
        out = m_window->accessibleKeyboardShortcut();
        return out ? S_OK : S_FALSE;
    });
}

HResult AccessibilityServer::get_accFocus(Variant* child) {
    if (!child)
        return E_INVALIDARG;
    *child = Variant{};
    if (!m_frame)
        return E_FAIL;
    if (!m_window)
        return S_OK;
    Window* focus = m_frame->focusWindow();
    if (focus)
        focus = focus->accessibleFocusTarget();
    if (!focus)
        return S_OK;
    if (focus == m_window) {
        *child = Variant::self();
        return S_OK;
    }
    // Names just the direct child on the way to the focus; the client asks that child in turn to
    // get further down. The result stays empty if no child server leads there.
    if (m_window->isAncestorOf(focus, false)) {
        for (const auto& server : m_children) {
            if (server->m_window && server->m_window->isAncestorOf(focus, true)) {
                *child = dispatchOf(*server);
                break;
            }
        }
    }
    return S_OK;
}

HResult AccessibilityServer::get_accSelection(Variant* children) {
    if (!children)
        return E_INVALIDARG;
    *children = Variant{};
    return m_frame ? S_OK : E_FAIL;
}

HResult AccessibilityServer::get_accDefaultAction(Variant childId, BStr* action) {
    return answer(childId, action, &AccessibilityServer::get_accDefaultAction, [this](BStr& out) {
        if (m_window)
            out = m_window->accessibleDefaultAction();
        return out ? S_OK : S_FALSE;
    });
}

// Accepted without effect, so an attached server reports success and selects nothing.
HResult AccessibilityServer::accSelect(std::int32_t, Variant) {
    return m_frame ? S_OK : E_FAIL;
}

HResult AccessibilityServer::accLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                         std::int32_t* height, Variant childId) {
    if (childId.type != Variant::VT_I4 || !left || !top || !width || !height)
        return E_INVALIDARG;
    AccessibilityServer* target = nullptr;
    if (HResult hr = resolve(childId, target); hr != S_OK)
        return hr;
    // The server found measures itself, so its own screenRect() is the one that counts.
    if (target != this)
        return target->accLocation(left, top, width, height, Variant::self());
    writeLocation(screenRect(), left, top, width, height);
    return S_OK;
}

HResult AccessibilityServer::accNavigate(std::int32_t, Variant, Variant* end) {
    if (end)
        *end = Variant{};
    return DISP_E_MEMBERNOTFOUND;
}

// The first match in list order wins where children overlap. Detached children fail accLocation()
// and are passed over.
AccessibilityServer* AccessibilityServer::findChildAt(Point screenPoint) const {
    for (const auto& child : m_children) {
        std::int32_t left = 0, top = 0, width = 0, height = 0;
        if (child->accLocation(&left, &top, &width, &height, Variant::self()) != S_OK)
            continue;
        // Turns the size back into inclusive edges: left 10 and width 10 give right 19.
        if (containsInclusive(Rect(left, left + width - 1, top, top + height - 1), screenPoint))
            return child.get();
    }
    return nullptr;
}

HResult AccessibilityServer::accHitTest(std::int32_t x, std::int32_t y, Variant* child) {
    if (!child)
        return E_INVALIDARG;
    *child = Variant{};
    if (!m_frame)
        return E_FAIL;
    const Point point{x, y};
    if (!containsInclusive(screenRect(), point))
        return S_FALSE;
    // Goes one level down only; a client repeats the test on the child it gets until the answer is
    // the object itself.
    if (AccessibilityServer* found = findChildAt(point))
        *child = dispatchOf(*found);
    else
        *child = Variant::self();
    return S_OK;
}

HResult AccessibilityServer::accDoDefaultAction(Variant childId) {
    AccessibilityServer* target = nullptr;
    if (HResult hr = resolve(childId, target); hr != S_OK)
        return hr;
    if (target != this)
        return target->accDoDefaultAction(Variant::self());
    // The action may delete the window and so detach this server.
    ComPtr<AccessibilityServer> keep(this);
    // The root, which has no window, and a window that declines the action give the same error.
    return m_window && m_window->doAccessibleDefaultAction() ? S_OK : DISP_E_MEMBERNOTFOUND;
}

HResult AccessibilityServer::put_accName(Variant, const String&) {
    return E_NOTIMPL;
}

HResult AccessibilityServer::put_accValue(Variant childId, const String& value) {
    AccessibilityServer* target = nullptr;
    if (HResult hr = resolve(childId, target); hr != S_OK)
        return hr;
    if (target != this)
        return target->put_accValue(Variant::self(), value);
    // Held for the same reason as in accDoDefaultAction(): what the window does with the new value
    // may end in this server being detached.
    ComPtr<AccessibilityServer> keep(this);
    return m_window && m_window->setAccessibleValueFromText(value) ? S_OK : E_INVALIDARG;
}

} // namespace UI::Native
