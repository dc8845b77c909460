#pragma once

#include <X11/Xlib.h>

namespace Platform::X11 {

// How a window's picture reaches the X server.
enum class Presenter { SharedMemoryImage, GLX };

// The presentation that pays on this display: the image copy through a
// shared-memory segment (XShmPutImage) where the server runs on this machine
// and offers MIT-SHM, since it costs a sixth of a GLX upload and swap here
// and loads no GL driver; GLX otherwise. KV_PRESENT_WITH_GL set to anything
// but "" or "0" asks for GLX wherever it is offered.
Presenter choosePresenter(Display* display);

// Whether the connection to the server is a local socket or a loopback
// address: only then can the server attach this process's segments.
bool isLocalConnection(Display* display);

} // namespace Platform::X11
