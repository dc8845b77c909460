#!/usr/bin/python3
"""Plays another X client that grabs the pointer on the root window and
lets it go at once.

Usage: grab_pointer.py

Prints the grab's status: "GrabSuccess", "AlreadyGrabbed", "GrabInvalidTime",
"GrabNotViewable" or "GrabFrozen".
"""
from Xlib import X, display
import same_server  # noqa: F401  (python-xlib reaches the test's own server)

STATUS = {X.GrabSuccess: "GrabSuccess", X.AlreadyGrabbed: "AlreadyGrabbed",
          X.GrabInvalidTime: "GrabInvalidTime", X.GrabNotViewable: "GrabNotViewable",
          X.GrabFrozen: "GrabFrozen"}

d = display.Display()
root = d.screen().root
status = root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                           X.CurrentTime)
d.ungrab_pointer(X.CurrentTime)
d.sync()
print(STATUS.get(status, str(status)), flush=True)
