/*
 * Breaks a text into lines and shows each line by a child window, rebuilt from scratch at each
 * layout. Changes of text, font, justification, spacing or size lead to layoutLines(), which takes
 * strings and offsets from wrapText() and then places the windows. The size of the last layout is
 * remembered, so that geometryChanged() skips a size already done. A lazy text drops its lines
 * when laid out while hidden, and draw() makes them again.
 */
#include "Canvas/UI/Widgets/display/MultiText.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kMultiTextText = "Text";
const char* const kMultiTextFont = "Font";
const char* const kJustification = "Justification";
const char* const kJustificationType = "MultiTextJustification";

// True for the second and later bytes of a UTF-8 character, 0x80 to 0xBF. The wrapping steps over
// them, so that a line is never cut inside a character: in the pair 0xC3 0xA9 only the first byte
// is a possible cut.
bool isContinuation(unsigned char byte) {
    return byte >= 0x80 && byte < 0xC0;
}

// The blanks that String::trimmed removes.
bool isBlank(unsigned char byte) {
    return byte == 0x20 || (byte >= 0x09 && byte <= 0x0D) || byte == 0xA0;
}

String trimmed(const std::string& text) {
    return String(text).trimmed();
}

} // namespace

MultiText::MultiText(Frame& frame, Window* parent, const String& name, const String& text,
                     checked_value<unsigned int> font, bool autoSize, std::int32_t justification,
                     std::int32_t layoutOrigin, checked_value<std::uint32_t> color, bool lazy)
    : Window(frame, parent, name, layoutOrigin)
    , m_text(text)
    , m_font(font)
    , m_autoSize(autoSize)
    , m_lazy(lazy)
    , m_justification(justification) {
    if (color.valid)
        setColor(color.value);
    setEnabled(false);
    setGeometry(rect().left, rect().top, 100, 30);
    // With auto-size on, only line feeds break lines, so fitting the width does not change the
    // number of lines that the height is then computed from.
    if (m_autoSize) {
        fitWidthToLines();
        fitHeightToLines();
    }

    watchStyledProperty<String>(*this, kMultiTextText, "String", text, &MultiText::textPropertyChanged);
    watchStyledProperty<unsigned int>(*this, kMultiTextFont, "UInt", 0u, &MultiText::fontPropertyChanged);
    // Registers the type that the next property names. The names stand in the order of the enum's
    // values 0, 1 and 2.
    registerWidgetEnum<Justification>(canvas(), kJustificationType, {"Left", "Center", "Right"});
    watchStyledProperty<Justification>(*this, kJustification, kJustificationType,
                                       Justification(justification),
                                       &MultiText::justificationPropertyChanged);
    // A style sheet's justification takes effect at once.
    justificationPropertyChanged();
}

MultiText::~MultiText() {
    // The line windows are children that this object owns, so they go while it is still whole,
    // before the base class destructor runs.
    m_lines.clear();
}

// Without a font every width is 0, so nothing counts as too wide and only line feeds break lines.
int MultiText::measure(const std::string& text) const {
    const Font* font = canvas().font(m_font);
    return font ? font->textWidthScaled(String(text), frame().scaleFactor()) : 0;
}

int MultiText::lineHeight() const {
    const Font* font = canvas().font(m_font);
    return font ? font->lineHeight() : 0;
}

// `rest` is the text not yet given to a line and `p` a byte position in it. Each step measures the
// part before `p`; a break stores a line, erases what it used up and starts again at 0. The loop
// includes p == size, so that the whole remainder is measured too. Each way out returns at least
// one line.
std::vector<MultiText::Line> MultiText::wrapText(const String& text, int width) const {
    // With no width to wrap to, the text stays one line as it is, line feeds included.
    if (width <= 0)
        return {Line{text, 0}};
    if (text.isEmpty())
        return {Line{String(""), 0}};

    std::vector<Line> lines;
    std::string rest = text.toStdString();
    std::size_t p = 0;
    int offset = 0;
    int pendingIndent = 0;
    while (p <= rest.size()) {
        if (p < rest.size()) {
            const unsigned char byte = static_cast<unsigned char>(rest[p]);
            if (isContinuation(byte)) {
                ++p;
                continue;
            }
            if (byte == '\n') {
                // The line feed is dropped and ends the indent. "a\n\nb" gives "a", an empty line
                // and "b".
                lines.push_back(Line{trimmed(rest.substr(0, p)), offset});
                rest.erase(0, p + 1);
                offset = pendingIndent = 0;
                p = 0;
                continue;
            }
            if (byte == '\t') {
                // The tab leaves no gap: it sets where the wrapped lines
                // after it start, until the next line feed.
                rest.erase(p, 1);
                // If "Name:" measures 40, the wrapped lines after "Name:\tvalue" start at 42. The
                // current line keeps its own offset. `p` stays put, because erasing the tab moved
                // the next character there.
                pendingIndent = measure(rest.substr(0, p)) + 2;
                continue;
            }
        }
        // A part exactly as wide as the window still fits.
        if (!m_autoSize && measure(rest.substr(0, p)) > width) {
            checked_value<std::size_t> hardCut;
            checked_value<std::size_t> breakAt;
            // Walks back over character starts. The first one found, just before the last
            // character measured, is the hard cut; a blank further back is preferred. If "hello
            // world" becomes too wide at "hello wo", the hard cut is 7 but the blank at 5 wins,
            // giving "hello". The remainder " world" keeps its blank until it is trimmed on
            // storing.
            for (std::size_t q = p; q-- > 0;) {
                const unsigned char byte = static_cast<unsigned char>(rest[q]);
                if (isContinuation(byte))
                    continue;
                if (!hardCut.valid)
                    hardCut = q;
                // A blank at 0 is no use as a break: the cut would take nothing off the text.
                if (q > 0 && isBlank(byte)) {
                    breakAt = q;
                    break;
                }
            }
            std::size_t cut = 0;
            if (breakAt.valid)
                cut = breakAt.value;
            else if (hardCut.valid && hardCut.value > 0)
                cut = hardCut.value;
            if (cut == 0) {
                // The first character alone is too wide: it keeps its line.
                ++p;
                continue;
            }
            lines.push_back(Line{trimmed(rest.substr(0, cut)), offset});
            rest.erase(0, cut);
            offset = pendingIndent;
            p = 0;
            continue;
        }
        ++p;
    }
    lines.push_back(Line{trimmed(rest), offset});
    return lines;
}

Text* MultiText::addLineWindow() {
    // Named before it joins the list, so the first one is "Text 0".
    const String name = String("Text %1").arg(unsigned(m_lines.size()));
    auto* line =
        new Text(frame(), this, name, String(""), checked_value<unsigned int>(), InternalPart,
                 checked_value<Point>(), checked_value<std::uint32_t>(), checked_value<String>(), true);
    // Owned here, not by the window tree.
    m_lines.emplace_back(line);
    line->setFont(m_font);
    line->setPreRendered(false);
    return line;
}

void MultiText::layoutLines() {
    // A hidden lazy text holds no line windows; the empty list is what tells draw() to lay out.
    if (m_lazy && !isVisibleUpTo(nullptr)) {
        m_lines.clear();
        return;
    }
    m_laidOutWidth = width();
    m_laidOutHeight = height();
    m_laidOut = true;
    m_lines.clear();

    addLineWindow();
    const std::vector<Line> wrapped = wrapText(m_text, width());
    const int step = lineHeight() + m_lineSpacing;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        Text* line = i == 0 ? m_lines.front().get() : addLineWindow();
        line->setText(wrapped[i].text);
        const int lineWidth = line->width();
        int x = wrapped[i].offset;
        if (m_justification == JustifyCenter)
            x = width() / 2 - lineWidth / 2;
        else if (m_justification == JustifyRight)
            x = wrapped[i].offset + width() - lineWidth;
        // With a line height of 16 and a spacing of 4, the third line starts at 40.
        line->setGeometry(x, int(i) * step, lineWidth, line->height());
    }
    // The line windows are new, so this window's colour and alpha have to be passed on after each
    // rebuild.
    colorChanged();
    alphaChanged();
}

void MultiText::setJustification(std::int32_t justification) {
    if (justification == m_justification)
        return;
    m_justification = justification;
    layoutLines();
}

void MultiText::setLineSpacing(std::int32_t spacing) {
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    layoutLines();
}

void MultiText::fitWidthToLines(checked_value<std::uint32_t> line) {
    // No lines, or an index past the last one, leaves the width as it is.
    if (m_lines.empty() || (line.valid && line.value >= m_lines.size()))
        return;
    int newWidth = 0;
    if (line.valid) {
        newWidth = m_lines[line.value]->width();
    } else {
        for (const OwnedPart<Text>& each : m_lines)
            newWidth = std::max(newWidth, each->width());
    }
    setGeometry(rect().left, rect().top, newWidth, height());
}

void MultiText::fitHeightToLines(checked_value<std::uint32_t> count) {
    const int n = count.valid ? int(count.value) : int(m_lines.size());
    // Spacing counts only between lines: 3 lines of 16 with spacing 4 need 4 * 2 + 3 * 16 = 56.
    setGeometry(rect().left, rect().top, width(), m_lineSpacing * (n - 1) + n * lineHeight());
}

void MultiText::draw(DrawContext& dc) {
    if (m_lazy && m_lines.empty())
        layoutLines();
    Window::draw(dc);
}

void MultiText::geometryChanged() {
    // A mere move keeps the size, and the lines are placed relative to this window, so they need
    // no new layout.
    if (m_laidOut && m_laidOutWidth == width() && m_laidOutHeight == height())
        return;
    layoutLines();
}

void MultiText::colorChanged() {
    for (const OwnedPart<Text>& line : m_lines)
        line->setColor(color());
}

void MultiText::alphaChanged() {
    for (const OwnedPart<Text>& line : m_lines)
        line->setAlphaProperty(propertyAlpha());
}

void MultiText::scaleChanged() {
    fitWidthToLines();
    const int n = int(m_lines.size());
    setGeometry(rect().left, rect().top, width(), n * lineHeight() + (n - 1) * m_lineSpacing);
    // Cleared last, after the calls that set the geometry, so that the next geometryChanged() lays
    // out even at an unchanged size.
    m_laidOut = false;
}

bool MultiText::leftButtonDown(Point, std::uint32_t) {
    clicked.emit();
    return true;
}

bool MultiText::leftDoubleClick(Point, std::uint32_t) {
    doubleClicked.emit();
    return true;
}

void MultiText::textPropertyChanged() {
    const String text = getProperty<String>(kMultiTextText).valueOr(String(""));
    if (text == m_text)
        return;
    m_text = text;
    layoutLines();
}

void MultiText::fontPropertyChanged() {
    const checked_value<unsigned int> font = getProperty<unsigned int>(kMultiTextFont);
    // Two missing fonts count as equal; the values are compared only when both are there.
    if (font.valid == m_font.valid && (!font.valid || font.value == m_font.value))
        return;
    m_font = font;
    layoutLines();
}

void MultiText::justificationPropertyChanged() {
    const checked_value<Justification> value = getProperty<Justification>(kJustification);
    // A missing property keeps the present justification.
    if (value.valid)
        setJustification(value.value);
}

} // namespace UI
