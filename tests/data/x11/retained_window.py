#!/usr/bin/python3
"""Plays a host that keeps no connection of its own to the server: makes a
mapped top-level window of the size, which the server keeps after this
client has gone (close-down mode RetainPermanent), as the parent for a
plug-in's editor.

Usage: retained_window.py WIDTH HEIGHT

Prints the window's id in decimal.
"""
import sys

from Xlib import X, display

d = display.Display()
screen = d.screen()
window = screen.root.create_window(40, 40, int(sys.argv[1]), int(sys.argv[2]), 0, screen.root_depth,
                                   X.InputOutput, X.CopyFromParent, background_pixel=screen.white_pixel)
window.set_wm_name("retained parent")
window.map()
d.set_close_down_mode(X.RetainPermanent)
d.sync()
print(window.id, flush=True)
d.close()
