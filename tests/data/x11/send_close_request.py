#!/usr/bin/python3
"""Plays the window manager's close button: sends the window a WM_PROTOCOLS
client message asking WM_DELETE_WINDOW, as a window manager does, then an
Expose of the area (3, 4) 5 x 6, by which the receiver knows that the request
before it has been read.

Usage: send_close_request.py WINDOW

Prints "sent" once the server has taken both.
"""
import sys

from Xlib import X, display
from Xlib.protocol import event

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
message = event.ClientMessage(window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                              data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
# No event mask: the message goes to the client that made the window.
window.send_event(message, event_mask=X.NoEventMask)
window.send_event(event.Expose(window=window, x=3, y=4, width=5, height=6, count=0),
                  event_mask=X.ExposureMask)
d.sync()
print("sent", flush=True)
