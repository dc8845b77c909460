#!/usr/bin/python3
"""Presses keys by their key codes through XTEST, as a keyboard does: the
server reads them with its layout, and no tool maps a key of its own or
changes the layout's group on the way (xdotool locks the first group).

Usage: press_keys.py KEY...

A number presses the key of that code and lets it go; +N holds it down,
-N lets it go.
"""
import sys

from Xlib import X, display
from Xlib.ext import xtest

d = display.Display()
for key in sys.argv[1:]:
    code = int(key.lstrip("+-"))
    if not key.startswith("-"):
        xtest.fake_input(d, X.KeyPress, code)
    if not key.startswith("+"):
        xtest.fake_input(d, X.KeyRelease, code)
d.sync()
