#!/usr/bin/python3
"""Owns CLIPBOARD as a hung or hostile program does: it never answers, or it
answers every request with INCR and then drips one byte at a time.

Usage: slow_owner.py MODE [DRIP_SECONDS]
  silent  takes every request and never answers it
  drip    answers every request with INCR (announcing 1 MiB), then sends a
          piece of one byte DRIP_SECONDS (default 0.1) after each deletion
          of the property, for ever

Prints "owning WINDOW" once it owns the selection and "request TARGET" for
every request it gets; it runs until it loses the selection or is ended. On
standard error it says when and to whom it lost the selection (the new
owner's window and, where the server tells, its process), so that a test
that finds the owner gone can tell who took it, and on SIGUSR1 where it is.
"""
import faulthandler
import os
import select
import signal
import sys
import time

from Xlib import X, display
from Xlib.protocol import event

# The shared helper beside the X scripts: python-xlib reaches the test's own server.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
import same_server  # noqa: E402,F401

# A test that waited for it in vain asks where it is (SIGUSR1): the stack goes
# to standard error.
faulthandler.register(signal.SIGUSR1)

mode = sys.argv[1]
drip = float(sys.argv[2]) if len(sys.argv) > 2 else 0.1

d = display.Display()
window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
clipboard = d.intern_atom("CLIPBOARD")
incr = d.intern_atom("INCR")
window.set_selection_owner(clipboard, X.CurrentTime)
d.sync()
if d.get_selection_owner(clipboard) != window:
    print("not owning", flush=True)
    sys.exit(1)
print("owning", window.id, flush=True)


def describe_owner(owner):
    """The window and, where the server's resource extension tells, the
    process of the client that owns it."""
    owner = getattr(owner, "id", owner)
    if owner == X.NONE:
        return "nobody (the owner window is gone or the owner gave it up)"
    text = "window %d" % owner
    try:
        from Xlib.ext import res
        if d.has_extension(res.extname):
            ids = d.res_query_client_ids([{"client": owner, "mask": res.LocalClientPIDMask}])
            for client in ids.ids:
                if client.spec.mask == res.LocalClientPIDMask and client.value:
                    pid = client.value[0]
                    with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                        command = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
                    text += " of process %d (%s)" % (pid, command)
    except Exception as error:  # only a description: the exit must not fail
        text += " (its process unknown: %s)" % error
    return text

# INCR transfers under way: requestor window id -> {"window", "property",
# "type", "due"}; "due" is when the next byte goes, None while the requestor
# has not deleted the last piece.
transfers = {}


def start_drip(request):
    prop = request.property or request.target
    requestor = request.requestor
    requestor.change_attributes(event_mask=X.PropertyChangeMask)
    requestor.change_property(prop, incr, 32, [1 << 20])
    reply = event.SelectionNotify(time=request.time, requestor=requestor, selection=request.selection,
                                  target=request.target, property=prop)
    requestor.send_event(reply, event_mask=0)
    transfers[requestor.id] = {"window": requestor, "property": prop, "type": request.target, "due": None}
    d.flush()


while True:
    now = time.monotonic()
    for transfer in transfers.values():
        if transfer["due"] is not None and transfer["due"] <= now:
            transfer["window"].change_property(transfer["property"], transfer["type"], 8, b"x")
            transfer["due"] = None
    d.flush()
    dues = [t["due"] for t in transfers.values() if t["due"] is not None]
    if not d.pending_events():
        select.select([d], [], [], max(0.0, min(dues) - time.monotonic()) if dues else None)
    while d.pending_events():
        e = d.next_event()
        if e.type == X.SelectionRequest:
            print("request", d.get_atom_name(e.target), flush=True)
            if mode == "drip":
                start_drip(e)
        elif e.type == X.PropertyNotify and e.state == X.PropertyDelete:
            transfer = transfers.get(e.window.id)
            if transfer and transfer["property"] == e.atom:
                transfer["due"] = time.monotonic() + drip
        elif e.type == X.SelectionClear:
            owner = d.get_selection_owner(clipboard)
            print("lost CLIPBOARD at server time %d to %s" % (e.time, describe_owner(owner)),
                  file=sys.stderr, flush=True)
            sys.exit(0)
