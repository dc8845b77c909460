#!/usr/bin/python3
"""The plug-in's editor as a screen reader sees it: the test host opens the
editor on the X display, and an accessibility client (pyatspi, as screen
readers use it) reads it from outside through the desktop's accessibility
bus.

    ScreenReaderEditorTest.py TESTHOST LIBRARY

Runs inside the private session of tests/support/accessibility-session.sh
(accessibility on, the registry running) on an X display of its own.
Every wait is for the event itself (the registry's answer, an event from
the bus, a file the fake browser writes), bounded generously.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import pyatspi

sys.dont_write_bytecode = True  # nothing written beside the sources
from atspi_client import BOUND_S, applications_named, wait_until, walk  # noqa: E402

TESTHOST = None
LIBRARY = None


class EventLog:
    """The events of the given kinds that arrive while it listens."""

    def __init__(self, *kinds):
        self.kinds = kinds
        self.events = []
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self.events.append, kind)

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self.events.append, kind)

    def first(self, what, test, since=0):
        """The first event from the index `since` on that passes the test."""
        return wait_until(what, lambda: next((e for e in self.events[since:] if test(e)), None))


class ScreenReaderSeesTheEditor(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        # A browser that records what it was asked to open, first on the
        # path: the help button opens the documentation with it.
        bin_folder = os.path.join(self.folder, "bin")
        os.mkdir(bin_folder)
        self.opened = os.path.join(self.folder, "opened")
        script = os.path.join(bin_folder, "xdg-open")
        with open(script, "w") as out:
            out.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{self.opened}.part"\nmv "{self.opened}.part" "{self.opened}"\n')
        os.chmod(script, 0o700)
        environment = dict(os.environ)
        environment["PATH"] = bin_folder + ":" + environment.get("PATH", "")
        environment["HOME"] = os.path.join(self.folder, "home")
        os.mkdir(environment["HOME"])
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            environment.pop(name, None)
        self.environment = environment
        self.start_host()

    def start_host(self):
        self.out_path = os.path.join(self.folder, "host.out")
        self.err_path = os.path.join(self.folder, "host.err")
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.host = subprocess.Popen(
                [TESTHOST, "--editor", "--pump-ms", "600000", LIBRARY], stdout=out, stderr=err, env=self.environment
            )
        self.editor_window = wait_until("the test host to open the editor", self.editor_window_id)

    def stop_host(self):
        self.host.send_signal(signal.SIGTERM)
        self.assertEqual(self.host.wait(timeout=BOUND_S), 0, self.host_output())
        wait_until("the registry to drop the test host", lambda: not applications_named("testhost"))

    def editor_origin(self):
        info = subprocess.run(
            ["xwininfo", "-id", self.editor_window], capture_output=True, text=True, timeout=BOUND_S
        ).stdout
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if line.strip().startswith("Absolute"))
        return int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])

    def tearDown(self):
        if self.host.poll() is None:
            self.host.kill()
            self.host.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def host_output(self):
        with open(self.out_path) as out, open(self.err_path) as err:
            return out.read() + err.read()

    def editor_window_id(self):
        if self.host.poll() is not None:
            raise AssertionError("the test host ended:\n" + self.host_output())
        tag = "Opened the editor: window "
        text = self.host_output()
        at = text.find(tag)
        if at < 0:
            return None
        return text[at + len(tag):].split()[0]

    def test_the_editor_is_read_followed_and_driven_from_outside(self):
        app = wait_until("the registry to list the test host", lambda: (applications_named("testhost") or [None])[0])
        self.assertEqual(app.getRole(), pyatspi.ROLE_APPLICATION)
        self.assertEqual(app.toolkitName, "Canvas")

        # Every host window of the editor is a frame (its tool tip's among
        # them, hidden): the editor's is the one that shows.
        frames = [app.getChildAtIndex(i) for i in range(app.childCount)]
        self.assertTrue(all(frame.getRole() == pyatspi.ROLE_FRAME for frame in frames))
        showing = [frame for frame in frames if frame.getState().contains(pyatspi.STATE_SHOWING)]
        # Named as the window system names the editor's window.
        title = subprocess.run(
            ["xprop", "-id", self.editor_window, "WM_NAME"], capture_output=True, text=True, timeout=BOUND_S
        ).stdout
        self.assertEqual([f'WM_NAME(STRING) = "{frame.name}"\n' for frame in showing], [title])
        frame = showing[0]
        self.assertEqual(frame.getIndexInParent(), frames.index(frame))
        self.assertEqual(frame.parent.name, app.name)

        named = {(node.name, node.getRoleName()) for node in walk(frame) if node.name}
        self.assertIn(("StatusText", "label"), named)
        self.assertIn(("Help", "push button"), named)
        help_button = next(node for node in walk(frame) if node.name == "Help")
        extents = help_button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(extents.width, 0)
        self.assertGreater(extents.height, 0)
        at_point = frame.queryComponent().getAccessibleAtPoint(
            extents.x + extents.width // 2, extents.y + extents.height // 2, pyatspi.DESKTOP_COORDS
        )
        self.assertIsNotNone(at_point)
        self.assertEqual(at_point.name, "Help")

        # The focus moves to the button a client asks for (the editor has no
        # Tab order of its own), and the bus tells the listeners where to.
        focus = EventLog("focus:", "object:state-changed:focused")
        try:
            subprocess.run(["xdotool", "windowfocus", "--sync", self.editor_window], check=True, timeout=BOUND_S)
            self.assertFalse(help_button.getState().contains(pyatspi.STATE_FOCUSED))
            self.assertTrue(help_button.queryComponent().grabFocus())
            event = focus.first(
                "a focus event from the editor",
                lambda e: e.type.startswith("object:state-changed:focused") and e.detail1 == 1,
            )
            self.assertEqual(event.host_application.name, "testhost")
            self.assertEqual(event.source.name, "Help")
            self.assertTrue(event.source.getState().contains(pyatspi.STATE_FOCUSED))
            focus.first("the focus: event", lambda e: e.type.startswith("focus") and e.source.name == "Help")
        finally:
            focus.close()

        # The button's action, from the bus. Without the documentation
        # installed (a fresh home) the editor says so in a message box: a
        # window of its own that joins the tree, and leaves it when it
        # closes.
        windows = EventLog("object:children-changed", "window:create")
        try:
            before = app.childCount
            action = help_button.queryAction()
            self.assertEqual(action.nActions, 1)
            self.assertEqual(action.getName(0), "Press")
            self.assertTrue(action.doAction(0))
            added = windows.first(
                "a window added to the application", lambda e: e.type.endswith(":add") and e.source.name == app.name
            )
            box = added.any_data
            self.assertEqual(box.getRole(), pyatspi.ROLE_FRAME)
            self.assertTrue(box.getState().contains(pyatspi.STATE_SHOWING))
            self.assertEqual(app.childCount, before + 1)
            windows.first("the window's creation", lambda e: e.type.startswith("window:create") and e.source.name == box.name)
            found = subprocess.run(
                ["xdotool", "search", "--name", "^" + box.name + "$"], capture_output=True, text=True, timeout=BOUND_S
            ).stdout.split()
            self.assertEqual(len(found), 1, f"the X windows named {box.name!r}: {found}")
            # The key's release goes to a window its press closed: xdotool
            # then fails, and only the closing counts.
            subprocess.run(["xdotool", "key", "--window", found[0], "Return"], timeout=BOUND_S, stderr=subprocess.DEVNULL)
            windows.first(
                "the window removed from the application",
                lambda e: e.type.endswith(":remove") and e.source.name == app.name,
            )
            self.assertEqual(app.childCount, before)
        finally:
            windows.close()
        self.assertFalse(os.path.exists(self.opened), "the help opened without its documents")

        # Closed, nothing of the editor stays with the registry.
        self.stop_host()

    def test_a_client_that_only_listens_hears_the_focus_move_on_a_click(self):
        # Where the Help button is in the editor's window, read from a first
        # host: a second one, whose tree nobody reads, is then only listened
        # to, as a screen reader waiting for events does.
        app = wait_until("the registry to list the test host", lambda: (applications_named("testhost") or [None])[0])
        frame = next(
            app.getChildAtIndex(i)
            for i in range(app.childCount)
            if app.getChildAtIndex(i).getState().contains(pyatspi.STATE_SHOWING)
        )
        help_button = next(node for node in walk(frame) if node.name == "Help")
        extents = help_button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        origin = self.editor_origin()
        offset = (extents.x - origin[0] + extents.width // 2, extents.y - origin[1] + extents.height // 2)
        self.stop_host()

        self.start_host()
        wait_until("the registry to list the second test host", lambda: applications_named("testhost"))
        focus = EventLog("focus:", "object:state-changed:focused")
        try:
            origin = self.editor_origin()
            subprocess.run(["xdotool", "windowfocus", "--sync", self.editor_window], check=True, timeout=BOUND_S)
            subprocess.run(
                ["xdotool", "mousemove", "--sync", str(origin[0] + offset[0]), str(origin[1] + offset[1]), "click", "1"],
                check=True,
                timeout=BOUND_S,
            )
            event = focus.first(
                "the focus to move to the clicked button",
                lambda e: e.type.startswith("object:state-changed:focused") and e.detail1 == 1,
            )
            self.assertEqual(event.host_application.name, "testhost")
            self.assertEqual(event.source.name, "Help")
            focus.first("the focus: event", lambda e: e.type.startswith("focus") and e.source.name == "Help")

            # Without the documentation (a fresh home) the help opens a box
            # that says so and takes the keyboard: its default button has
            # the focus, and the listener hears it move there.
            event = focus.first(
                "the box's default button to take the focus",
                lambda e: e.type.startswith("object:state-changed:focused") and e.detail1 == 1 and e.source.name == "OK",
            )
            button = event.source
            self.assertEqual(button.getRoleName(), "push button")
            box = button.parent
            while box.getRole() != pyatspi.ROLE_FRAME:
                box = box.parent
            self.assertEqual(box.name, "Unable to Launch Help")
            self.assertTrue(button.getState().contains(pyatspi.STATE_FOCUSED))
            focus.first("the box's focus: event", lambda e: e.type.startswith("focus") and e.source.name == "OK")

            # Once the box has closed, the focus is back on the button that
            # had it.
            since = len(focus.events)
            subprocess.run(["xdotool", "key", "Return"], check=True, timeout=BOUND_S)
            event = focus.first(
                "the focus back on the Help button",
                lambda e: e.type.startswith("focus") and e.source.name == "Help",
                since,
            )
            self.assertTrue(event.source.getState().contains(pyatspi.STATE_FOCUSED))
        finally:
            focus.close()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    if not os.environ.get("DISPLAY"):
        # As the other X tests: skipped without a display unless one is
        # required.
        if os.environ.get("KV_REQUIRE_X"):
            sys.exit("no X display, and KV_REQUIRE_X asks for one")
        print("skipped: no X display (scripts/test.sh runs this under Xvfb)")
        sys.exit(0)
    TESTHOST, LIBRARY = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
