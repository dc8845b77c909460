// Long texts in the toolkit's message boxes and text entry, with the real
// font engine and the boxes' font ("Arial" 11, its fallback fonts for the
// scripts it lacks): a box's text wrapped to the width a box has on a
// 1024-pixel screen (a 10,000-character Arabic word, 100,000 Latin
// characters without a space, 10,000 Hebrew characters in words), and a key
// typed at the end of an entry's line of 100,000 Arabic characters (the
// line laid out and the field drawn, as the entry does at each key). Beside
// them, the floor: one layout of the whole text as the platform lays it out.

#include "BenchFontCanvas.h"

#include "Canvas/UI/Native/dialogs/MessageBoxLayout.h"
#include "Canvas/UI/Native/dialogs/TextEntryLayout.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/text/PlatformTextLayout.h"

#include "kvtext/Utf8.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

enum Text { ArabicWord, LatinRun, HebrewWords };

std::u32string textOf(Text which) {
    std::u32string made;
    switch (which) {
    case ArabicWord:
        for (int i = 0; i < 10000; ++i)
            made.push_back(U"\u0628\u0633\u0645"[i % 3]);
        break;
    case LatinRun:
        for (int i = 0; i < 100000; ++i)
            made.push_back(U'a' + char32_t(i % 26));
        break;
    case HebrewWords:
        for (int i = 0; i < 10000; ++i)
            made.push_back(i % 6 == 5 ? U' ' : U"\u05E9\u05DC\u05D5\u05DD\u05D0"[i % 6]);
        break;
    }
    return made;
}

const char* nameOf(Text which) {
    return which == ArabicWord
               ? "10,000-character Arabic word"
               : (which == LatinRun ? "100,000 Latin characters" : "10,000 Hebrew characters");
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t code : text)
        Util::appendUtf8(out, code);
    return out;
}

struct BoxStage : BenchFontCanvas {
    BoxStage()
        : BenchFontCanvas(100, 100) {
        font = UI::CanvasServices::current().makeFont(*canvas, String("Arial"), 11.0f);
    }
    std::shared_ptr<UI::Font> font;
};

void boxText(benchmark::State& state) {
    BoxStage stage;
    const Text which = Text(state.range(0));
    const String text(utf8(textOf(which)));
    const UI::Native::MessageBoxLayout::Metrics metrics;
    const UI::Font& font = *stage.font;
    const UI::Native::MessageBoxLayout::Measure measure = [&font](const String& line) {
        return font.platformTextWidth(line, 1.0f);
    };
    const UI::Native::MessageBoxLayout::Advances advances = [&font](std::u32string_view paragraph) {
        return font.platformAdvances(paragraph, 1.0f);
    };
    const int limit = UI::Native::MessageBoxLayout::maxTextWidthFor(1024, 1.0f, true, metrics);
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto layout =
            UI::Native::MessageBoxLayout::make(text, measure, advances, limit, true, 1, metrics);
        lines = layout.lines.size();
        benchmark::DoNotOptimize(layout.width);
    }
    state.SetLabel(std::string(nameOf(which)) + ", " + std::to_string(lines) + " lines");
}

void shapeFloor(benchmark::State& state) {
    BoxStage stage;
    const Text which = Text(state.range(0));
    const std::u32string text = textOf(which);
    for (auto _ : state) {
        const UI::PlatformTextLayout layout(text, stage.font->layoutFaces(1.0f));
        benchmark::DoNotOptimize(layout.width());
    }
    state.SetLabel(std::string(nameOf(which)) + ", one layout");
}

// A key at the end of a line of 100,000 Arabic characters, as the entry
// takes it: the line laid out again and held, and the entry's field drawn,
// 150 x 18 pixels.
void entryKey(benchmark::State& state) {
    BoxStage stage;
    std::u32string text;
    for (int i = 0; i < 100000; ++i)
        text.push_back(U"\u0628\u0633\u0645"[i % 3]);
    UI::Native::DIBSection field;
    field.create(UI::Size{150, 18}, 1.0f);
    UI::Native::TextEntryLayout layout;
    std::shared_ptr<const UI::Font::PlatformLine> held;
    for (auto _ : state) {
        text.back() = text.back() == U'\u0628' ? U'\u0633' : U'\u0628';
        held = stage.font->platformLine(text, 1.0f);
        std::vector<UI::Native::TextEntryLayout::Place> places;
        for (const UI::PlatformTextLayout::Character& character : held->layout.characters())
            places.push_back({character.left, character.right, character.rightToLeft});
        layout.setPlaces(std::move(places));
        layout.update(150, 0, text.size());
        std::fill(field.pixels(), field.pixels() + 150 * 18, 0xFFFFFFFFu);
        stage.font->drawPlatformText(UI::Point{layout.lineStart(), 9}, String(utf8(text)), 0xFF000000u, 255,
                                     field.bounds(), field, 0, 1, UI::Rect());
        benchmark::ClobberMemory();
    }
    state.SetLabel("100,000 Arabic characters");
}

void entryFloor(benchmark::State& state) {
    BoxStage stage;
    std::u32string text;
    for (int i = 0; i < 100000; ++i)
        text.push_back(U"\u0628\u0633\u0645"[i % 3]);
    for (auto _ : state) {
        const UI::PlatformTextLayout laidOut(text, stage.font->layoutFaces(1.0f));
        benchmark::DoNotOptimize(laidOut.width());
    }
    state.SetLabel("100,000 Arabic characters, one layout");
}

} // namespace

BENCHMARK(boxText)->Arg(ArabicWord)->Arg(LatinRun)->Arg(HebrewWords)->Unit(benchmark::kMillisecond);
BENCHMARK(shapeFloor)->Arg(ArabicWord)->Arg(LatinRun)->Arg(HebrewWords)->Unit(benchmark::kMillisecond);
BENCHMARK(entryKey)->Unit(benchmark::kMillisecond);
BENCHMARK(entryFloor)->Unit(benchmark::kMillisecond);
