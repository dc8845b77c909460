/*
 * Settles how pictures travel to the X server by asking the environment first, then the address at
 * the far end of the display's socket, and last the server's shared-memory extension. A forced GLX
 * ends the decision before the display is touched.
 */
#include "platform/linux/x11/PresenterChoice.h"

#include <X11/extensions/XShm.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace Platform::X11 {

namespace {

bool glForcedByEnvironment() {
    const char* value = std::getenv("KV_PRESENT_WITH_GL");
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace

bool isLocalConnection(Display* display) {
    if (!display)
        return false;
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    switch (address.ss_family) {
    case AF_UNIX:
        return true;
    case AF_INET: {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    case AF_INET6: {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
    }
    default:
        return false;
    }
}

Presenter choosePresenter(Display* display) {
    if (glForcedByEnvironment())
        return Presenter::GLX;
    // The local test goes first: it turns a null display away before the extension query uses it.
    return isLocalConnection(display) && XShmQueryExtension(display) ? Presenter::SharedMemoryImage
                                                                     : Presenter::GLX;
}

} // namespace Platform::X11
