#pragma once

#include "platform/ClipboardBackend.h"
#include "platform/FontEngine.h"

#include <functional>
#include <memory>

namespace Platform {

// What the platform hands the layers above it, as one value: the toolkit
// installs it whole (UI::ToolkitSeams). An empty member is a seam the
// platform leaves unfilled, and the toolkit then runs on that seam's
// fallback: no window system (headless), no font engine (every font
// measures and draws as one that failed to load), the in-process clipboard.
struct PlatformServices {
    // The window system back end's registration: its connection maker, the
    // desktop size and drag and drop (the library's loads the desktop
    // module, whose registerX11WindowSystem installs the X11 maker). A back
    // end cannot be taken back out, so an empty one leaves the registered one.
    std::function<void()> registerWindowSystem;
    std::shared_ptr<FontEngine> fontEngine;
    // The system clipboard. Whoever made this value calls its handOver as
    // the library unloads.
    std::shared_ptr<ClipboardBackend> clipboard;
};

// The Linux desktop: the X11 window system and its CLIPBOARD selection, and
// the FreeType and fontconfig font engine. The two back ends live in the
// desktop module beside the library, which stand-ins load at the first
// connection, font or clipboard use (a host's scan of the library loads
// neither); the library defines it.
PlatformServices linuxPlatform();

} // namespace Platform
