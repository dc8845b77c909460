/*
 * Chooses the picture for a cursor shape: either a system cursor name or a 32x32 bitmap of two
 * one-bit planes drawn here in code. cursorPictureFor answers the shapes with a system name itself
 * and passes the rest to drawnCursor, which draws a shape on first request and keeps it in a
 * process-wide map behind a mutex. The drawing functions start from a transparent canvas, set inks
 * on it and finish with the hot spot. A shape with neither name nor drawing gets the arrow, so a
 * picture holds exactly one of the two.
 */
#include "Canvas/UI/Native/windows/CursorImages.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace UI::Native {

namespace {

// Each ink is a pair of AND and XOR bits applied to the screen: Transparent is 1 and 0, Black 0
// and 0, White 0 and 1, Invert 1 and 1.
enum class Ink { Transparent, Black, White, Invert };

class Canvas32 {
public:
    // AND ones with XOR zeros leave the screen as it is, so pixels that are never set stay
    // transparent.
    Canvas32() {
        m_bitmap.andPlane.fill(0xFF);
        m_bitmap.xorPlane.fill(0x00);
    }
    void set(int x, int y, Ink ink) {
        // Pixels off the canvas are dropped, which keeps the byte index below within the 128 bytes
        // of a plane.
        if (x < 0 || y < 0 || x >= 32 || y >= 32)
            return;
        // A row takes 4 bytes with the leftmost pixel in the highest bit: pixel (10, 3) is byte
        // 13, bit 0x20.
        const std::size_t byte = static_cast<std::size_t>(y * 4 + x / 8);
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        const bool andBit = ink == Ink::Transparent || ink == Ink::Invert;
        const bool xorBit = ink == Ink::White || ink == Ink::Invert;
        // Both planes are written whether the bit is on or off, so a later ink fully replaces an
        // earlier one. The magnifier needs this to draw its handle and sign over the lens.
        m_bitmap.andPlane[byte] = static_cast<std::uint8_t>(andBit ? m_bitmap.andPlane[byte] | bit
                                                                   : m_bitmap.andPlane[byte] & ~bit);
        m_bitmap.xorPlane[byte] = static_cast<std::uint8_t>(xorBit ? m_bitmap.xorPlane[byte] | bit
                                                                   : m_bitmap.xorPlane[byte] & ~bit);
    }
    // Both ends are included; a start beyond the end draws nothing. vLine works the same way.
    void hLine(int x0, int x1, int y, Ink ink) {
        for (int x = x0; x <= x1; ++x)
            set(x, y, ink);
    }
    void vLine(int x, int y0, int y1, Ink ink) {
        for (int y = y0; y <= y1; ++y)
            set(x, y, ink);
    }
    Platform::CursorBitmap finish(int hotX, int hotY) {
        m_bitmap.hotX = hotX;
        m_bitmap.hotY = hotY;
        return m_bitmap;
    }

private:
    Platform::CursorBitmap m_bitmap;
};

// The uprights leave row 3 open, and the bar fills that row only between them, from column 1 to
// 14.
Platform::CursorBitmap hBeam() {
    Canvas32 c;
    for (int x : {0, 15}) {
        c.vLine(x, 0, 2, Ink::Invert);
        c.vLine(x, 4, 6, Ink::Invert);
    }
    c.hLine(1, 14, 3, Ink::Invert);
    return c.finish(8, 3);
}

Platform::CursorBitmap magnifier(bool plus) {
    Canvas32 c;
    // The lens: a disc about 12 pixels across with a one-pixel black rim.
    const double cx = 5.5;
    // A centre between pixels 5 and 6 makes the disc symmetric over columns and rows 0 to 11. In
    // row 5, column 0 is 5.52 away and becomes rim, column 1 is 4.53 away and becomes lens; the
    // corner (0, 0), at 7.78, stays transparent.
    const double cy = 5.5;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d <= 5.0)
                c.set(x, y, Ink::White);
            else if (d <= 6.2)
                c.set(x, y, Ink::Black);
        }
    }
    // The handle, three pixels thick, from the rim down to the right.
    for (int step = 0; step <= 5; ++step) {
        // Integer division makes the handle slightly steeper than a diagonal: steps 0 to 5 give x
        // of 10, 10, 11, 12, 13 and 14 while y runs from 10 to 15.
        const int x = 10 + (step * 4) / 5;
        const int y = 10 + step;
        c.hLine(x - 1, x + 1, y, Ink::Black);
    }
    // The sign is two pixels thick because the lens has an even width and so no single middle row
    // or column.
    c.hLine(3, 8, 5, Ink::Black);
    c.hLine(3, 8, 6, Ink::Black);
    if (plus) {
        c.vLine(5, 3, 8, Ink::Black);
        c.vLine(6, 3, 8, Ink::Black);
    }
    return c.finish(5, 5);
}

Platform::CursorBitmap customIBeam() {
    Canvas32 c;
    c.vLine(4, 2, 6, Ink::Invert);
    // The stem skips row 7, which the short crossbar fills; the hot spot (4, 7) is the middle of
    // that bar.
    c.vLine(4, 8, 12, Ink::Invert);
    c.hLine(3, 5, 7, Ink::Invert);
    for (int y : {1, 13}) {
        c.set(3, y, Ink::Invert);
        c.set(5, y, Ink::Invert);
    }
    for (int y : {0, 14}) {
        for (int x : {1, 2, 6, 7})
            c.set(x, y, Ink::Invert);
    }
    return c.finish(4, 7);
}

Platform::CursorBitmap customHBeam() {
    Canvas32 c;
    c.hLine(2, 12, 3, Ink::Invert);
    for (int x : {0, 14}) {
        for (int y : {0, 1, 5, 6})
            c.set(x, y, Ink::Invert);
    }
    for (int x : {1, 13}) {
        c.set(x, 2, Ink::Invert);
        c.set(x, 4, Ink::Invert);
    }
    // Ticks above and below the middle of the bar mark the hot spot at (7, 3).
    c.set(7, 2, Ink::Invert);
    c.set(7, 4, Ink::Invert);
    return c.finish(7, 3);
}

Platform::CursorBitmap customCross() {
    Canvas32 c;
    // The two lines share pixel (6, 6). Invert sets bits rather than toggling them, so drawing it
    // twice does not cancel it.
    c.vLine(6, 0, 12, Ink::Invert);
    c.hLine(0, 12, 6, Ink::Invert);
    return c.finish(6, 6);
}

Platform::CursorBitmap grabHand() {
    // B black outline, W white fill, 16 rows.
    static const char* const rows[] = {
        "      BB BB     ", "     BWWBWWBB   ", "     BWWBWWBWB  ", "   BBBWWBWWBWWB ",
        "  BWWBWWBWWBWWB ", "  BWWBWWWWWWWWB ", "  BWWWWWWWWWWWB ", "BBBWWWWWWWWWWWB ",
        "BWWBWWWWWWWWWWB ", "BWWWWWWWWWWWWB  ", " BWWWWWWWWWWWB  ", "  BWWWWWWWWWWB  ",
        "  BWWWWWWWWWB   ", "   BWWWWWWWWB   ", "    BWWWWWWB    ", "    BBBBBBBB    ",
    };
    Canvas32 c;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The loops read 16 characters from each of the 16 rows, so a row must not be shorter
            // when the picture is edited. Characters other than B and W leave the pixel
            // transparent.
            const char ink = rows[y][x];
            if (ink == 'B')
                c.set(x, y, Ink::Black);
            else if (ink == 'W')
                c.set(x, y, Ink::White);
        }
    }
    return c.finish(8, 3);
}

} // namespace

const Platform::CursorBitmap* drawnCursor(Cursor::CursorShape shape) {
    // The two grabbing hands share one picture.
    if (shape == Cursor::HandGrabClosed)
        shape = Cursor::HandGrabOpen;
    // Every user-interface thread's windows ask; a drawing, once made, never
    // changes and stays where the map put it, so the pointer outlives the lock.
    static std::mutex mutex;
    static std::map<Cursor::CursorShape, Platform::CursorBitmap> made;
    // Held through the drawing as well, so two threads asking for the same new shape cannot both
    // make it.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = made.find(shape);
    if (found != made.end())
        return &found->second;
    Platform::CursorBitmap bitmap;
    switch (shape) {
    case Cursor::Blank:
        // An untouched canvas is fully transparent, which is the blank pointer.
        bitmap = Canvas32().finish(0, 0);
        break;
    case Cursor::HBeam:
        bitmap = hBeam();
        break;
    case Cursor::ZoomIn:
        bitmap = magnifier(true);
        break;
    case Cursor::ZoomOut:
        bitmap = magnifier(false);
        break;
    case Cursor::CustomIBeam:
        bitmap = customIBeam();
        break;
    case Cursor::CustomHBeam:
        bitmap = customHBeam();
        break;
    case Cursor::CustomCross:
        bitmap = customCross();
        break;
    case Cursor::HandGrabOpen:
        bitmap = grabHand();
        break;
    default:
        // Leaves before the map is touched, so shapes without a drawing are not stored;
        // cursorPictureFor turns the null into the arrow.
        return nullptr;
    }
    return &made.emplace(shape, bitmap).first->second;
}

CursorPicture cursorPictureFor(Cursor::CursorShape shape) {
    CursorPicture picture;
    switch (shape) {
    case Cursor::Hourglass:
        picture.name = Platform::CursorName::Wait;
        return picture;
    case Cursor::Hand:
        picture.name = Platform::CursorName::Hand;
        return picture;
    case Cursor::ArrowAll:
        picture.name = Platform::CursorName::Move;
        return picture;
    case Cursor::ArrowNESW:
        picture.name = Platform::CursorName::SizeNESW;
        return picture;
    case Cursor::ArrowNS:
        picture.name = Platform::CursorName::SizeNS;
        return picture;
    case Cursor::ArrowNWSE:
        picture.name = Platform::CursorName::SizeNWSE;
        return picture;
    case Cursor::ArrowWE:
        picture.name = Platform::CursorName::SizeWE;
        return picture;
    case Cursor::IBeam:
        picture.name = Platform::CursorName::Text;
        return picture;
    case Cursor::Cross:
        picture.name = Platform::CursorName::Cross;
        return picture;
    default:
        break;
    }
    if (const Platform::CursorBitmap* bitmap = drawnCursor(shape))
        picture.bitmap = *bitmap;
    else
        picture.name = Platform::CursorName::Arrow;
    return picture;
}

} // namespace UI::Native
