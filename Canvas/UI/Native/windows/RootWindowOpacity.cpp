#include "Canvas/UI/Native/windows/RootWindowOpacity.h"

#include "platform/WindowSystem.h"

#include <algorithm>

namespace UI::Native {

namespace {

// The faintest a window gets: still there to find and click.
constexpr std::uint8_t kLeastOpacity = 51;
// Owner chains are short; this only stops a chain that loops.
constexpr int kLongestOwnerChain = 32;

} // namespace

void setRootWindowOpacity(WindowHandle window, std::uint8_t alpha) {
    const auto system = Platform::WindowSystem::forCurrentThread();
    if (!system || !window)
        return;
    const Platform::WindowId root = system->topLevelOf(window);
    if (!root)
        return;
    // The top of the owner chain.
    Platform::WindowId owner = 0;
    Platform::WindowId next = system->ownerOf(root);
    for (int step = 0; next && next != root && step < kLongestOwnerChain; ++step) {
        owner = next;
        next = system->ownerOf(next);
    }
    if (!owner || owner == root)
        return;
    const auto area = system->geometry(owner);
    if (!area || area->width <= 0 || area->height <= 0)
        return;
    if (alpha == 255)
        system->setWindowOpacity(root, std::nullopt);
    else
        system->setWindowOpacity(root, std::max(alpha, kLeastOpacity));
}

} // namespace UI::Native
