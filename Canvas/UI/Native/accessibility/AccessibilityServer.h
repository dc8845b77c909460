#pragma once

#include "Canvas/UI/Native/accessibility/IAccessible.h"

#include "params/Object.h"
#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/noncopyable.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace UI {

class Frame;
class Window;

namespace Native {

class AccessibilityServerRootWin32;

// One node of a frame's accessibility tree: what a client sees of one window
// (or, for the root, of the frame's client area). The answers come from the
// window's accessibility operations (UI::Window), so a widget class decides
// its own name, role, state, value and actions; the server adds what the tree
// knows: children, location on the screen, focus and hit testing.
//
// Servers are reference counted. A parent holds one reference on each child
// and each child one on its parent until it is detached; clients hold their
// own. A detached server (its window went, or the frame did) answers E_FAIL to
// every question until its last reference is released, and leaves its
// parent's list at the parent's next prune.
//
// User-interface thread only (the count alone is atomic).
class AccessibilityServer : public Object, public IAccessible {
public:
    AccessibilityServer(AccessibilityServer& parent, Window& window, AccessibilityServerRootWin32& root);
    ~AccessibilityServer() override;

    // The server a child id names: only a non-zero VT_I4 id is looked up, in
    // the root's id map.
    virtual AccessibilityServer* serverForChildId(const Variant& childId);

    Window* window() const { return m_window; }
    Frame* frame() const { return m_frame; }
    AccessibilityServer* parentServer() const { return m_parent; }
    std::vector<AccessibilityServer*> childServers() const;
    bool isDetached() const { return m_frame == nullptr; }

    // Makes or finds the child server of the window and, unless the window is
    // a leaf, of its children, depth first.
    void syncChild(Window& window, AccessibilityServerRootWin32& root);
    // Drops the children without a leaf below them; true when this server
    // should go too.
    bool prune();
    // Leaves the tree for good, with its subtree.
    void detach();

    // The window's rectangle on the screen (inclusive edges, the screen's
    // pixels); the root's is the frame's client area.
    virtual Rect screenRect() const;
    // The window's accessible rectangle in its frame.
    Rect frameRect() const;

    // ---- IUnknown, IDispatch ----
    HResult QueryInterface(InterfaceId iid, void** result) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HResult GetTypeInfoCount(std::uint32_t* count) override;
    HResult GetTypeInfo(std::uint32_t index, std::uint32_t locale, void** info) override;
    HResult GetIDsOfNames() override;
    HResult Invoke() override;

    // ---- IAccessible ----
    HResult get_accParent(IAccessible** parent) override;
    HResult get_accChildCount(std::int32_t* count) override;
    HResult get_accChild(Variant childId, IAccessible** child) override;
    HResult get_accName(Variant childId, BStr* name) override;
    HResult get_accValue(Variant childId, BStr* value) override;
    HResult get_accDescription(Variant childId, BStr* description) override;
    HResult get_accRole(Variant childId, Variant* role) override;
    HResult get_accState(Variant childId, Variant* state) override;
    HResult get_accHelp(Variant childId, BStr* help) override;
    HResult get_accHelpTopic(BStr* helpFile, Variant childId, std::int32_t* topic) override;
    HResult get_accKeyboardShortcut(Variant childId, BStr* shortcut) override;
    HResult get_accFocus(Variant* child) override;
    HResult get_accSelection(Variant* children) override;
    HResult get_accDefaultAction(Variant childId, BStr* action) override;
    HResult accSelect(std::int32_t flags, Variant childId) override;
    HResult accLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                        Variant childId) override;
    HResult accNavigate(std::int32_t direction, Variant start, Variant* end) override;
    HResult accHitTest(std::int32_t x, std::int32_t y, Variant* child) override;
    HResult accDoDefaultAction(Variant childId) override;
    HResult put_accName(Variant childId, const String& name) override;
    HResult put_accValue(Variant childId, const String& value) override;

    // Child ids a test tool reads a window's own texts and value range with.
    static constexpr std::int32_t kValueTextId = -13;
    static constexpr std::int32_t kRangeMinimumId = -14;
    static constexpr std::int32_t kRangeMaximumId = -15;
    static constexpr std::int32_t kTypeNameId = -16;

protected:
    // The root's own set-up: no parent, no window.
    AccessibilityServer(Frame& frame, const String& name);

    // For an operation on a child id: E_INVALIDARG for an id that is not
    // VT_I4, E_FAIL when detached, else S_OK with `target` the server the id
    // names (this one for 0). An id that names nothing gives E_INVALIDARG.
    HResult resolve(const Variant& childId, AccessibilityServer*& target);
    // The common course of a question about a child id: the checks of
    // resolve() and of the result pointer, then the question asked of the
    // server the id names with id 0 (`operation`, so that a server class's
    // own answer counts), or for this server, `own` with the emptied result.
    template <typename Result, typename Own>
    HResult answer(const Variant& childId, Result* result,
                   HResult (AccessibilityServer::*operation)(Variant, Result*), Own own) {
        if (childId.type != Variant::VT_I4 || !result)
            return E_INVALIDARG;
        *result = Result{};
        AccessibilityServer* target = nullptr;
        if (HResult hr = resolve(childId, target); hr != S_OK)
            return hr;
        if (target != this)
            return (target->*operation)(Variant::self(), result);
        return own(*result);
    }
    // Whether the window is a leaf: it exists and shows no children.
    static bool isLeaf(Window* window);
    // Lowers the count taken by AddRef without ever destroying the server:
    // for a constructor that guards itself against its own references.
    void dropGuardReference() { --m_refCount; }

    AccessibilityServerRootWin32* m_root = nullptr;
    Frame* m_frame = nullptr;
    Window* m_window = nullptr;

private:
    void notifyValueChanged();
    HResult ownState(Variant& state);
    // The first child server whose window is the window, or null.
    AccessibilityServer* childServerFor(const Window& window) const;
    AccessibilityServer* findChildAt(Point screenPoint) const;

    std::atomic<std::uint32_t> m_refCount{0};
    AccessibilityServer* m_parent = nullptr;
    std::vector<ComPtr<AccessibilityServer>> m_children;
};

} // namespace Native
} // namespace UI
