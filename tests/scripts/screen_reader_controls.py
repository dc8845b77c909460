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

import pyatspi

sys.dont_write_bytecode = True  # nothing written beside the sources
from atspi_client import BOUND_S, applications_named, wait_until, walk  # noqa: E402


def main():
    app_name, frame_name, window = sys.argv[1:4]
    app = wait_until("the application " + app_name, lambda: (applications_named(app_name) or [None])[0])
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
