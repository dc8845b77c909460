#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/accessibility/AccessibilityPlatform.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Time.h"

#include <algorithm>
#include <limits>

namespace UI::Native {

namespace {

// Window ids count down from here: below the extra ids a client may ask for
// (-13 to -16), which never reach the id map.
constexpr std::int32_t kFirstWindowId = -100;

} // namespace

AccessibilityServerRootWin32::AccessibilityServerRootWin32(Frame& frame,
                                                           std::shared_ptr<AccessibilityPlatform> platform)
    : AccessibilityServer(frame, String("AccessibilityServer (Top-Level)"))
    , m_platform(std::move(platform))
    , m_nextId(kFirstWindowId)
    , m_self(std::make_shared<AccessibilityServerRootWin32*>(this)) {
    m_root = this;
    // References taken and dropped while the tree builds must not bring the
    // count back to 0 and destroy the root.
    AddRef();
    syncTree();
    dropGuardReference();
}

AccessibilityServerRootWin32::~AccessibilityServerRootWin32() {
    *m_self = nullptr;
}

std::shared_ptr<AccessibilityServerRootWin32>
AccessibilityServerRootWin32::create(Frame& frame, std::shared_ptr<AccessibilityPlatform> platform) {
    auto* root = new AccessibilityServerRootWin32(frame, std::move(platform));
    root->AddRef();
    return std::shared_ptr<AccessibilityServerRootWin32>(
        root, [](AccessibilityServerRootWin32* r) { r->Release(); });
}

std::int32_t AccessibilityServerRootWin32::idOf(const Window& window) {
    const auto it = m_ids.find(&window);
    if (it != m_ids.end())
        return it->second;
    // A counter rather than the window's address: two live windows never
    // share an id, and an id never changes while its window lives. After
    // the last negative number the count starts over, passing ids in use.
    std::int32_t id = m_nextId;
    while (m_windowsById.count(id)) {
        id = id == std::numeric_limits<std::int32_t>::min() ? kFirstWindowId : id - 1;
    }
    m_nextId = id == std::numeric_limits<std::int32_t>::min() ? kFirstWindowId : id - 1;
    m_ids[&window] = id;
    m_windowsById[id] = &window;
    return id;
}

AccessibilityServer* AccessibilityServerRootWin32::serverOf(const Window& window) const {
    const auto it = m_serversByWindow.find(&window);
    return it == m_serversByWindow.end() ? nullptr : it->second;
}

AccessibilityServer* AccessibilityServerRootWin32::serverForChildId(const Variant& childId) {
    if (childId.type != Variant::VT_I4 || childId.lVal == CHILDID_SELF)
        return nullptr;
    const auto it = m_serversById.find(childId.lVal);
    return it == m_serversById.end() ? nullptr : it->second;
}

void AccessibilityServerRootWin32::registerServer(Window& window, AccessibilityServer& server) {
    m_serversByWindow[&window] = &server;
    m_serversById[idOf(window)] = &server;
}

void AccessibilityServerRootWin32::unregisterServer(Window& window) {
    const auto it = m_serversByWindow.find(&window);
    if (it == m_serversByWindow.end())
        return;
    m_serversByWindow.erase(it);
    m_serversById.erase(idOf(window));
}

Rect AccessibilityServerRootWin32::screenRect() const {
    const Size size = m_frame->size();
    return m_frame->frameToScreen(Rect(0, size.width - 1, 0, size.height - 1));
}

void AccessibilityServerRootWin32::notify(std::uint32_t event, const Window& window) {
    if (m_frame && m_platform)
        m_platform->notifyEvent({event, m_frame->nativeWindow(), OBJID_CLIENT, idOf(window)});
}

void AccessibilityServerRootWin32::requestTreeSync() {
    if (!m_frame || !m_platform || m_frame->nativeWindow() == 0)
        return;
    const std::uint32_t now = Util::tickCount();
    // Unsigned difference: right across the tick count's wrap.
    if (m_syncRequestedOnce && now - m_lastSyncRequest < kSyncIntervalMs)
        return;
    m_lastSyncRequest = now;
    m_syncRequestedOnce = true;
    m_platform->postSyncRequest(m_frame->nativeWindow());
}

void AccessibilityServerRootWin32::windowCreated(Window& window) {
    // The window is still being built (its class's own answers are not
    // there yet): the leaf test waits until the current event is done.
    if (!m_frame || !m_platform)
        return;
    const bool checkQueued = !m_createdWindows.empty();
    m_createdWindows.push_back(&window);
    if (checkQueued)
        return;
    std::weak_ptr<AccessibilityServerRootWin32*> self = m_self;
    m_platform->runSoon([self] {
        if (auto root = self.lock(); root && *root)
            (*root)->checkCreatedWindows();
    });
}

void AccessibilityServerRootWin32::checkCreatedWindows() {
    const std::vector<Window*> created = std::move(m_createdWindows);
    m_createdWindows.clear();
    if (std::any_of(created.begin(), created.end(), [](Window* window) { return isLeaf(window); }))
        requestTreeSync();
}

void AccessibilityServerRootWin32::windowRemoved(Window& window, bool removeTimers) {
    std::erase(m_createdWindows, &window);
    if (AccessibilityServer* server = serverOf(window)) {
        server->detach();
        if (m_frame && m_platform)
            m_platform->treeChanged(m_frame->nativeWindow());
    }
    // Leaving the frame for good (deleted, or moved to another frame): the
    // window's id is free for another window.
    if (removeTimers) {
        const auto it = m_ids.find(&window);
        if (it != m_ids.end()) {
            m_windowsById.erase(it->second);
            m_ids.erase(it);
        }
    }
}

void AccessibilityServerRootWin32::focusChanged(Window& window) {
    if (!m_frame)
        return;
    if (Window* target = window.accessibleFocusTarget())
        notify(Accessible::EventFocus, *target);
}

void AccessibilityServerRootWin32::syncNow() {
    if (!m_frame)
        return;
    syncTree();
    if (m_platform && m_frame->nativeWindow() != 0)
        m_platform->treeChanged(m_frame->nativeWindow());
}

void AccessibilityServerRootWin32::syncTree() {
    const std::vector<Window*> windows = m_frame->topLevelWindows();
    for (Window* window : windows) {
        if (window)
            syncChild(*window, *this);
    }
    prune();
}

void AccessibilityServerRootWin32::detach() {
    m_createdWindows.clear();
    AccessibilityServer::detach();
}

HResult AccessibilityServerRootWin32::get_accParent(IAccessible** parent) {
    if (!parent)
        return E_INVALIDARG;
    *parent = nullptr;
    // Nothing in this process stands above the host window's client area.
    return m_frame ? S_FALSE : E_FAIL;
}

HResult AccessibilityServerRootWin32::get_accName(Variant childId, BStr* name) {
    if (childId.type == Variant::VT_I4 && childId.lVal == CHILDID_SELF && name && m_frame) {
        *name = m_platform ? m_platform->windowTitle(*m_frame) : String();
        return S_OK;
    }
    return AccessibilityServer::get_accName(childId, name);
}

ComPtr<IAccessible> accessibleObjectOf(Frame& frame, std::int32_t objectId) {
    if (objectId != OBJID_CLIENT)
        return {};
    auto* root = dynamic_cast<AccessibilityServerRootWin32*>(frame.accessibilityRoot());
    return ComPtr<IAccessible>(root);
}

} // namespace UI::Native
