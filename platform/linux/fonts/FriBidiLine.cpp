#include "platform/linux/fonts/FriBidiLine.h"

#include <fribidi.h>

#include <limits>
#include <numeric>

namespace Platform {

std::vector<DirectionalRun> friBidiVisualRuns(std::u32string_view line) {
    const std::vector<DirectionalRun> logical =
        line.empty() ? std::vector<DirectionalRun>{} : std::vector<DirectionalRun>{{0, line.size(), false}};
    if (line.empty() || line.size() > std::size_t(std::numeric_limits<FriBidiStrIndex>::max()))
        return logical;
    const auto length = FriBidiStrIndex(line.size());
    static_assert(sizeof(FriBidiChar) == sizeof(char32_t));
    const auto* characters = reinterpret_cast<const FriBidiChar*>(line.data());
    std::vector<FriBidiCharType> types(line.size());
    fribidi_get_bidi_types(characters, length, types.data());
    std::vector<FriBidiBracketType> brackets(line.size());
    fribidi_get_bracket_types(characters, length, types.data(), brackets.data());
    std::vector<FriBidiLevel> levels(line.size());
    FriBidiParType direction = FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            levels.data()) == 0)
        return logical;
    // map[visual] = logical. Marks stay where the algorithm puts them: the
    // shaper places them on their base within a run.
    std::vector<FriBidiStrIndex> map(line.size());
    std::iota(map.begin(), map.end(), 0);
    if (fribidi_reorder_line(0, types.data(), length, 0, direction, levels.data(), nullptr, map.data()) == 0)
        return logical;

    // Each run is a stretch of the visual order whose characters follow one
    // another logically at one level: forwards left to right, backwards
    // right to left.
    std::vector<DirectionalRun> runs;
    std::size_t visual = 0;
    while (visual < line.size()) {
        const std::size_t first = std::size_t(map[visual]);
        const FriBidiLevel level = levels[first];
        const bool rightToLeft = FRIBIDI_LEVEL_IS_RTL(level);
        std::size_t count = 1;
        while (visual + count < line.size()) {
            const std::size_t next = std::size_t(map[visual + count]);
            const std::size_t expected = rightToLeft ? first - count : first + count;
            if (levels[next] != level || next != expected || (rightToLeft && count > first))
                break;
            ++count;
        }
        runs.push_back({rightToLeft ? first + 1 - count : first, count, rightToLeft});
        visual += count;
    }
    return runs;
}

} // namespace Platform
