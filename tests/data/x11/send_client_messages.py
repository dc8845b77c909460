#!/usr/bin/python3
"""Plays another X client that sends a window client messages (XSendEvent)
named after the toolkit's own in-process messages: the canvas update, the
timer tick and the accessibility sync, each once as the message type and
once as a WM_PROTOCOLS protocol. Then the window manager's close request,
and last an Expose of the area (3, 4) 5 x 6, by which the receiver knows
that everything before it has been read.

Usage: send_client_messages.py WINDOW

Prints "sent" once the server has taken them all.
"""
import sys

from Xlib import X, display
from Xlib.protocol import event
import same_server  # noqa: F401  (python-xlib reaches the test's own server)

NAMES = ("Quorlan_WM_KV_CANVAS_UPDATE", "Quorlan_WM_KV_SIMPLETIMER_NORMAL_PRIORITY_TICK",
         "Quorlan_WM_KV_CANVAS_SYNC_ACCESSIBILITY_TREE")

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))


def send_client_message(message_type, first):
    message = event.ClientMessage(window=window, client_type=d.intern_atom(message_type),
                                  data=(32, [first, X.CurrentTime, 0, 0, 0]))
    # No event mask: the message goes to the client that made the window.
    window.send_event(message, event_mask=X.NoEventMask)


for name in NAMES:
    send_client_message(name, 0)
    send_client_message("WM_PROTOCOLS", d.intern_atom(name))
send_client_message("WM_PROTOCOLS", d.intern_atom("WM_DELETE_WINDOW"))
window.send_event(event.Expose(window=window, x=3, y=4, width=5, height=6, count=0),
                  event_mask=X.ExposureMask)
d.sync()
print("sent", flush=True)
