#include "Canvas/UI/Native/dialogs/MessageBoxLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace UI::Native {

namespace {

// The text's own lines, without carriage returns.
std::vector<std::string> paragraphsOf(const String& text) {
    std::vector<std::string> paragraphs(1);
    for (const char c : text.toStdString()) {
        if (c == '\r')
            continue;
        if (c == '\n')
            paragraphs.emplace_back();
        else
            paragraphs.back() += c;
    }
    return paragraphs;
}

// The byte just past the UTF-8 character that starts at `at`.
std::size_t nextCharacter(const std::string& text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// A word wider than a line, broken into pieces that fit (one character at
// least each).
void breakWord(const std::string& word, const MessageBoxLayout::Measure& measure, int limit,
               std::vector<std::string>& out) {
    std::size_t start = 0;
    while (start < word.size()) {
        std::size_t end = nextCharacter(word, start);
        while (end < word.size()) {
            const std::size_t next = nextCharacter(word, end);
            if (measure(String(word.substr(start, next - start))) > limit)
                break;
            end = next;
        }
        out.push_back(word.substr(start, end - start));
        start = end;
    }
}

// One of the text's own lines wrapped at its spaces.
void wrapParagraph(const std::string& paragraph, const MessageBoxLayout::Measure& measure, int limit,
                   std::vector<std::string>& out) {
    if (measure(String(paragraph)) <= limit) {
        out.push_back(paragraph);
        return;
    }
    std::string line;
    std::size_t at = 0;
    while (at < paragraph.size()) {
        const std::size_t space = paragraph.find(' ', at);
        const std::size_t end = space == std::string::npos ? paragraph.size() : space;
        const std::string word = paragraph.substr(at, end - at);
        at = end == paragraph.size() ? end : end + 1;
        if (word.empty() && line.empty())
            continue;
        const std::string joined = line.empty() ? word : line + ' ' + word;
        if (measure(String(joined)) <= limit) {
            line = joined;
            continue;
        }
        if (!line.empty())
            out.push_back(line);
        line.clear();
        if (measure(String(word)) <= limit) {
            line = word;
            continue;
        }
        std::vector<std::string> pieces;
        breakWord(word, measure, limit, pieces);
        out.insert(out.end(), pieces.begin(), pieces.end() - 1);
        line = pieces.back();
    }
    out.push_back(line);
}

} // namespace

MessageBoxLayout MessageBoxLayout::make(const String& text, const Measure& measure, int maxTextWidth,
                                        bool icon, std::size_t buttonCount, const Metrics& metrics) {
    MessageBoxLayout layout;
    const int limit = std::max(1, maxTextWidth);
    std::vector<std::string> wrapped;
    for (const std::string& paragraph : paragraphsOf(text))
        wrapParagraph(paragraph, measure, limit, wrapped);
    int textWidth = 0;
    for (const std::string& line : wrapped) {
        layout.lines.emplace_back(line);
        textWidth = std::max(textWidth, measure(layout.lines.back()));
    }
    layout.lineHeight = std::max(1, metrics.lineHeight);
    const int iconSpace = icon ? metrics.iconSize + metrics.margin : 0;
    const int count = static_cast<int>(std::min<std::size_t>(buttonCount, 16));
    const int buttonsWidth =
        count > 0 ? count * (metrics.buttonWidth + metrics.buttonGap) - metrics.buttonGap : 0;
    const int textHeight =
        std::max(static_cast<int>(layout.lines.size()) * layout.lineHeight, icon ? metrics.iconSize : 0);
    layout.textLeft = metrics.margin + iconSpace;
    layout.width = std::max(iconSpace + textWidth, buttonsWidth) + 2 * metrics.margin;
    layout.height = metrics.margin + textHeight + metrics.margin + metrics.buttonHeight + metrics.margin;
    int x = layout.width - metrics.margin - buttonsWidth;
    for (int i = 0; i < count; ++i) {
        layout.buttons.emplace_back(x, x + metrics.buttonWidth - 1,
                                    layout.height - metrics.margin - metrics.buttonHeight,
                                    layout.height - metrics.margin - 1);
        x += metrics.buttonWidth + metrics.buttonGap;
    }
    return layout;
}

int MessageBoxLayout::maxTextWidthFor(int workAreaWidth, float scale, bool icon, const Metrics& metrics,
                                       double share) {
    const float usable = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
    const double part = std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 2.0 / 3.0;
    const int boxWidth = static_cast<int>(std::floor(workAreaWidth * part / usable));
    const int iconSpace = icon ? metrics.iconSize + metrics.margin : 0;
    const int buttonsWidth = metrics.buttonWidth;
    return std::max(buttonsWidth, boxWidth - 2 * metrics.margin - iconSpace);
}

} // namespace UI::Native
