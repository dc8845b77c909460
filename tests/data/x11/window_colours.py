#!/usr/bin/python3
"""Counts the distinct pixel values the window shows: one for a window
nobody draws, many for a drawn one.

Usage: window_colours.py WINDOW
"""
import sys

from Xlib import X, display

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
size = window.get_geometry()
image = window.get_image(0, 0, size.width, size.height, X.ZPixmap, 0xFFFFFFFF)
pixels = image.data
step = 4 if size.depth > 16 else 2
print(len({pixels[i:i + step] for i in range(0, len(pixels), step)}), flush=True)
