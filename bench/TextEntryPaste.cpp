#include "Canvas/UI/Native/dialogs/TextEntryBuffer.h"
#include "Canvas/UI/Native/dialogs/TextEntryLayout.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// Pasting a 299,000-character line into a text entry again and again, as
// the entry does it: the buffer keeps the text within the entry's bound of
// 100,000 units, and the layout measures what came in (each code point's
// width looked up as the entry's field caches it). Beside it, the floor: a
// memcpy of the code points the entry keeps. The pastes after the first
// add nothing, so the run should grow little with their number.

namespace {

constexpr std::size_t kLine = 299000;
constexpr std::size_t kBound = 100000;

const std::u32string& line() {
    static const std::u32string text = [] {
        std::u32string made;
        made.reserve(kLine);
        for (std::size_t i = 0; i < kLine; ++i)
            made.push_back(U'a' + static_cast<char32_t>(i % 26));
        return made;
    }();
    return text;
}

void BM_TextEntryPaste(benchmark::State& state) {
    std::unordered_map<char32_t, int> widths;
    const UI::Native::TextEntryLayout::Measure measure = [&widths](char32_t code) {
        const auto known = widths.find(code);
        if (known != widths.end())
            return known->second;
        return widths.emplace(code, 7).first->second;
    };
    for (auto _ : state) {
        UI::Native::TextEntryBuffer buffer(std::u32string(), kBound);
        UI::Native::TextEntryLayout layout;
        for (int i = 0; i < state.range(0); ++i) {
            const UI::Native::TextEntryBuffer::Change change = buffer.paste(line());
            layout.replace(change.start, change.removed,
                           std::u32string_view(buffer.text()).substr(change.start, change.inserted), measure);
            layout.update(29, 0, buffer.caret());
        }
        benchmark::DoNotOptimize(layout.textWidth());
    }
}
BENCHMARK(BM_TextEntryPaste)->Arg(5)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_TextEntryPasteFloor(benchmark::State& state) {
    std::vector<char32_t> kept(kBound);
    for (auto _ : state) {
        std::memcpy(kept.data(), line().data(), kBound * sizeof(char32_t));
        benchmark::DoNotOptimize(kept.data());
    }
}
BENCHMARK(BM_TextEntryPasteFloor)->Unit(benchmark::kMillisecond);

} // namespace
