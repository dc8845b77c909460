#!/usr/bin/python3
"""Plays another X client that sends a window a ConfigureNotify of its own
making (XSendEvent), which any client may do.

Usage: send_configure.py WINDOW X Y WIDTH HEIGHT

Prints "sent" once the server has taken the event.
"""
import sys

from Xlib import X, display
from Xlib.protocol import event
import same_server  # noqa: F401  (python-xlib reaches the test's own server)

window_id, x, y, width, height = (int(value) for value in sys.argv[1:6])
d = display.Display()
window = d.create_resource_object("window", window_id)
forged = event.ConfigureNotify(window=window, event=window, above_sibling=X.NONE, x=x, y=y, width=width,
                               height=height, border_width=0, override=0)
window.send_event(forged, event_mask=X.StructureNotifyMask)
d.sync()
print("sent", flush=True)
