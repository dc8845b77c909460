/*
 * Turns drawing calls into a list of plain records that a test can compare. Each overridden draw
 * call builds one Op, shifts its target by the context's current origin and appends it to ops, so
 * the list order is the painting order. The list grows until clearOps empties it, which lets a
 * test paint several times and look at the sum or at one pass. kindName and PrintTo make a failed
 * comparison of records readable in GoogleTest output.
 */
#pragma once

#include "Canvas/UI/NullDrawContext.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"

#include <ostream>
#include <string>
#include <vector>

namespace WidgetTest {

// A draw context that records the drawing operations a widget asks for, in
// order, so that drawing rules are asserted as data: which operation, where, in which mode, colour and
// alpha. Positions are the surface's (the origin is added), so a window drawn
// directly at origin (0, 0) records its own coordinates. Draws nothing.
class DrawRecorder : public UITest::NullDrawContext {
public:
    // The order matters: kindName uses the numeric value as an index into its table.
    enum class Kind { Rect, RoundRect, RoundRectOutline, Line, Pixel, Text, Image, Bitmap, BitmapScaled };

    // The draw calls fill this by position, so a new or moved field has to be matched in each
    // braced list below.
    struct Op {
        Kind kind = Kind::Rect;
        UI::Rect rect;   // Rect, RoundRect, RoundRectOutline; the source for Image and Bitmap; the
                         // target for BitmapScaled
        UI::Point point; // Text, Image, Bitmap, Pixel; the first point of a Line
        UI::Point to;    // Line
        int mode = 0;    // DrawMode for rectangles; radius or thickness elsewhere
        std::uint32_t color = 0;
        std::uint8_t alpha = 0;
        String text;         // Text; the image's name for Image
        // For RoundRect and RoundRectOutline the width holds the corner radius and the height is
        // 0.
        UI::Size size{0, 0}; // Image and Bitmap: the size drawn; BitmapScaled: the bitmap's size
    };

    explicit DrawRecorder(UI::Size size = UI::Size{400, 300}, float scale = 1.0f) { resize(size, scale); }

    std::vector<Op> ops;

    // Returns copies in recorded order, so the result stays usable after clearOps or further
    // drawing.
    std::vector<Op> of(Kind kind) const {
        std::vector<Op> found;
        for (const Op& op : ops)
            if (op.kind == kind)
                found.push_back(op);
        return found;
    }
    void clearOps() { ops.clear(); }

    void drawRect(const UI::Rect& rect, DrawMode mode, std::uint32_t color, std::uint8_t alpha) override {
        add(Op{Kind::Rect, moved(rect), {}, {}, int(mode), color, alpha, String(), UI::Size{0, 0}});
    }
    void drawRoundRect(const UI::Rect& rect, unsigned radius, DrawMode mode, std::uint32_t color,
                       std::uint8_t alpha) override {
        Op op{Kind::RoundRect, moved(rect), {}, {}, int(mode), color, alpha, String(), UI::Size{0, 0}};
        // mode is already taken by the DrawMode, so the radius travels in size: radius 4 is
        // recorded as size (4, 0).
        op.size = UI::Size{int(radius), 0};
        add(op);
    }
    void drawRoundRectOutline(const UI::Rect& rect, int radius, int thickness, std::uint32_t color,
                              std::uint8_t alpha) override {
        Op op{Kind::RoundRectOutline, moved(rect), {}, {}, thickness, color, alpha, String(), UI::Size{0, 0}};
        op.size = UI::Size{radius, 0};
        add(op);
    }
    // A line has two ends and no rectangle: rect stays default and both points are shifted by the
    // origin.
    void drawLine(UI::Point from, UI::Point to, std::uint32_t color, bool antiAliased,
                  std::uint8_t alpha) override {
        add(Op{Kind::Line,
               {},
               moved(from),
               moved(to),
               antiAliased ? 1 : 0,
               color,
               alpha,
               String(),
               UI::Size{0, 0}});
    }
    void drawPixel(UI::Point point, std::uint32_t color, std::uint8_t alpha) override {
        add(Op{Kind::Pixel, {}, moved(point), {}, 0, color, alpha, String(), UI::Size{0, 0}});
    }
    void drawText(const UI::Font&, UI::Point point, const String& text, std::uint32_t color,
                  std::uint8_t alpha) override {
        Op op{Kind::Text, {}, moved(point), {}, 0, color, alpha, String(), UI::Size{0, 0}};
        op.text = text;
        add(op);
    }
    void drawImage(const UI::Image& image, UI::Point point, std::uint8_t alpha) override {
        Op op{Kind::Image, image.bounds(), moved(point), {}, 0, 0, alpha, String(), UI::Size{0, 0}};
        op.text = image.name();
        op.size = image.size();
        add(op);
    }
    // Records the same kind as drawImage. The two differ in rect, which here is the requested part
    // of the image, while size is still that of the whole image.
    void drawImageRect(const UI::Image& image, const UI::Rect& source, UI::Point point,
                       std::uint8_t alpha) override {
        // The source is in the image's own coordinates, so it is not shifted by the origin; the
        // target point is.
        Op op{Kind::Image, source, moved(point), {}, 0, 0, alpha, String(), UI::Size{0, 0}};
        op.text = image.name();
        op.size = image.size();
        add(op);
    }
    void drawBitmap(const UI::DIBits& bitmap, const UI::Rect& source, UI::Point point,
                    std::uint8_t alpha) override {
        Op op{Kind::Bitmap, source, moved(point), {}, 0, 0, alpha, String(), UI::Size{0, 0}};
        op.size = bitmap.size();
        add(op);
    }

    // The source rectangle is not recorded. The target goes into rect, shifted, since it is a
    // place on the surface.
    void drawBitmapScaled(const UI::DIBits& bitmap, const UI::Rect&, const UI::Rect& target,
                          std::uint8_t alpha) override {
        Op op{Kind::BitmapScaled, moved(target), {}, {}, 0, 0, alpha, String(), UI::Size{0, 0}};
        op.size = bitmap.size();
        add(op);
    }

    using UI::DrawContext::drawBitmapScaled;
    using UI::DrawContext::drawImage;
    using UI::DrawContext::drawImageRect;

private:
    UI::Rect moved(const UI::Rect& rect) const {
        const UI::Point o = origin();
        // The constructor takes left, right, top, bottom, so both x edges come before both y
        // edges.
        return UI::Rect(rect.left + o.x, rect.right + o.x, rect.top + o.y, rect.bottom + o.y);
    }
    UI::Point moved(UI::Point point) const { return UI::Point{point.x + origin().x, point.y + origin().y}; }
    void add(const Op& op) { ops.push_back(op); }
};

inline const char* kindName(DrawRecorder::Kind kind) {
    // One name for each Kind, in the order of the enum. A kind added there needs its name at the
    // same place here, or the index gives a wrong name or runs past the end.
    static const char* const names[] = {"Rect", "RoundRect", "RoundRectOutline", "Line",        "Pixel",
                                        "Text", "Image",     "Bitmap",           "BitmapScaled"};
    return names[int(kind)];
}

// GoogleTest finds this through the namespace of Op, so it has to stay in WidgetTest. The colour
// is written in hexadecimal and the stream is set back to decimal for the alpha. The fields to and
// size are not printed, so records that differ just there look alike.
inline void PrintTo(const DrawRecorder::Op& op, std::ostream* out) {
    *out << kindName(op.kind) << " " << op.rect.toString().toStdString() << " (" << op.point.x << ","
         << op.point.y << ") mode " << op.mode << " color " << std::hex << op.color << std::dec << " alpha "
         << int(op.alpha) << " \"" << op.text.toStdString() << "\"";
}

} // namespace WidgetTest
