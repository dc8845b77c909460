// Right-to-left and joined text in the toolkit's message boxes and text
// entry, which stand in for the system's own, as a reader sees it: the
// windows' pixels are read back from the X server and compared with the
// picture the platform's layout gives: the line's runs in FriBidi's visual
// order, each run's glyphs as HarfBuzz shapes them, asked of the font
// engine and the face, and drawn at their advances. Drawn in logical order,
// left to right and one glyph a character, a Hebrew word reads reversed and
// Arabic letters stand apart, and the pictures differ. Beside them, what
// those texts cost and what they are measured with: a thread's first box
// as its next one, a key in a long line of the entry.

#include "XDisplayFixture.h"

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/dialogs/DialogCanvas.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/text/NativeCanvasServices.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "kvbase/util/Trackable.h"
#include "kvtext/Utf8.h"
#include "platform/FontEngine.h"
#include "support/FontFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using UI::Native::NativeHostWindow;

// The pixels of a line's ink: those more than halfway from the ground's
// brightness to the ink's.
using InkPoints = std::set<std::pair<int, int>>;

int brightness(std::uint32_t pixel) {
    return (299 * int((pixel >> 16) & 0xFF) + 587 * int((pixel >> 8) & 0xFF) + 114 * int(pixel & 0xFF)) /
           1000;
}

struct WindowPixels {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;

    std::uint32_t at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }

    // The rectangle the colour covers; empty where it shows nowhere.
    UI::Rect boundsOf(std::uint32_t color) const {
        UI::Rect bounds(width, -1, height, -1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((at(x, y) & 0xFFFFFFu) == (color & 0xFFFFFFu))
                    bounds = UI::Rect(std::min(bounds.left, x), std::max(bounds.right, x),
                                      std::min(bounds.top, y), std::max(bounds.bottom, y));
        return bounds;
    }

    // The ink inside the rectangle (inclusive), columns left out.
    InkPoints ink(const UI::Rect& area, std::uint32_t ground, std::uint32_t inkColor,
                  const std::vector<int>& leftOut = {}) const {
        InkPoints points;
        const int groundLevel = brightness(ground);
        const int span = std::abs(brightness(inkColor) - groundLevel);
        for (int y = std::max(0, area.top); y <= std::min(height - 1, area.bottom); ++y)
            for (int x = std::max(0, area.left); x <= std::min(width - 1, area.right); ++x)
                if (2 * std::abs(brightness(at(x, y)) - groundLevel) > span &&
                    std::find(leftOut.begin(), leftOut.end(), x) == leftOut.end())
                    points.emplace(x, y);
        return points;
    }
};

std::optional<WindowPixels> readWindow(Platform::WindowSystem& system, Platform::WindowId window) {
    WindowPixels read;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!system.readPixels(window, read.pixels, width, height) || width <= 0 || height <= 0)
        return std::nullopt;
    read.width = width;
    read.height = height;
    return read;
}

// The ink the platform's layout gives the line in the first of the font's
// layout faces that has all its characters, else in the face the platform
// falls back to for them: FriBidi's runs from the font engine, each shaped
// by the face (HarfBuzz), each glyph's bitmap at its pen position and
// offset, the pen on from the line's start by the advances. Gray coverage
// counts from half on, one bit per pixel as set.
InkPoints expectedInk(const UI::Font& font, const std::u32string& text, bool smooth) {
    InkPoints points;
    std::vector<UI::PlatformTextLayout::Face> candidates = font.layoutFaces(1.0f);
    if (!candidates.empty() && !text.empty()) {
        if (std::shared_ptr<Platform::FontFace> fallback = Platform::fontEngine()->fallbackFace(text.front()))
            candidates.push_back({fallback, candidates.front().charHeight, candidates.front().dpi,
                                  candidates.front().loadFlags});
    }
    for (const UI::PlatformTextLayout::Face& candidate : candidates) {
        Platform::FontFace& face = *candidate.face;
        if (std::any_of(text.begin(), text.end(), [&face](char32_t c) { return face.glyphIndex(c) == 0; }))
            continue;
        const std::unique_ptr<Platform::FontFace::Size> size = face.newSize();
        if (!size || !face.setCharSize(*size, 0, candidate.charHeight, 0, candidate.dpi))
            break;
        long pen = 0;
        for (const Platform::DirectionalRun& run : Platform::fontEngine()->visualRuns(text)) {
            for (const auto& glyph :
                 face.shape(*size, text, run.start, run.length, run.rightToLeft, candidate.loadFlags)) {
                const auto bitmap = face.renderGlyph(*size, glyph.index, candidate.loadFlags,
                                                     smooth ? Platform::FontFace::RenderMode::Gray
                                                            : Platform::FontFace::RenderMode::Mono);
                if (glyph.index != 0 && bitmap) {
                    const int left = int(Platform::roundedPixels(pen + glyph.offset.x)) + bitmap->left;
                    const int top = -int(Platform::roundedPixels(glyph.offset.y)) - bitmap->top;
                    for (int r = 0; r < bitmap->rows; ++r) {
                        const std::uint8_t* row = bitmap->pixels.data() + std::size_t(r) * bitmap->pitch;
                        for (int k = 0; k < bitmap->width; ++k) {
                            const bool inked = bitmap->mode == Platform::FontFace::RenderMode::Mono
                                                   ? (row[k / 8] & (0x80 >> (k % 8))) != 0
                                                   : 2 * row[k] > 255;
                            if (inked)
                                points.emplace(left + k, top + r);
                        }
                    }
                }
                pen += glyph.advance.x;
            }
        }
        return points;
    }
    ADD_FAILURE() << "no face of the font has every character of the line";
    return points;
}

// The share of the two inks' pixels that only one of them has, with their
// top-left corners laid on each other, give or take two pixels either way
// (the least share of those places): 0 for the same picture. Columns the
// seen ink left out are left out of the expected one too.
double difference(const InkPoints& seen, const InkPoints& expected, const std::vector<int>& leftOut = {}) {
    if (seen.empty() || expected.empty())
        return 1.0;
    const auto corner = [](const InkPoints& points) {
        int left = points.begin()->first;
        int top = points.begin()->second;
        for (const auto& [x, y] : points) {
            left = std::min(left, x);
            top = std::min(top, y);
        }
        return std::make_pair(left, top);
    };
    const auto [seenLeft, seenTop] = corner(seen);
    const auto [expectedLeft, expectedTop] = corner(expected);
    double least = 1.0;
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            InkPoints moved;
            for (const auto& [x, y] : expected) {
                const int column = x - expectedLeft + seenLeft + dx;
                if (std::find(leftOut.begin(), leftOut.end(), column) == leftOut.end())
                    moved.emplace(column, y - expectedTop + seenTop + dy);
            }
            std::size_t both = 0;
            for (const auto& point : seen)
                both += moved.count(point);
            const std::size_t either = seen.size() + moved.size() - both;
            least = std::min(least, double(either - both) / double(either));
        }
    }
    return least;
}

// The ink as rows of '#' from its top-left corner, for a failure's message.
std::string drawing(const InkPoints& points) {
    if (points.empty())
        return "(no ink)\n";
    int left = points.begin()->first, right = left, top = points.begin()->second, bottom = top;
    for (const auto& [x, y] : points) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    std::string text;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            text += points.count({x, y}) ? '#' : '.';
        text += '\n';
    }
    return text;
}

// The middle of the ink's columns.
int middleColumn(const InkPoints& points) {
    int left = points.begin()->first;
    int right = left;
    for (const auto& point : points) {
        left = std::min(left, point.first);
        right = std::max(right, point.first);
    }
    return (left + right) / 2;
}

// A picture may differ from the expected one in a few pixels, where
// neighbouring glyphs' ink overlaps; a reversed or unjoined line differs
// in a large share of them.
constexpr double kSamePicture = 0.1;

struct LineCase {
    const char* name;
    const char* text;
    bool rightToLeft;
    // Whether the line's ink lies within the selection's blue band; marks
    // stacked above it show white on the white field.
    bool insideTheSelection;
};

void PrintTo(const LineCase& line, std::ostream* out) {
    *out << line.name;
}

// Hebrew in a Latin line; an Arabic word alone, whose letters the shaper
// joins (seen, lam-alef, meem); Thai words, which the fonts lack, from the
// face the platform falls back to (fonts-tlwg-garuda-ttf's), their vowels
// and tone marks stacked on the consonants.
const LineCase kLines[] = {
    {"HebrewInALatinLine", "x \u05D0\u05D1 y", false, true},
    {"ArabicWord", "\u0633\u0644\u0627\u0645", true, true},
    {"ThaiWords", "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01", false, false},
};

// The display with the real font engine and the services that make the
// library's fonts.
class PlatformTextDisplay : public XTest::XDisplayFixture {
protected:
    void SetUp() override {
        XDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Platform::setFontEngine(Platform::makeFreeTypeFontEngine());
        // The canvases' fonts and fallback fonts as the library makes them.
        UI::CanvasServices::install(std::make_shared<UI::NativeCanvasServices>());
    }
    void TearDown() override {
        UI::CanvasServices::install(nullptr);
        Platform::setFontEngine(nullptr);
        XDisplayFixture::TearDown();
    }

    std::unique_ptr<NativeHostWindow> openOwner() {
        auto window =
            std::make_unique<NativeHostWindow>(*canvas, String("Entry Owner"), nullptr, nullptr, system);
        bool mapped = false;
        const Trackable lifetime;
        window->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        window->create(0, 0, String("Entry Owner"), UI::Rect(0, 299, 0, 199), false, true, XTest::kResizable,
                       false);
        EXPECT_TRUE(pumpUntil([&mapped] { return mapped; }));
        return window;
    }
};

class PlatformTextOnX : public PlatformTextDisplay, public ::testing::WithParamInterface<LineCase> {};

constexpr std::uint32_t kPaper = 0xFFFFFFFFu;
constexpr std::uint32_t kInk = 0xFF000000u;
constexpr std::uint32_t kHighlight = 0xFF3399FFu;
constexpr std::uint32_t kBoxGround = 0xFFF0F0F0u;

// The entry opens with the line selected, then End and Home (typed through
// the server) move the caret to the logical end and start of the line.
// Each picture is the platform's layout of the line: white on the
// selection's blue, then black; the caret stands after the last character
// as it reads (left of an Arabic word, right of a line that ends in Latin)
// and before the first. The line confirmed is the line given.
TEST_P(PlatformTextOnX, TheTextEntryShowsTheLineAsThePlatformLaysItOut) {
    const std::string line = GetParam().text;
    UI::FontSpec spec("Liberation Sans", 12.0f, 1);
    spec.path = FontFixtures::kLiberationSans;
    canvas->setFont(0, std::make_shared<UI::Font>(*canvas, spec));
    const UI::Font& font = *canvas->font();
    const InkPoints expectedBlack = expectedInk(font, *Util::decodeUtf8(line), true);
    ASSERT_FALSE(expectedBlack.empty());
    auto owner = openOwner();

    struct Seen {
        InkPoints selected;
        InkPoints black;
        std::vector<int> caretColumns;
        int caretAtEnd = -1;
        int caretAtStart = -1;
    } seen;
    int step = 0;
    const auto started = std::chrono::steady_clock::now();
    Platform::RunLoop::TimerId watch = loop->addTimer(10, [&] {
        NativeHostWindow* entry = NativeHostWindow::fromNativeWindow(system->focusedWindow());
        const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(60);
        if (late) {
            loop->removeTimer(watch);
            watch = 0;
            run("xdotool key Escape");
            return;
        }
        if (!entry || entry->title() != String("Text Entry"))
            return;
        const std::optional<WindowPixels> picture = readWindow(*system, entry->nativeWindow());
        if (!picture)
            return;
        const UI::Rect inside(1, picture->width - 2, 1, picture->height - 2);
        // The caret: a black column over the field's height but its margins.
        std::vector<int> caret;
        for (int x = 1; x < picture->width - 1; ++x) {
            bool column = true;
            for (int y = 3; y <= picture->height - 4; ++y)
                column = column && (picture->at(x, y) & 0xFFFFFFu) == 0;
            if (column)
                caret.push_back(x);
        }
        if (step == 0) {
            seen.selected = picture->ink(picture->boundsOf(kHighlight), kHighlight, kPaper);
            if (seen.selected.empty())
                return;
            step = 1;
            run("xdotool key End");
        } else if (step == 1 || step == 2) {
            if (caret.size() != 1 || (step == 2 && caret.front() == seen.caretAtEnd))
                return;
            if (step == 1) {
                seen.caretAtEnd = caret.front();
                seen.caretColumns = caret;
                seen.black = picture->ink(inside, kPaper, kInk, caret);
                run("xdotool key Home");
            } else {
                seen.caretAtStart = caret.front();
                loop->removeTimer(watch);
                watch = 0;
                run("xdotool key Tab");
            }
            ++step;
        }
    });
    String text(line);
    const bool confirmed =
        UI::Native::TextEntryPopup::runText(*owner->frame(), UI::Point{150, 50}, text, 200, 0);
    if (watch)
        loop->removeTimer(watch);
    ASSERT_EQ(step, 3) << "the entry's pictures were not all seen";
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(text.toStdString(), line) << "the line keeps its logical order";

    EXPECT_LE(difference(seen.black, expectedBlack, seen.caretColumns), kSamePicture)
        << "seen:\n"
        << drawing(seen.black) << "expected:\n"
        << drawing(expectedBlack);
    if (GetParam().insideTheSelection) {
        EXPECT_LE(difference(seen.selected, expectedBlack), kSamePicture)
            << "seen:\n"
            << drawing(seen.selected) << "expected:\n"
            << drawing(expectedBlack);
    }
    const bool rightToLeft = GetParam().rightToLeft;
    const int middle = middleColumn(seen.black);
    EXPECT_EQ(seen.caretAtEnd < middle, rightToLeft) << "after the last letter as it reads";
    EXPECT_EQ(seen.caretAtStart > middle, rightToLeft) << "before the first letter as it reads";
}

// A message box with the line, on a user-interface thread of its own (its
// dialogs' canvas is the thread's): the fonts the box's canvas makes for
// itself, Arabic from its fallback font.
TEST_P(PlatformTextOnX, AMessageBoxShowsTheLineAsThePlatformLaysItOut) {
    const std::string line = GetParam().text;
    InkPoints seenInk;
    InkPoints expected;
    std::thread ui([&] {
        const auto windows = Platform::WindowSystem::forCurrentThread();
        const auto thread = Platform::RunLoop::forCurrentThread();
        ASSERT_TRUE(windows && thread);
        const auto started = std::chrono::steady_clock::now();
        bool answered = false;
        const Platform::RunLoop::TimerId look = thread->addTimer(10, [&] {
            NativeHostWindow* box = NativeHostWindow::fromNativeWindow(windows->focusedWindow());
            const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(60);
            if (answered || ((!box || box->title() != String("Platform Text")) && !late))
                return;
            if (box && seenInk.empty()) {
                const std::optional<WindowPixels> picture = readWindow(*windows, box->nativeWindow());
                // The text's room: above the row of buttons.
                if (picture)
                    seenInk = picture->ink(UI::Rect(0, picture->width - 1, 0, picture->height - 12 - 23 - 1),
                                           kBoxGround, kInk);
                if (seenInk.empty() && !late)
                    return;
                expected = expectedInk(*UI::Native::dialogCanvas(String("MessageBox")).font(),
                                       *Util::decodeUtf8(line), false);
            }
            answered = true;
            run("xdotool key Return");
        });
        UI::Native::showMessageBox(0, String("Platform Text"), String(line), false,
                                   UI::Native::MessageIcon::None);
        thread->removeTimer(look);
    });
    ui.join();
    ASSERT_FALSE(seenInk.empty()) << "the box's text was never seen";
    EXPECT_LE(difference(seenInk, expected), kSamePicture) << "seen:\n"
                                                           << drawing(seenInk) << "expected:\n"
                                                           << drawing(expected);
}

// Shows a message box on the calling thread and answers it with Return
// once it is drawn whole (its OK button's outline shows): its picture.
std::optional<WindowPixels> showAndReadBox(const std::string& caption, const std::string& text) {
    const auto windows = Platform::WindowSystem::forCurrentThread();
    const auto thread = Platform::RunLoop::forCurrentThread();
    if (!windows || !thread)
        return std::nullopt;
    std::optional<WindowPixels> seen;
    const auto started = std::chrono::steady_clock::now();
    const Platform::RunLoop::TimerId look = thread->addTimer(10, [&] {
        if (seen)
            return;
        const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(60);
        NativeHostWindow* box = NativeHostWindow::fromNativeWindow(windows->focusedWindow());
        if (box && box->title() == String(caption)) {
            std::optional<WindowPixels> picture = readWindow(*windows, box->nativeWindow());
            const UI::Rect button = picture ? picture->boundsOf(0xFF0078D7u) : UI::Rect();
            if (!picture || button.isEmpty() || button.width() < 70) {
                if (!late)
                    return;
            } else {
                seen = std::move(picture);
            }
        } else if (!late) {
            return;
        }
        std::system("xdotool key Return");
    });
    UI::Native::showMessageBox(0, String(caption), String(text), false, UI::Native::MessageIcon::Warning);
    thread->removeTimer(look);
    return seen;
}

// The first box of a thread (a canvas for its dialogs made then) is laid
// out with the fonts it is drawn with, as the next one is: the same size and
// the same picture, and no ink of the text in the box's right margin, where
// a line measured with other metrics than the drawing's would run.
TEST_F(PlatformTextDisplay, TheFirstMessageBoxOfAThreadIsMeasuredAsTheNext) {
    const std::string texts[] = {
        "\"WWWWWWWWWW mmmmmmmmmm @@@@@@@@@@ WWWWWWWWWW WWWWWWWWWW mmmmmmmmmm @@@@@@@@@@ WWWWWWWWWW\" is not "
        "a "
        "console command.",
        "\"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4\u05D5 \u05DE\u05E9\u05E4\u05D8 "
        "\u05D0\u05E8\u05D5\u05DA \u05DC\u05D1\u05D3\u05D9\u05E7\u05D4\" is not a console command.",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::optional<WindowPixels> first;
        std::optional<WindowPixels> second;
        std::thread ui([&] {
            first = showAndReadBox("First Box", text);
            second = showAndReadBox("First Box", text);
        });
        ui.join();
        ASSERT_TRUE(first && second) << "a box was never seen whole";
        EXPECT_EQ(std::make_pair(first->width, first->height), std::make_pair(second->width, second->height))
            << "the first box's size is not the next one's";
        EXPECT_TRUE(first->pixels == second->pixels) << "the first box does not show what the next one shows";
        for (const WindowPixels* box : {&*first, &*second}) {
            const UI::Rect button = box->boundsOf(0xFF0078D7u);
            const InkPoints margin =
                box->ink(UI::Rect(box->width - 12, box->width - 1, 0, button.top - 1), kBoxGround, kInk);
            EXPECT_TRUE(margin.empty())
                << "the text runs into the right margin of a box " << box->width << " pixels wide:\n"
                << drawing(margin);
        }
    }
}

// What the real engine's faces are asked: characters shaped, glyphs
// rendered.
struct FaceCounts {
    std::size_t shaped = 0;
    std::size_t rendered = 0;
};

class CountingFace final : public Platform::FontFace {
public:
    CountingFace(std::shared_ptr<Platform::FontFace> face, std::shared_ptr<FaceCounts> counts)
        : m_face(std::move(face))
        , m_counts(std::move(counts)) {}

    const Info& info() const override { return m_face->info(); }
    std::unique_ptr<Size> newSize() override { return m_face->newSize(); }
    bool setCharSize(Size& size, long width, long height, unsigned horizontalDpi,
                     unsigned verticalDpi) override {
        return m_face->setCharSize(size, width, height, horizontalDpi, verticalDpi);
    }
    bool setPixelSizes(Size& size, unsigned width, unsigned height) override {
        return m_face->setPixelSizes(size, width, height);
    }
    std::optional<SizeMetrics> sizeMetrics(Size& size) override { return m_face->sizeMetrics(size); }
    unsigned glyphIndex(std::uint32_t code) override { return m_face->glyphIndex(code); }
    std::optional<GlyphMetrics> glyphMetrics(Size& size, unsigned index, unsigned loadFlags) override {
        return m_face->glyphMetrics(size, index, loadFlags);
    }
    std::optional<GlyphBitmap> renderGlyph(Size& size, unsigned index, unsigned loadFlags,
                                           RenderMode mode) override {
        ++m_counts->rendered;
        return m_face->renderGlyph(size, index, loadFlags, mode);
    }
    std::optional<GlyphOutline> glyphOutline(Size& size, unsigned index, unsigned loadFlags) override {
        return m_face->glyphOutline(size, index, loadFlags);
    }
    Platform::FontVector kerning(Size& size, unsigned left, unsigned right) override {
        return m_face->kerning(size, left, right);
    }
    std::vector<ShapedGlyph> shape(Size& size, std::u32string_view text, std::size_t start,
                                   std::size_t length, bool rightToLeft, unsigned loadFlags) override {
        m_counts->shaped += length;
        return m_face->shape(size, text, start, length, rightToLeft, loadFlags);
    }

private:
    std::shared_ptr<Platform::FontFace> m_face;
    std::shared_ptr<FaceCounts> m_counts;
};

class CountingFontEngine final : public Platform::FontEngine {
public:
    CountingFontEngine(std::shared_ptr<Platform::FontEngine> engine, std::shared_ptr<FaceCounts> counts)
        : m_engine(std::move(engine))
        , m_counts(std::move(counts)) {}

    std::shared_ptr<Platform::FontFace> openFace(const std::string& path, std::int32_t faceIndex) override {
        std::shared_ptr<Platform::FontFace> face = m_engine->openFace(path, faceIndex);
        return face ? std::make_shared<CountingFace>(std::move(face), m_counts) : nullptr;
    }
    std::vector<std::string> fontFolders() override { return m_engine->fontFolders(); }
    std::vector<InstalledFont> installedFonts() override { return m_engine->installedFonts(); }
    std::optional<FamilyMatch> matchFamily(const std::string& family, bool bold, bool italic) override {
        return m_engine->matchFamily(family, bold, italic);
    }
    std::vector<Platform::DirectionalRun> visualRuns(std::u32string_view line) override {
        return m_engine->visualRuns(line);
    }

private:
    std::shared_ptr<Platform::FontEngine> m_engine;
    std::shared_ptr<FaceCounts> m_counts;
};

// An entry holding a line of 20,000 Arabic letters: End moves the caret
// and is drawn from the line laid out already, and a letter typed lays the
// line out once; each picture renders the glyphs the field shows, not the
// thousands beyond it.
TEST_F(PlatformTextDisplay, AKeyInALongLineShapesItOnceAndRendersWhatTheFieldShows) {
    const auto counts = std::make_shared<FaceCounts>();
    Platform::setFontEngine(std::make_shared<CountingFontEngine>(Platform::makeFreeTypeFontEngine(), counts));
    UI::FontSpec spec("Liberation Sans", 12.0f, 1);
    spec.path = FontFixtures::kLiberationSans;
    canvas->setFont(0, std::make_shared<UI::Font>(*canvas, spec));
    auto owner = openOwner();
    constexpr std::size_t kLetters = 20000;
    std::string line;
    for (std::size_t i = 0; i < kLetters; ++i)
        Util::appendUtf8(line, U"\u0628\u0633\u0645"[i % 3]);

    // The counts when each picture was seen: the line selected, the caret
    // at its end, the letter typed.
    std::vector<FaceCounts> atPicture;
    std::vector<std::uint32_t> previous;
    const auto started = std::chrono::steady_clock::now();
    Platform::RunLoop::TimerId watch = loop->addTimer(10, [&] {
        const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(120);
        NativeHostWindow* entry = NativeHostWindow::fromNativeWindow(system->focusedWindow());
        if (late || atPicture.size() == 3) {
            loop->removeTimer(watch);
            watch = 0;
            run(late ? "xdotool key Escape" : "xdotool key Tab");
            return;
        }
        if (!entry || entry->title() != String("Text Entry"))
            return;
        const std::optional<WindowPixels> picture = readWindow(*system, entry->nativeWindow());
        if (!picture)
            return;
        const bool selected = !picture->boundsOf(kHighlight).isEmpty();
        const bool next = atPicture.empty() ? selected : !selected && picture->pixels != previous;
        if (!next)
            return;
        atPicture.push_back(*counts);
        previous = picture->pixels;
        if (atPicture.size() == 1)
            run("xdotool key End");
        else if (atPicture.size() == 2)
            run("xdotool key x");
    });
    String text(line);
    const bool confirmed =
        UI::Native::TextEntryPopup::runText(*owner->frame(), UI::Point{150, 50}, text, 200, 0);
    if (watch)
        loop->removeTimer(watch);
    ASSERT_EQ(atPicture.size(), 3u) << "the entry's pictures were not all seen";
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(text.toStdString(), line + "x");
    const FaceCounts end{atPicture[1].shaped - atPicture[0].shaped,
                         atPicture[1].rendered - atPicture[0].rendered};
    const FaceCounts typed{atPicture[2].shaped - atPicture[1].shaped,
                           atPicture[2].rendered - atPicture[1].rendered};
    EXPECT_EQ(end.shaped, 0u) << "End laid the line out again";
    EXPECT_LE(typed.shaped, kLetters + 1) << "a letter typed laid the line out more than once";
    EXPECT_GT(typed.shaped, kLetters) << "a letter typed did not lay the line out";
    for (const FaceCounts& step : {end, typed})
        EXPECT_LT(step.rendered, 1000u) << "a picture of the field rendered the glyphs beyond it";
}

INSTANTIATE_TEST_SUITE_P(Lines, PlatformTextOnX, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

} // namespace
