#!/usr/bin/python3
"""Plays another program's XDND 5 drop target for a drag of ours.

Usage: xdnd_target.py MODE TYPE
  Maps an XdndAware window at (300, 0) 100x100, waits for our drag to take
  the XdndSelection, then with the XTEST extension presses the left button,
  moves the pointer over the window and, after accepting the first position
  for copying, either releases the button ("drop": reads TYPE at the drop
  and finishes) or presses Escape ("escape").

Prints "enter TYPES...", "data TEXT", "leave", "drop", "timeout WHAT".
"""
import os
import select
import sys
import time

from Xlib import X, XK, Xatom, display
from Xlib.ext import xfixes, xtest
from Xlib.protocol import event

# The shared helper beside the X scripts: python-xlib reaches the test's own server.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
import same_server  # noqa: E402,F401

TIMEOUT = 60.0
mode, wanted = sys.argv[1], sys.argv[2]
d = display.Display()
root = d.screen().root
window = root.create_window(300, 0, 100, 100, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                            override_redirect=True,
                            event_mask=X.StructureNotifyMask | X.PropertyChangeMask)


def atom(name):
    return d.intern_atom(name)


def name(value):
    return d.get_atom_name(value) if value else "None"


window.change_property(atom("XdndAware"), Xatom.ATOM, 32, [5])
window.map()
d.xfixes_select_selection_input(root, atom("XdndSelection"), xfixes.XFixesSetSelectionOwnerNotifyMask)
d.sync()


def next_event(what, deadline):
    while time.time() < deadline:
        if d.pending_events():
            return d.next_event()
        select.select([d], [], [], max(0.0, deadline - time.time()))
    print("timeout", what, flush=True)
    release()
    sys.exit(1)


def release():
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()


deadline = time.time() + TIMEOUT
mapped = False
while not mapped:
    mapped = next_event("map", deadline).type == X.MapNotify
# Our drag takes the selection when it starts.
while d.get_selection_owner(atom("XdndSelection")) == X.NONE:
    next_event("drag start", deadline)

xtest.fake_input(d, X.ButtonPress, 1)
xtest.fake_input(d, X.MotionNotify, x=350, y=50)
d.sync()

source = None
answered = False
while True:
    ev = next_event("drag", deadline)
    if ev.type != X.ClientMessage:
        continue
    kind = name(ev.client_type)
    values = ev.data[1]
    if kind == "XdndEnter":
        source = d.create_resource_object("window", values[0])
        print("enter", *[name(t) for t in values[2:5] if t], flush=True)
    elif kind == "XdndPosition":
        status = event.ClientMessage(window=source, client_type=atom("XdndStatus"),
                                     data=(32, [window.id, 1 | 2, 0, 0, atom("XdndActionCopy")]))
        source.send_event(status, event_mask=0)
        d.sync()
        if not answered:
            answered = True
            if mode == "drop":
                release()
            else:
                escape = d.keysym_to_keycode(XK.string_to_keysym("Escape"))
                xtest.fake_input(d, X.KeyPress, escape)
                xtest.fake_input(d, X.KeyRelease, escape)
                d.sync()
    elif kind == "XdndLeave":
        print("leave", flush=True)
        release()
        break
    elif kind == "XdndDrop":
        print("drop", flush=True)
        window.convert_selection(atom("XdndSelection"), atom(wanted), atom("DATA"), values[2])
        d.flush()
        while True:
            reply = next_event("data", deadline)
            if reply.type == X.SelectionNotify:
                break
        prop = window.get_full_property(atom("DATA"), X.AnyPropertyType) if reply.property else None
        print("data", prop.value.decode().replace("\r\n", " ").strip() if prop else "(none)", flush=True)
        finished = event.ClientMessage(window=source, client_type=atom("XdndFinished"),
                                       data=(32, [window.id, 1, atom("XdndActionCopy"), 0, 0]))
        source.send_event(finished, event_mask=0)
        d.sync()
        break
