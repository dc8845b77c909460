#!/usr/bin/python3
"""A screen reader's client of one toolkit window: finds the application by
name, the frame and its controls, reads and sets the slider's value through
Value, presses the button through Action, and moves the focus with Tab,
printing one line per answer for the test that started it.

    screen_reader_controls.py APPLICATION FRAME X-WINDOW

Exits 0 once every step answered; every wait is bounded (60 s).
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

BOUND_S = 60


def wait_until(what, condition):
    deadline = time.monotonic() + BOUND_S
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)
    sys.exit(f"waited {BOUND_S} s for {what}")


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name:
            return app
    return None


def walk(accessible):
    yield accessible
    for index in range(accessible.childCount):
        yield from walk(accessible.getChildAtIndex(index))


def main():
    app_name, frame_name, window = sys.argv[1:4]
    app = wait_until("the application " + app_name, lambda: application(app_name))
    frame = next(f for f in (app.getChildAtIndex(i) for i in range(app.childCount)) if f.name == frame_name)
    print("frame", frame.getRoleName(), frame.name)
    # A slider group's label and its slider share the name: the role tells
    # them apart.
    controls = {(node.getRoleName(), node.name): node for node in walk(frame) if node is not frame}
    for role, name in sorted(controls):
        print("control", role, name)

    slider = controls[("slider", "Gain")]
    gain = slider.queryValue()
    print("value", gain.currentValue, gain.minimumValue, gain.maximumValue)
    gain.currentValue = 7.5
    print("value after set", slider.queryValue().currentValue)

    action = controls[("push button", "Apply")].queryAction()
    print("action", action.nActions, action.getName(0), action.doAction(0))

    focused = []

    def on_focus(event):
        if event.detail1 == 1:
            focused.append(event.source)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=BOUND_S)
    subprocess.run(["xdotool", "key", "--window", window, "Tab"], check=True, timeout=BOUND_S)
    wait_until("a focus event", lambda: focused)
    print("focus", focused[0].getRoleName(), focused[0].name, focused[0].getState().contains(pyatspi.STATE_FOCUSED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
