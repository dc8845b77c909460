"""What the tests' screen-reader clients share: finding an application in
the registry, walking an accessible's tree, and waiting on the bus for a
condition."""

import time

import pyatspi
from gi.repository import GLib

BOUND_S = 60


def applications_named(name):
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name:
            found.append(app)
    return found


def wait_until(what, condition, bound_s=BOUND_S):
    """Runs the client's main context until the condition holds; the bound
    only ends a hang."""
    deadline = time.monotonic() + bound_s
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        # One pass of whatever is due (events from the bus), then a short
        # pause: the other side is another process.
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)
    raise AssertionError(f"waited {bound_s} s for {what}")


def walk(accessible):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)
