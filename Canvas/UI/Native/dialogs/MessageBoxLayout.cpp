#include "Canvas/UI/Native/dialogs/MessageBoxLayout.h"

#include "kvtext/Utf8.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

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

// One of the text's own lines wrapped at its spaces, and a word wider than
// a line broken where it must be (one character at least a line). Lines
// are ranges of characters: a code point, or a byte that starts no
// well-formed one.
class ParagraphWrap {
public:
    ParagraphWrap(const std::string& paragraph, const MessageBoxLayout::Measure& measure,
                  const MessageBoxLayout::Advances& advances, int limit)
        : m_paragraph(paragraph)
        , m_measure(measure)
        , m_limit(limit) {
        std::u32string codes;
        for (std::size_t at = 0; at < paragraph.size();) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(paragraph.data()) + at;
            const std::size_t length = Util::utf8SequenceLength(bytes, paragraph.size() - at);
            m_starts.push_back(at);
            codes.push_back(length == 0 ? U'\uFFFD' : codePoint(bytes, length));
            at += std::max<std::size_t>(length, 1);
        }
        m_starts.push_back(paragraph.size());
        m_codes = std::move(codes);
        if (advances) {
            const std::vector<int> each = advances(m_codes);
            if (each.size() == m_codes.size()) {
                m_pen.reserve(each.size() + 1);
                m_pen.push_back(0);
                for (const int advance : each)
                    m_pen.push_back(m_pen.back() + std::max(0, advance));
            }
        }
    }

    // The lines and the width of each as drawn.
    void wrap(std::vector<std::string>& lines, std::vector<int>& widths) {
        const std::size_t count = m_codes.size();
        // A paragraph whose layout is more than twice a line's width (as
        // lastFitting takes it) is not measured whole.
        if ((m_pen.empty() || m_pen.back() <= 2L * m_limit) && fits(0, count)) {
            emit(0, count, lines, widths);
            return;
        }
        // The words: the stretches between single spaces, empty ones where
        // spaces follow each other; none after a space that ends the
        // paragraph.
        std::vector<std::pair<std::size_t, std::size_t>> words;
        for (std::size_t i = 0, start = 0; i <= count; ++i) {
            if (i == count || m_codes[i] == U' ') {
                words.emplace_back(start, i);
                start = i + 1;
            }
        }
        if (words.back().first == words.back().second)
            words.pop_back();
        const auto wordEnd = [&words](std::size_t word) {
            return words[word].second;
        };
        // The line [start, end), empty when they meet; while it is not, the
        // last word end it may reach and still fit.
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t reach = 0;
        // A line that starts with the word: as far as it fits, or the word's
        // pieces that fit a line each, the last of which starts the line.
        const auto startLine = [&](std::size_t word) {
            auto [from, to] = words[word];
            const std::optional<std::size_t> fitting = lastFitting(from, word, words.size() - 1, wordEnd);
            if (!fitting) {
                const auto character = [](std::size_t at) {
                    return at;
                };
                while (true) {
                    const std::size_t piece = lastFitting(from, from + 1, to, character).value_or(from + 1);
                    if (piece == to)
                        break;
                    emit(from, piece, lines, widths);
                    from = piece;
                }
            }
            start = from;
            end = to;
            const std::optional<std::size_t> further =
                fitting ? fitting : lastFitting(from, word, words.size() - 1, wordEnd);
            reach = further ? wordEnd(*further) : to;
        };
        for (std::size_t word = 0; word < words.size(); ++word) {
            const auto [from, to] = words[word];
            if (start == end) {
                // Spaces do not start a line.
                if (from == to)
                    continue;
                startLine(word);
                continue;
            }
            if (to <= reach) {
                end = to;
                continue;
            }
            emit(start, end, lines, widths);
            // A space that ends the line goes with it; the line after it
            // starts empty.
            start = end = from;
            if (from != to)
                startLine(word);
        }
        emit(start, end, lines, widths);
    }

private:
    // The code point of a well-formed sequence.
    static char32_t codePoint(const unsigned char* bytes, std::size_t length) {
        if (length == 1)
            return bytes[0];
        char32_t code = bytes[0] & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i)
            code = code << 6 | (bytes[i] & 0x3F);
        return code;
    }

    // Characters [from, to) as drawn; each stretch measured once.
    int width(std::size_t from, std::size_t to) {
        const auto known = m_widths.find({from, to});
        if (known != m_widths.end())
            return known->second;
        const int measured =
            m_measure(String(m_paragraph.substr(m_starts[from], m_starts[to] - m_starts[from])));
        m_widths.emplace(std::make_pair(from, to), measured);
        return measured;
    }

    bool fits(std::size_t from, std::size_t to) { return width(from, to) <= m_limit; }

    void emit(std::size_t from, std::size_t to, std::vector<std::string>& lines, std::vector<int>& widths) {
        lines.push_back(m_paragraph.substr(m_starts[from], m_starts[to] - m_starts[from]));
        widths.push_back(width(from, to));
        // What was measured from before this line is of no more use.
        m_widths.erase(m_widths.begin(), m_widths.lower_bound({to, 0}));
    }

    // The last of the candidate ends endAt(lo) < ... < endAt(hi) whose
    // stretch from `from` fits a line; nothing when none does. The search
    // starts where the paragraph's layout puts the line's end and moves in
    // growing steps, then halves, so that an estimate that is right costs
    // two measures (that end and the next) and one that is off a few more.
    template <typename EndAt>
    std::optional<std::size_t> lastFitting(std::size_t from, std::size_t lo, std::size_t hi,
                                           const EndAt& endAt) {
        std::size_t guess = lo;
        // A stretch whose layout is more than twice a line's width is taken
        // as too wide without measuring it.
        if (!m_pen.empty() && estimate(from, endAt(lo)) > 2L * m_limit)
            return std::nullopt;
        if (!m_pen.empty() && estimate(from, endAt(lo)) <= m_limit) {
            std::size_t below = lo;
            std::size_t above = hi;
            while (below < above) {
                const std::size_t middle = below + (above - below + 1) / 2;
                if (estimate(from, endAt(middle)) <= m_limit)
                    below = middle;
                else
                    above = middle - 1;
            }
            guess = below;
            // A layout far narrower than the text measures is no guide: the
            // rest of the paragraph is searched from the line's start.
            if (width(from, endAt(guess)) > 2L * m_limit) {
                m_pen.clear();
                guess = lo;
            }
        }
        std::size_t good = 0;
        std::size_t bad = 0;
        if (fits(from, endAt(guess))) {
            good = guess;
            bad = hi + 1;
            for (std::size_t step = 1; good < hi; step *= 2) {
                const std::size_t probe = good + std::min(step, hi - good);
                if (!fits(from, endAt(probe))) {
                    bad = probe;
                    break;
                }
                good = probe;
            }
            if (bad > hi)
                return good;
        } else {
            bad = guess;
            for (std::size_t step = 1;; step *= 2) {
                if (bad == lo)
                    return std::nullopt;
                const std::size_t probe = bad - std::min(step, bad - lo);
                if (fits(from, endAt(probe))) {
                    good = probe;
                    break;
                }
                bad = probe;
            }
        }
        while (bad - good > 1) {
            const std::size_t middle = good + (bad - good) / 2;
            if (fits(from, endAt(middle)))
                good = middle;
            else
                bad = middle;
        }
        return good;
    }

    long estimate(std::size_t from, std::size_t to) const { return m_pen[to] - m_pen[from]; }

    const std::string& m_paragraph;
    const MessageBoxLayout::Measure& m_measure;
    const int m_limit;
    // Where each character starts in the paragraph's bytes; its length last.
    std::vector<std::size_t> m_starts;
    std::u32string m_codes;
    // The pen before each character in the paragraph's layout; empty
    // without one.
    std::vector<long> m_pen;
    std::map<std::pair<std::size_t, std::size_t>, int> m_widths;
};

} // namespace

MessageBoxLayout MessageBoxLayout::make(const String& text, const Measure& measure, const Advances& advances,
                                        int maxTextWidth, bool icon, std::size_t buttonCount,
                                        const Metrics& metrics) {
    MessageBoxLayout layout;
    const int limit = std::max(1, maxTextWidth);
    std::vector<std::string> wrapped;
    std::vector<int> widths;
    for (const std::string& paragraph : paragraphsOf(text))
        ParagraphWrap(paragraph, measure, advances, limit).wrap(wrapped, widths);
    const int textWidth = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    for (const std::string& line : wrapped)
        layout.lines.emplace_back(line);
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
