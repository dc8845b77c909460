#!/usr/bin/python3
"""A screen reader's client that only listens: it reads nothing of the
application's windows, registers for focus changes, prints "listening", and
prints the first object that gains the focus.

    screen_reader_focus_listener.py

Exits 0 once the focus event came; every wait is bounded (60 s).
"""

import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written beside the sources
from atspi_client import wait_until  # noqa: E402


def main():
    focused = []

    def on_focus(event):
        if event.detail1 == 1:
            focused.append(event.source)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    print("listening", flush=True)
    wait_until("a focus event", lambda: focused)
    print("focus", focused[0].getRoleName(), focused[0].name, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
