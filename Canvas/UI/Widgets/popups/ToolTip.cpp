#include "Canvas/UI/Widgets/popups/ToolTip.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"

#include <algorithm>
#include <functional>
#include <string>

namespace UI {

namespace {

const char* const kToolTipText = "Text";

// A bound on the work for a pathological text; every round moves on, so an
// ordinary text never reaches it.
constexpr int kMaxBreakRounds = 1000;

// The byte length of the UTF-8 character starting at `at`: at least 1, never
// past the end.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

// Where newlines go so that no line of the text is wider than maxWidth: after
// the last blank or hyphen that still fits (it ends the line), else one
// character before the one that does not fit. Every break moves on by at
// least one whole character and never splits one. Byte offsets, ascending.
std::vector<std::size_t> toolTipBreaks(const std::string& text, int maxWidth,
                                       const std::function<int(const std::string&)>& width) {
    std::vector<std::size_t> breaks;
    std::size_t start = 0;
    for (int round = 0; round < kMaxBreakRounds && start < text.size(); ++round) {
        const std::string rest = text.substr(start);
        if (width(rest) <= maxWidth)
            break;
        std::size_t candidate = 0;
        std::size_t previous = 0;
        bool moved = false;
        for (std::size_t p = 0; p < rest.size();) {
            if (rest[p] == '\n') {
                start += p + 1;
                moved = true;
                break;
            }
            const std::size_t length = utf8Length(rest, p);
            if (width(rest.substr(0, p + length)) > maxWidth) {
                std::size_t at = candidate ? candidate : previous;
                if (at == 0)
                    at = utf8Length(rest, 0);
                if (at >= rest.size())
                    return breaks;
                start += at;
                breaks.push_back(start);
                moved = true;
                break;
            }
            if (rest[p] == ' ' || rest[p] == '-')
                candidate = p + length;
            previous = p;
            p += length;
        }
        if (!moved)
            break;
    }
    return breaks;
}

std::vector<String> splitLines(const std::string& text) {
    std::vector<String> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', from);
        if (newline == std::string::npos) {
            lines.emplace_back(text.substr(from));
            return lines;
        }
        lines.emplace_back(text.substr(from, newline - from));
        from = newline + 1;
    }
}

} // namespace

ToolTip::ToolTip(Frame& frame, Window* parent)
    : Window(frame, parent, "ToolTip", CodeCreated) {
    // The canvas hands the text over through this property.
    addProperty<String>(kToolTipText, "String", String(""));
    propertyChangedSignal(kToolTipText)
        .connect([this] { setText(getProperty<String>(kToolTipText).valueOr(String(""))); },
                 trackableInternals());
}

ToolTip::~ToolTip() = default;

Font* ToolTip::font() const {
    return canvas().font();
}

float ToolTip::scale() const {
    return frame().scaleFactor();
}

void ToolTip::setText(const String& text) {
    if (m_given.valid && m_given.value == text)
        return;
    m_given = text;
    m_text = m_lineBreaking ? insertLineBreaks(text) : text;
    m_lines = splitLines(m_text.toStdString());
    layout();
    invalidate();
}

String ToolTip::insertLineBreaks(const String& text) const {
    const Font* measuring = font();
    if (!measuring)
        return text;
    const float factor = scale();
    std::string broken = text.toStdString();
    const std::vector<std::size_t> breaks =
        toolTipBreaks(broken, m_maximumLineWidth, [measuring, factor](const std::string& part) {
            return measuring->textWidthScaled(String(part), factor);
        });
    for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
        broken.insert(*it, 1, '\n');
    return String(broken);
}

String ToolTip::line(unsigned int index) const {
    return index < m_lines.size() ? m_lines[index] : String("");
}

void ToolTip::fitToLines() {
    const Font* measuring = font();
    const int lineHeight = measuring ? measuring->lineHeight() : 0;
    setSize(maxLineWidth() + 8, (lineHeight + 2) * static_cast<int>(m_lines.size()) + 2);
}

void ToolTip::drawBoxedLines(DrawContext& dc, std::uint32_t frameColor, std::uint32_t fillColor,
                             std::uint32_t textColor) {
    const std::uint8_t alpha = drawAlpha();
    const int right = width() - 1;
    const int bottom = height() - 1;
    dc.drawRect(Rect(0, right, 0, bottom), DrawContext::DrawMode::Outline, frameColor, alpha);
    dc.drawRect(Rect(1, right - 1, 1, bottom - 1), DrawContext::DrawMode::Fill, fillColor, alpha);
    const Font* drawing = font();
    if (!drawing || m_text.isEmpty())
        return;
    const int step = drawing->lineHeight() + 2;
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        dc.drawText(*drawing, Point{4, 2 + static_cast<int>(i) * step}, m_lines[i], textColor, alpha);
}

int ToolTip::maxLineWidth() const {
    const Font* measuring = font();
    if (!measuring)
        return 0;
    int widest = 0;
    for (const String& each : m_lines)
        widest = std::max(widest, measuring->textWidthScaled(each, scale()));
    return widest;
}

} // namespace UI
