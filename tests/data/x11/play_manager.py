#!/usr/bin/python3
"""Plays a window manager's part for one top-level window on a display where
none runs, one step a call, so that the test decides in which order the
window hears of them (fluxbox sizes a window it maximizes before it sets
_NET_WM_STATE, and a client may read the state in between).

Usage: play_manager.py WINDOW manage LEFT RIGHT TOP BOTTOM
           takes the window on: WM_STATE normal, the frame's extents in
           _NET_FRAME_EXTENTS, no _NET_WM_STATE
       play_manager.py WINDOW place X Y WIDTH HEIGHT
           moves and sizes the window, as the manager's ConfigureWindow does
       play_manager.py WINDOW state [NAME...]
           sets _NET_WM_STATE to the named states (MAXIMIZED_VERT, ...)

Prints "done" once the server has taken the step.
"""
import sys

from Xlib import X, Xatom, display
import same_server  # noqa: F401  (python-xlib reaches the test's own server)

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
step, values = sys.argv[2], sys.argv[3:]
if step == "manage":
    wm_state = d.intern_atom("WM_STATE")
    window.change_property(wm_state, wm_state, 32, [1, X.NONE])
    window.change_property(d.intern_atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL, 32, [int(v) for v in values])
    window.delete_property(d.intern_atom("_NET_WM_STATE"))
elif step == "place":
    x, y, width, height = (int(v) for v in values)
    window.configure(x=x, y=y, width=width, height=height)
elif step == "state":
    states = [d.intern_atom("_NET_WM_STATE_" + name) for name in values]
    window.change_property(d.intern_atom("_NET_WM_STATE"), Xatom.ATOM, 32, states)
else:
    sys.exit("unknown step " + step)
d.sync()
print("done", flush=True)
