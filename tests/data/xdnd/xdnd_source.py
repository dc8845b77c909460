#!/usr/bin/python3
"""Plays another program's drag source against one X window over XDND 5.

Usage: xdnd_source.py SPEC_JSON
  target   the window id to drag over
  types    the type names offered (more than three go to XdndTypeList)
  data     {type: text}, or {type: {"repeat": line, "count": n}} for a big
           list; served from XdndSelection (INCR above 64 KiB)
  steps    any of "enter", "position", "foreign-position", "drop",
           "foreign-drop", "leave", in order
  stray    when true, every data request first gets a refusal that
           answers another request (another target)

Prints one line per answer: "aware N", "status ACCEPT ACTION",
"finished SUCCESS ACTION", "foreign-reply NAME" (an answer sent to the
second window, which never takes part in the drag), "timeout WHAT"; and at
the end "answers STATUSES FINISHES", the counts of every XdndStatus and
XdndFinished the source received.
"""
import json
import os
import select
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

# The shared helper beside the X scripts: python-xlib reaches the test's own server.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
import same_server  # noqa: E402,F401

CHUNK = 64 * 1024
TIMEOUT = 60.0

spec = json.loads(sys.argv[1])
d = display.Display()
root = d.screen().root
target = d.create_resource_object("window", int(spec["target"]))
source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent,
                            event_mask=X.PropertyChangeMask)
foreign = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)


def atom(name):
    return d.intern_atom(name)


def name(value):
    return d.get_atom_name(value) if value else "None"


def payload(value):
    if isinstance(value, dict):
        return (value["repeat"] * value["count"]).encode()
    return value.encode()


types = [atom(t) for t in spec["types"]]
data = {atom(t): payload(v) for t, v in spec.get("data", {}).items()}
incr_sends = {}  # (requestor id, property) -> remaining bytes
answers = {"XdndStatus": 0, "XdndFinished": 0}

aware = target.get_full_property(atom("XdndAware"), Xatom.ATOM)
print("aware", aware.value[0] if aware else 0, flush=True)


def send(window, message, values, sender=source):
    values = [sender.id] + values + [0] * (4 - len(values))
    ev = event.ClientMessage(window=window, client_type=atom(message), data=(32, values))
    window.send_event(ev, event_mask=0)
    d.flush()


def serve(request):
    prop = request.property or request.target
    requestor = request.requestor
    if spec.get("stray") and request.target != atom("TARGETS"):
        stray = event.SelectionNotify(time=request.time, requestor=requestor, selection=request.selection,
                                      target=atom("TARGETS"), property=X.NONE)
        requestor.send_event(stray, event_mask=0)
    reply_prop = X.NONE
    if request.target == atom("TARGETS"):
        requestor.change_property(prop, Xatom.ATOM, 32, types + [atom("TARGETS")])
        reply_prop = prop
    elif request.target in data:
        bytes_ = data[request.target]
        if len(bytes_) > CHUNK:
            requestor.change_attributes(event_mask=X.PropertyChangeMask)
            requestor.change_property(prop, atom("INCR"), 32, [len(bytes_)])
            incr_sends[(requestor.id, prop)] = (requestor, request.target, bytes_)
        else:
            requestor.change_property(prop, request.target, 8, bytes_)
        reply_prop = prop
    notify = event.SelectionNotify(time=request.time, requestor=requestor, selection=request.selection,
                                   target=request.target, property=reply_prop)
    requestor.send_event(notify, event_mask=0)
    d.flush()


def continue_incr(ev):
    key = (ev.window.id, ev.atom)
    if ev.state != X.PropertyDelete or key not in incr_sends:
        return
    requestor, type_, rest = incr_sends[key]
    piece, rest = rest[:CHUNK], rest[CHUNK:]
    requestor.change_property(ev.atom, type_, 8, piece)
    if piece:
        incr_sends[key] = (requestor, type_, rest)
    else:
        del incr_sends[key]
    d.flush()


def take(ev):
    """Serves the selection and counts the answers; true for a client
    message to the source window."""
    if ev.type == X.SelectionRequest:
        serve(ev)
    elif ev.type == X.PropertyNotify:
        continue_incr(ev)
    elif ev.type == X.ClientMessage:
        if ev.window.id == foreign.id:
            print("foreign-reply", name(ev.client_type), flush=True)
        else:
            kind = name(ev.client_type)
            answers[kind] = answers.get(kind, 0) + 1
            return True
    return False


def wait_for(message):
    """Serves the selection until a client message of the type reaches
    the source window."""
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        if not d.pending_events():
            select.select([d], [], [], max(0.0, deadline - time.time()))
            continue
        ev = d.next_event()
        if take(ev) and ev.client_type == atom(message):
            return ev
    print("timeout", message, flush=True)
    sys.exit(1)


source.set_selection_owner(atom("XdndSelection"), X.CurrentTime)
if len(types) > 3:
    source.change_property(atom("XdndTypeList"), Xatom.ATOM, 32, types)
d.sync()

geometry = target.get_geometry()
origin = target.translate_coords(root, 0, 0)
x, y = -origin.x + geometry.width // 2, -origin.y + geometry.height // 2
for step in spec["steps"]:
    if step == "enter":
        firsts = (types + [0, 0, 0])[:3]
        send(target, "XdndEnter", [(5 << 24) | (1 if len(types) > 3 else 0)] + firsts)
    elif step == "position":
        send(target, "XdndPosition", [0, (x << 16) | y, X.CurrentTime, atom("XdndActionCopy")])
        ev = wait_for("XdndStatus")
        print("status", ev.data[1][1] & 1, name(ev.data[1][4]), flush=True)
    elif step == "foreign-position":
        send(target, "XdndPosition", [0, (x << 16) | y, X.CurrentTime, atom("XdndActionCopy")], foreign)
    elif step == "foreign-drop":
        send(target, "XdndDrop", [0, X.CurrentTime], foreign)
    elif step == "drop":
        send(target, "XdndDrop", [0, X.CurrentTime])
        ev = wait_for("XdndFinished")
        print("finished", ev.data[1][1] & 1, name(ev.data[1][2]), flush=True)
    elif step == "leave":
        send(target, "XdndLeave", [0])
d.sync()
# Every answer to an earlier message arrived before the last one waited for.
while d.pending_events():
    take(d.next_event())
print("answers", answers["XdndStatus"], answers["XdndFinished"], flush=True)
