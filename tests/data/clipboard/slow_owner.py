#!/usr/bin/python3
"""Owns CLIPBOARD as a hung or hostile program does: it never answers, or it
answers every request with INCR and then drips one byte at a time.

Usage: slow_owner.py MODE [DRIP_SECONDS]
  silent  takes every request and never answers it
  drip    answers every request with INCR (announcing 1 MiB), then sends a
          piece of one byte DRIP_SECONDS (default 0.1) after each deletion
          of the property, for ever

Prints "owning" once it owns the selection and "request TARGET" for every
request it gets; it runs until it loses the selection or is ended.
"""
import select
import sys
import time

from Xlib import X, display
from Xlib.protocol import event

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
print("owning", flush=True)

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
            sys.exit(0)
