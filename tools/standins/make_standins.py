#!/usr/bin/env python3
"""Draws the editor's stand-in images from one table.

Every image the editor loads from "png/..." is listed in TABLE with its size
and a simple look (a flat fill, a framed fill, or a glyph drawn from
straight strokes), so that the same table always gives the same files byte
for byte. Each has a double-density twin, "<name>@2x.png", of twice the
width and height: the same picture drawn at that size (borders and strokes
stay one pixel wide), for displays of scale 2. Only the Python standard
library is used.

    make_standins.py write <resources folder>   writes every image below <folder>/png
    make_standins.py check <resources folder>   exit 1 when a file is missing, has
                                                another size or other pixels
    make_standins.py list [<file>]              "path<TAB>width<TAB>height", one a line,
                                                into <file> or to the output
"""

import struct
import sys
import zlib
from pathlib import Path

# Colours are 0xAARRGGBB.
CLEAR = 0x00000000
WHITE = 0xFFFFFFFF
INK = 0xFFD8D8D8
FRAME = 0xFF5A5C60
FACE = 0xFF3A3B40
FACE_PRESSED = 0xFF2A2B2F
HOVER = 0xFF4C4E54
HOVER_PRESSED = 0xFF34363B
BLUE = 0xFF3C78C8
BLUE_PRESSED = 0xFF2C5E9E
PLUM = 0xFF7A4A78
PLUM_PRESSED = 0xFF5E3A5C
RED = 0xFFC83C3C
RED_PRESSED = 0xFF9E2C2C
POPOVER = 0xFFE8E8EA
POPOVER_PRESSED = 0xFFC8C8CC
TRACK_LIGHT = 0xFF323338  # the light scroll-bar capsule
TRACK_DARK = 0x33000000  # the dark one: black at alpha 0x33
HANDLE = 0xFF8A8C92

# Glyph strokes in a 0..1 square: (x0, y0, x1, y1).
QUESTION_MARK = [(0.3, 0.25, 0.5, 0.15), (0.5, 0.15, 0.7, 0.25), (0.7, 0.25, 0.7, 0.4),
                 (0.7, 0.4, 0.5, 0.55), (0.5, 0.55, 0.5, 0.65), (0.5, 0.8, 0.5, 0.85)]
GEAR = [(0.5, 0.1, 0.5, 0.9), (0.1, 0.5, 0.9, 0.5), (0.22, 0.22, 0.78, 0.78), (0.22, 0.78, 0.78, 0.22)]
CROSS = [(0.25, 0.25, 0.75, 0.75), (0.25, 0.75, 0.75, 0.25)]
PLUS = [(0.5, 0.2, 0.5, 0.8), (0.2, 0.5, 0.8, 0.5)]
MINUS = [(0.2, 0.5, 0.8, 0.5)]
DOWN_ARROW = [(0.2, 0.35, 0.5, 0.7), (0.5, 0.7, 0.8, 0.35)]
UP_ARROW = [(0.2, 0.65, 0.5, 0.3), (0.5, 0.3, 0.8, 0.65)]
RIGHT_ARROW = [(0.3, 0.15, 0.75, 0.5), (0.75, 0.5, 0.3, 0.85)]
LEFT_ARROW = [(0.7, 0.15, 0.25, 0.5), (0.25, 0.5, 0.7, 0.85)]
TRASH = [(0.2, 0.25, 0.8, 0.25), (0.3, 0.25, 0.35, 0.85), (0.35, 0.85, 0.65, 0.85), (0.65, 0.85, 0.7, 0.25),
         (0.4, 0.15, 0.6, 0.15)]
AIRPLANE = [(0.15, 0.5, 0.85, 0.2), (0.85, 0.2, 0.55, 0.85), (0.55, 0.85, 0.45, 0.6), (0.45, 0.6, 0.15, 0.5),
            (0.45, 0.6, 0.85, 0.2)]
LIST = [(0.2, 0.3, 0.8, 0.3), (0.2, 0.5, 0.8, 0.5), (0.2, 0.7, 0.8, 0.7)]
CLOCK = [(0.2, 0.2, 0.8, 0.2), (0.8, 0.2, 0.8, 0.8), (0.8, 0.8, 0.2, 0.8), (0.2, 0.8, 0.2, 0.2),
         (0.5, 0.5, 0.5, 0.3), (0.5, 0.5, 0.65, 0.5)]
CHECK = [(0.2, 0.5, 0.42, 0.75), (0.42, 0.75, 0.8, 0.25)]
LINK = [(0.1, 0.5, 0.45, 0.5), (0.55, 0.5, 0.9, 0.5)]
LOUPE = [(0.2, 0.2, 0.6, 0.2), (0.6, 0.2, 0.6, 0.6), (0.6, 0.6, 0.2, 0.6), (0.2, 0.6, 0.2, 0.2),
         (0.6, 0.6, 0.85, 0.85)]
LOG_CURVE = [(0.05, 0.9, 0.2, 0.4), (0.2, 0.4, 0.5, 0.2), (0.5, 0.2, 0.95, 0.1)]
LIN_CURVE = [(0.05, 0.9, 0.95, 0.1)]
COS_CURVE = [(0.05, 0.9, 0.3, 0.75), (0.3, 0.75, 0.7, 0.25), (0.7, 0.25, 0.95, 0.1)]
EQP_CURVE = [(0.05, 0.9, 0.25, 0.45), (0.25, 0.45, 0.6, 0.15), (0.6, 0.15, 0.95, 0.1)]
# "Qx" from lines.
LOGO = [(0.1, 0.2, 0.4, 0.2), (0.4, 0.2, 0.4, 0.8), (0.4, 0.8, 0.1, 0.8), (0.1, 0.8, 0.1, 0.2),
        (0.3, 0.65, 0.45, 0.9), (0.55, 0.35, 0.9, 0.8), (0.55, 0.8, 0.9, 0.35)]
# The maker's mark: a ring with a tail, then a row of level bars.
MAKER_MARK = [(0.08, 0.1, 0.22, 0.1), (0.22, 0.1, 0.28, 0.3), (0.28, 0.3, 0.28, 0.7), (0.28, 0.7, 0.22, 0.9),
              (0.22, 0.9, 0.08, 0.9), (0.08, 0.9, 0.02, 0.7), (0.02, 0.7, 0.02, 0.3), (0.02, 0.3, 0.08, 0.1),
              (0.17, 0.65, 0.3, 1.0),
              (0.40, 0.45, 0.40, 0.55), (0.47, 0.3, 0.47, 0.7), (0.54, 0.15, 0.54, 0.85), (0.61, 0.0, 0.61, 1.0),
              (0.68, 0.2, 0.68, 0.8), (0.75, 0.35, 0.75, 0.65), (0.82, 0.25, 0.82, 0.75), (0.89, 0.4, 0.89, 0.6),
              (0.96, 0.45, 0.96, 0.55)]
# A speaker and a link state mark for the status images.
SPEAKER = [(0.03, 0.35, 0.06, 0.35), (0.06, 0.35, 0.09, 0.15), (0.09, 0.15, 0.09, 0.85),
           (0.09, 0.85, 0.06, 0.65), (0.06, 0.65, 0.03, 0.65), (0.03, 0.65, 0.03, 0.35)]
WAVES = [(0.12, 0.35, 0.13, 0.65), (0.15, 0.2, 0.16, 0.8)]
BROKEN = [(0.12, 0.3, 0.16, 0.7), (0.12, 0.7, 0.16, 0.3)]
BAR_GAP = [(0.22, 0.5, 0.55, 0.5), (0.65, 0.5, 0.95, 0.5)]
BAR_FULL = [(0.22, 0.5, 0.95, 0.5)]
BAR_WAIT = [(0.22, 0.5, 0.3, 0.5), (0.4, 0.5, 0.48, 0.5), (0.58, 0.5, 0.66, 0.5), (0.76, 0.5, 0.84, 0.5)]


def fill(colour):
    return ("fill", colour)


def frame(face, border):
    return ("frame", face, border)


def glyph(face, ink, strokes):
    return ("glyph", face, ink, strokes)


def build_table():
    table = []

    def add(path, width, height, look):
        table.append(("png/" + path, width, height, look))

    # Icon buttons: four states per base name.
    icon_sets = [
        ("Help/QuestionMark", 24, QUESTION_MARK), ("Options/Gear", 24, GEAR), ("CloseButton", 16, CROSS),
        ("CloseButtonLight", 16, CROSS), ("MoreTabsButton", 16, DOWN_ARROW), ("MoreTabsButtonDark", 16, DOWN_ARROW),
        ("BatchAddButton", 16, PLUS), ("BatchRemoveButton", 16, MINUS), ("BatchCancelButton", 16, CROSS),
        ("ShuttleHelp", 16, QUESTION_MARK), ("ShuttleTrash", 16, TRASH), ("PaperAirplane", 16, AIRPLANE),
        ("ShuttleDownArrow", 16, DOWN_ARROW), ("CommonControls/Presets", 24, LIST),
        ("CommonControls/History", 24, CLOCK),
    ]
    states = [("Normal", FACE, INK), ("Pressed", FACE_PRESSED, INK), ("MouseOverNormal", HOVER, WHITE),
              ("MouseOverPressed", HOVER_PRESSED, WHITE)]
    for base, size, strokes in icon_sets:
        for suffix, face, ink in states:
            add(base + suffix + ".png", size, size, glyph(face, ink, strokes))
    # Tinted by palette overlays: white ink on clear.
    add("MainWindow/ICO TabCollapse.png", 16, 16, glyph(CLEAR, WHITE, UP_ARROW))
    add("MainWindow/ICO TabExpand.png", 16, 16, glyph(CLEAR, WHITE, DOWN_ARROW))

    # Nine-part sets: (base, corner sizes top/bottom, look).
    def nine_part(base, top, bottom, side, face, border):
        # top and bottom are the corner heights; side the corner widths.
        add(base + "_TopLeft.png", side, top, frame(face, border))
        add(base + "_TopFill.png", 1, top, frame(face, border))
        add(base + "_TopRight.png", side, top, frame(face, border))
        add(base + "_LeftFill.png", side, 1, frame(face, border))
        add(base + "_CenterFill.png", 1, 1, fill(face))
        add(base + "_RightFill.png", side, 1, frame(face, border))
        add(base + "_BottomLeft.png", side, bottom, frame(face, border))
        add(base + "_BottomFill.png", 1, bottom, frame(face, border))
        add(base + "_BottomRight.png", side, bottom, frame(face, border))

    nine_part("TabView", 4, 4, 4, FACE, FRAME)
    nine_part("TabView_Popover", 3, 4, 3, POPOVER, FRAME)
    nine_part("PopoverBackground", 5, 9, 5, POPOVER, FRAME)
    nine_part("ControlBackground/ControlBackground", 4, 4, 4, FACE, FRAME)
    nine_part("ControlBackground/ControlBackgroundHighlight", 4, 4, 4, HOVER, WHITE)
    nine_part("ControlBackground/DravelStyle_ControlBackground", 4, 4, 4, 0xFF202021, FRAME)
    nine_part("ControlBackground/DravelStyle_ControlBackgroundHighlight", 4, 4, 4, HOVER, WHITE)
    nine_part("IndentedBackground", 6, 6, 6, 0xFF141212, FRAME)

    # Button faces: caps and one-pixel centres.
    faces = [("PushButton_Unpressed", FACE, 4, 25, True), ("PushButton_Pressed", FACE_PRESSED, 4, 25, True),
             ("PushButton_Plum_Unpressed", PLUM, 3, 25, True), ("PushButton_Plum_Pressed", PLUM_PRESSED, 3, 25, True),
             ("PushButton_Popover_Unpressed", POPOVER, 6, 18, False),
             ("PushButton_Popover_Pressed", POPOVER_PRESSED, 6, 18, False),
             ("PopoverSlider_Track", POPOVER_PRESSED, 3, 15, False),
             ("PushButton_Blue_Unpressed", BLUE, 4, 25, True), ("PushButton_Blue_Pressed", BLUE_PRESSED, 4, 25, True),
             ("PushButton_Red_Unpressed", RED, 4, 25, True), ("PushButton_Red_Pressed", RED_PRESSED, 4, 25, True)]
    for base, face, cap, height, square in faces:
        add(base + "_Left.png", cap, height, frame(face, FRAME))
        add(base + "_Right.png", cap, height, frame(face, FRAME))
        add(base + "_Center.png", 1, height, frame(face, FRAME))
        if square:
            square_width = 1 if "Plum" in base else cap
            add(base + "_Left_Square.png", square_width, height, frame(face, FRAME))
            add(base + "_Right_Square.png", square_width, height, frame(face, FRAME))
    for name, face in [("Unpressed", FACE), ("Pressed", FACE_PRESSED), ("Blue_Unpressed", BLUE),
                       ("Blue_Pressed", BLUE_PRESSED)]:
        add("PushButton_StretchableBits/" + name + ".png", 8, 8, frame(face, FRAME))

    # Tabs: (prefix, left cap, right cap, height).
    for prefix, left, right, height in [("", 20, 20, 27), ("Popover_", 3, 12, 23), ("File_", 13, 13, 28)]:
        for state, face in [("Active", HOVER), ("Inactive", FACE)]:
            add("Tab_%s%s_Left.png" % (prefix, state), left, height, frame(face, FRAME))
            add("Tab_%s%s_Right.png" % (prefix, state), right, height, frame(face, FRAME))
            add("Tab_%s%s_Center.png" % (prefix, state), 1, height, frame(face, FRAME))

    # Scroll bars: light and dark tracks, and their handles; vertical and
    # horizontal parts.
    for prefix, track, cap in [("Light_", TRACK_LIGHT, 5), ("", TRACK_DARK, 4)]:
        for start, middle, end, vertical in [("Top", "VertMiddle", "Bottom", True),
                                             ("Left", "HorizMiddle", "Right", False)]:
            def size(along):
                return (8, along) if vertical else (along, 8)
            add("ScrollBar_%s%s.png" % (prefix, start), *size(cap), fill(track))
            add("ScrollBar_%s%s.png" % (prefix, middle), *size(1), fill(track))
            add("ScrollBar_%s%s.png" % (prefix, end), *size(cap), fill(track))
            add("ScrollBar_%sHandle_%s.png" % (prefix, start), *size(4), fill(HANDLE))
            add("ScrollBar_%sHandle_%s.png" % (prefix, middle), *size(1), fill(HANDLE))
            add("ScrollBar_%sHandle_%s.png" % (prefix, end), *size(4), fill(HANDLE))

    # Single images with the sizes their users give.
    add("ContextMenu_RightArrowSelected.png", 5, 8, glyph(CLEAR, WHITE, RIGHT_ARROW))
    add("ContextMenu_RightArrowUnselected.png", 5, 8, glyph(CLEAR, INK, RIGHT_ARROW))
    add("Popover_Arrow_Left.png", 17, 27, glyph(CLEAR, POPOVER, LEFT_ARROW))
    add("Popover_Arrow_Right.png", 17, 27, glyph(CLEAR, POPOVER, RIGHT_ARROW))
    add("Popover_Arrow_Down.png", 24, 20, glyph(CLEAR, POPOVER, DOWN_ARROW))
    add("Popover_Arrow_DownRight.png", 24, 20, glyph(CLEAR, POPOVER, [(0.2, 0.2, 0.8, 0.8)]))
    add("Checkmark_Blue.png", 15, 15, glyph(CLEAR, BLUE, CHECK))
    add("Checkbox_Popover_On.png", 12, 12, glyph(WHITE, BLUE, CHECK))
    add("Checkbox_Popover_Off.png", 12, 12, frame(WHITE, FRAME))
    add("AlteredSelectionState.png", 11, 2, fill(BLUE))
    add("MDL MNU Arrow Black.png", 21, 21, glyph(CLEAR, 0xFF000000, DOWN_ARROW))
    for side, width in [("Left", 4), ("Center", 1), ("Right", 17)]:
        add("ComboBox_Popover_%s_Unpressed.png" % side, width, 18, frame(POPOVER, FRAME))
        add("ComboBox_Popover_%s_Pressed.png" % side, width, 18, frame(POPOVER_PRESSED, FRAME))
    add("CommonControls/MDL Header ICO Presets.png", 21, 21, glyph(CLEAR, INK, GEAR))
    for name, height, strokes in [("In0Log", 22, LOG_CURVE), ("In1Lin", 22, LIN_CURVE), ("In2Cos", 24, COS_CURVE),
                                  ("In3EqP", 24, EQP_CURVE)]:
        add("FadeCurve_%s.png" % name, 48, height, glyph(CLEAR, INK, strokes))
    add("ComboBoxPopup_Divider.png", 1, 2, fill(FRAME))
    add("ComboBox_SpinButton_Up.png", 15, 10, glyph(CLEAR, INK, UP_ARROW))
    add("ComboBox_SpinButton_Down.png", 15, 10, glyph(CLEAR, INK, DOWN_ARROW))
    add("DialogBackground.png", 615, 340, ("palette", 0xFF2A2A2C, 0xFF303033))
    add("Link_Off.png", 21, 9, glyph(CLEAR, FRAME, LINK))
    add("Link_Off_MouseOver.png", 21, 9, glyph(CLEAR, INK, LINK))
    add("Link_On.png", 21, 9, glyph(CLEAR, BLUE, BAR_FULL))
    add("Link_On_MouseOver.png", 21, 9, glyph(CLEAR, WHITE, BAR_FULL))
    add("MoreOnOffButton_Icon_Closed.png", 12, 12, glyph(CLEAR, INK, RIGHT_ARROW))
    add("MoreOnOffButton_Icon_Open.png", 12, 12, glyph(CLEAR, INK, DOWN_ARROW))
    add("SearchEditboxZoom.png", 19, 19, glyph(CLEAR, INK, LOUPE))
    add("SliderHandleVertical_Fat.png", 31, 23, frame(HANDLE, FRAME))
    add("SliderHandleHorizontal_Popover.png", 13, 12, frame(WHITE, FRAME))
    add("SliderHandleVertical.png", 21, 17, frame(HANDLE, FRAME))
    add("SliderHandleHorizontal.png", 15, 21, frame(HANDLE, FRAME))
    add("Background_OVERLAY.png", 550, 360, fill(0x40808080))

    # The monitor's own pictures: the link's three states and the logos.
    add("MONITOR connected.png", 289, 23, glyph(CLEAR, 0xFF5FBF6A, SPEAKER + WAVES + BAR_FULL))
    add("MONITOR disconnected.png", 289, 23, glyph(CLEAR, 0xFF8A8C92, SPEAKER + BROKEN + BAR_GAP))
    add("MONITOR unavailable.png", 289, 23, glyph(CLEAR, 0xFFD9A441, SPEAKER + BROKEN + BAR_WAIT))
    add("QxLogo.png", 48, 20, glyph(CLEAR, WHITE, LOGO))
    # The maker's logo of the wrapper bar's footer; white, so the wrapper's
    # tint colours it.
    add("QuorlanLogo.png", 56, 18, glyph(CLEAR, WHITE, MAKER_MARK))
    return table


def with_double_density(table):
    """Each image at scale 1, then each at scale 2 under its "@2x" name."""
    doubled = []
    for path, width, height, look in table:
        stem, dot, extension = path.rpartition(".")
        doubled.append(("%s@2x%s%s" % (stem, dot, extension), width * 2, height * 2, look, 2))
    return [(path, width, height, look, 1) for path, width, height, look in table] + doubled


TABLE = with_double_density(build_table())


def rgba(colour):
    return bytes(((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, (colour >> 24) & 0xFF))


def draw(width, height, look):
    """The image's rows of RGBA pixels."""
    kind = look[0]
    pixels = [[look[1]] * width for _ in range(height)]
    if kind == "frame":
        border = look[2]
        for y in range(height):
            for x in range(width):
                if x == 0 or y == 0 or x == width - 1 or y == height - 1:
                    pixels[y][x] = border
    elif kind == "glyph":
        ink = look[2]
        for x0, y0, x1, y1 in look[3]:
            ax, ay = round(x0 * (width - 1)), round(y0 * (height - 1))
            bx, by = round(x1 * (width - 1)), round(y1 * (height - 1))
            steps = max(abs(bx - ax), abs(by - ay), 1)
            for i in range(steps + 1):
                x = ax + (bx - ax) * i // steps
                y = ay + (by - ay) * i // steps
                pixels[y][x] = ink
    return pixels


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def encode(width, height, look, scale=1):
    """The PNG file: 8-bit RGBA, or for a "palette" look a 4-bit palette
    image of two colours in a checker of squares 8 pixels a side at scale 1."""
    if look[0] == "palette":
        colours = look[1:]
        palette = b"".join(rgba(c)[:3] for c in colours)
        square = 8 * scale
        rows = []
        for y in range(height):
            indices = [((x // square) + (y // square)) % len(colours) for x in range(width)]
            if len(indices) % 2:
                indices.append(0)
            packed = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, len(indices), 2))
            rows.append(b"\x00" + packed)
        header = struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0)
        body = chunk(b"PLTE", palette)
    else:
        rows = [b"\x00" + b"".join(rgba(c) for c in row) for row in draw(width, height, look)]
        header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
        body = b""
    data = zlib.compress(b"".join(rows), 9)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + body + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def pixels_of(png):
    """The header and the uncompressed image data of a PNG file, or None
    when it is no PNG this tool could have written."""
    if not png.startswith(b"\x89PNG\r\n\x1a\n"):
        return None
    position, header, data = 8, None, b""
    while position + 8 <= len(png):
        length, kind = struct.unpack(">I4s", png[position:position + 8])
        content = png[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = content
        elif kind == b"IDAT":
            data += content
        position += 12 + length
    try:
        return header, zlib.decompress(data)
    except zlib.error:
        return None


def write(folder):
    for path, width, height, look, scale in TABLE:
        target = folder / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(encode(width, height, look, scale))


def check(folder):
    """Compares pixels rather than bytes, so another zlib version's
    compression does not count as a difference."""
    faults = []
    for path, width, height, look, scale in TABLE:
        target = folder / path
        if not target.is_file():
            faults.append("%s: missing" % path)
            continue
        found = pixels_of(target.read_bytes())
        if found is None or found != pixels_of(encode(width, height, look, scale)):
            faults.append("%s: not the %dx%d image the table draws" % (path, width, height))
    listed = {path for path, _, _, _, _ in TABLE}
    for file in sorted((folder / "png").rglob("*.png")):
        relative = file.relative_to(folder).as_posix()
        if relative not in listed:
            faults.append("%s: not in the table" % relative)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


def main(arguments):
    if len(arguments) == 2 and arguments[0] in ("write", "check"):
        folder = Path(arguments[1])
        if arguments[0] == "write":
            write(folder)
            return 0
        return check(folder)
    if arguments[:1] == ["list"] and len(arguments) <= 2:
        text = "".join("%s\t%d\t%d\n" % (path, width, height) for path, width, height, _, _ in TABLE)
        if len(arguments) == 2:
            Path(arguments[1]).write_text(text)
        else:
            sys.stdout.write(text)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
