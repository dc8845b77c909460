#pragma once

#include <X11/Xlib.h>

namespace Platform::X11 {

// The SelectionNotify that answers a request: a refusal (no property) until
// the server of the selection has stored the data and sets the property.
inline XEvent selectionReplyTo(const XSelectionRequestEvent& request, Display* display) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    return reply;
}

// The property the data of a request goes into. Old requestors name none:
// the target then stands for it.
inline Atom replyPropertyOf(const XSelectionRequestEvent& request) {
    return request.property != None ? request.property : request.target;
}

} // namespace Platform::X11
