#pragma once

#include "Canvas/UI/AccessibilityServerRoot.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace UI::Native {

class AccessibilityPlatform;

// The root of one frame's accessibility tree: the server of the frame's
// client area, whose children are the servers of the frame's top-level
// windows, and the frame's side of the bridge (AccessibilityServerRoot).
//
// The tree follows the window tree lazily. A new control asks for a sync,
// which the host window runs when the posted request arrives; requests are
// posted at most once per 3000 ms (later ones inside that time are dropped,
// the next sync picks their windows up). A removed window's server is
// detached at once. Every window has a child id, negative and unique among
// the frame's live windows, kept for the window's life: the tree's events and
// lookups name windows by it.
//
// User-interface thread only.
class AccessibilityServerRootWin32 : public AccessibilityServer, public AccessibilityServerRoot {
public:
    // Builds the whole tree. The caller takes the first reference (see
    // create()).
    AccessibilityServerRootWin32(Frame& frame, std::shared_ptr<AccessibilityPlatform> platform);
    ~AccessibilityServerRootWin32() override;

    // A root as the frame holds it: the shared owner holds one reference and
    // releases it when the frame lets go.
    static std::shared_ptr<AccessibilityServerRootWin32>
    create(Frame& frame, std::shared_ptr<AccessibilityPlatform> platform);

    // ---- AccessibilityServerRoot ----
    void windowCreated(Window& window) override;
    void windowRemoved(Window& window, bool removeTimers) override;
    void focusChanged(Window& window) override;
    void syncNow() override;
    void detach() override;

    AccessibilityServer* serverForChildId(const Variant& childId) override;
    Rect screenRect() const override;

    // The child id that names the window in events and lookups.
    std::int32_t idOf(const Window& window);
    AccessibilityServer* serverOf(const Window& window) const;
    // Raises an event for the window, when the tree still has a frame.
    void notify(std::uint32_t event, const Window& window);

    // Posts a tree sync unless one was posted less than 3000 ms ago.
    void requestTreeSync();

    HResult get_accParent(IAccessible** parent) override;
    HResult get_accName(Variant childId, BStr* name) override;

    static constexpr std::uint32_t kSyncIntervalMs = 3000;

private:
    friend class AccessibilityServer;

    // The sync itself, without telling the platform: the constructor's, when
    // the frame does not hold the root yet.
    void syncTree();
    void registerServer(Window& window, AccessibilityServer& server);
    void unregisterServer(Window& window);
    // Asks for a sync when one of the windows made since the last check
    // turned out a leaf once built.
    void checkCreatedWindows();

    std::shared_ptr<AccessibilityPlatform> m_platform;
    std::map<const Window*, AccessibilityServer*> m_serversByWindow;
    std::map<std::int32_t, AccessibilityServer*> m_serversById;
    std::map<const Window*, std::int32_t> m_ids;
    std::map<std::int32_t, const Window*> m_windowsById;
    std::int32_t m_nextId;
    std::uint32_t m_lastSyncRequest = 0;
    bool m_syncRequestedOnce = false;
    std::vector<Window*> m_createdWindows;
    // Ends with the root: a check queued on the platform finds it gone.
    std::shared_ptr<AccessibilityServerRootWin32*> m_self;
};

// What a client gets when it asks the frame's host window for an object:
// for the client area (OBJID_CLIENT) the root of the frame's tree, built on
// this first request; nothing for any other object id.
ComPtr<IAccessible> accessibleObjectOf(Frame& frame, std::int32_t objectId);

} // namespace UI::Native
