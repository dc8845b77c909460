/*
 * Specialises the slider for one colour channel: it paints the track as a preview of the colour at
 * each position and makes the range equal the track's length in pixels. channelColor supplies each
 * column's colour from the base colour, and draw blends those columns over the checkerboard when
 * the channel is alpha. updateRange rescales the position when the track's length changes, so the
 * chosen share of the channel survives a resize.
 */
#include "Canvas/UI/Widgets/colorpicker/RGBASlider.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/drawing/AGGRenderer.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/UI/Rounding.h"

#include <algorithm>

namespace UI {

namespace {

constexpr std::uint32_t kCheckerDark = 0xFF646464u;
constexpr std::uint32_t kCheckerLight = 0xFF969696u;
constexpr int kBandCheckerSize = 5;
// The colour band leaves this many pixels above and below it.
constexpr int kBandInset = 3;

} // namespace

RGBASlider::RGBASlider(Frame& frame, Window* parent, const String& name, int channel)
    : Slider(frame, parent, name, 0)
    , m_channel(channel) {
    // The readout can be absent, so it is tested before use. Double-clicking it opens the inline
    // entry, which inlineEditPlacement positions.
    if (Text* text = readout()) {
        text->setColor(0xFFFFFFFFu);
        text->setEnabled(true);
        text->doubleClicked.connectM([this] { openInlineEdit(); }, *this);
    }
}

void RGBASlider::setBaseColor(std::uint32_t color) {
    if (color == m_baseColor)
        return;
    m_baseColor = color;
    invalidate();
}

std::uint32_t RGBASlider::channelColor(int x) const {
    const int w = width();
    // At width 256, x = 64 gives 63.75 and rounds to 64. The zero-width test avoids a division by
    // zero, and the clamp covers an x outside the slider.
    const int v =
        w == 0 ? 0
               : std::clamp(roundHalfAway(static_cast<float>(x) / static_cast<float>(w) * 255.0f), 0, 255);
    const std::uint32_t byte = static_cast<std::uint32_t>(v);
    const std::uint32_t rgb = m_baseColor & 0x00FFFFFFu;
    switch (m_channel) {
    case 0:
        // Only this channel's byte is replaced and alpha is forced opaque: base 0xFF336699 with
        // byte 0x80 gives 0xFF806699.
        return 0xFF000000u | (rgb & 0x0000FFFFu) | byte << 16;
    case 1:
        return 0xFF000000u | (rgb & 0x00FF00FFu) | byte << 8;
    case 2:
        return 0xFF000000u | (rgb & 0x00FFFF00u) | byte;
    case 3:
        // The base colour's own alpha was masked off above, so the result carries only the alpha
        // belonging to x.
        return rgb | byte << 24;
    default:
        return m_baseColor;
    }
}

void RGBASlider::draw(DrawContext& dc) {
    const int W = width();
    const int H = height();
    if (m_channel == 3) {
        // Each column starts with the colour the previous one ended with.
        bool dark = true;
        for (int x = 0; x < W; x += kBandCheckerSize) {
            for (int y = kBandInset; y < H - kBandInset; y += kBandCheckerSize) {
                dc.drawRect(Rect(x, x + kBandCheckerSize - 1, y, y + kBandCheckerSize - 1),
                            DrawContext::DrawMode::Fill, dark ? kCheckerDark : kCheckerLight, 255);
                dark = !dark;
            }
            dark = !dark;
        }
    }
    for (int x = 0; x < W; ++x) {
        const std::uint32_t c = channelColor(x);
        // The colour's top byte doubles as the line's opacity, which is 255 for red, green and
        // blue. For alpha it grows from 0 at the left, letting the checkerboard show through.
        dc.drawLine(Point{x, kBandInset}, Point{x, H - kBandInset}, c, false,
                    static_cast<std::uint8_t>(c >> 24));
    }
    AGGRenderer painter(String("RGBASlider Renderer"), dc);
    const float p = static_cast<float>(position());
    // The apex sits at p + 0.5, the centre of pixel column p, with six pixels to either side.
    const float xs[] = {p - 5.5f, p + 0.5f, p + 6.5f};
    const float fillYs[] = {0.0f, 6.0f, 0.0f};
    painter.fillPolygon(xs, fillYs, 3, 0xFFFFFFFFu);
    const float lineYs[] = {0.5f, 6.5f, 0.5f};
    painter.strokePolyline(xs, lineYs, 3, 1.0f, 0xFF000000u, 1.0f);
    Window::draw(dc);
}

void RGBASlider::updateRange() {
    // A window this small keeps its range and position, so a temporary collapse does not scale the
    // position down to nothing.
    if (width() < 3 || height() < 3)
        return;
    const Rect track = trackRect();
    const unsigned int length = static_cast<unsigned int>(std::max(0, track.right - track.left));
    if (length == maximum())
        return;
    // Position 100 of 200 becomes 150 when the track grows to 300. An empty old range has no
    // proportion to keep, so the position becomes 0.
    const unsigned int scaled =
        maximum() == 0 ? 0u
                       : static_cast<unsigned int>(std::max(
                             0, roundHalfAway(static_cast<float>(position()) * static_cast<float>(length) /
                                              static_cast<float>(maximum()))));
    setRangeSilently(length, std::min(scaled, length));
}

int RGBASlider::positionFromPoint(Point point, bool clamp) {
    // Without clamping, the result can be negative or exceed the maximum when the point lies off
    // the track.
    int p = point.x - trackRect().left;
    if (clamp)
        p = std::clamp(p, 0, static_cast<int>(maximum()));
    return p;
}

void RGBASlider::inlineEditPlacement(int& editWidth, Point& centre) {
    editWidth = readoutBoxSize().width;
    // The knob rectangle is one pixel wide at the position (the whole track
    // is travel) and spans the slider's height; the entry is centred on it.
    const int p = static_cast<int>(position());
    // Rect takes left, right, top, bottom, so with position 40 and height 21 the centre is (40,
    // 10).
    const Rect knob(p, p, 0, height() - 1);
    centre = Point{(knob.left + knob.right) / 2, (knob.top + knob.bottom) / 2};
}

} // namespace UI
