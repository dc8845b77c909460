#pragma once

#include "console/ParseCommandParamArgsError.h"

#include "kvbase/util/ErrorVariant.h"
#include "kvbase/util/String.h"

#include <cstdint>
#include <optional>

namespace ConsoleCommand {

// The parsed arguments of "scramble", "default", "comptodefault",
// "comptoseed" and "snapshot": which command, which parameters (by how they
// are saved), and how the random values are drawn. When ok is false the
// error says why and the other fields are not to be used.
struct ParamCommandArgs {
    enum Kind : int { Scramble = 0, Default = 1, CompareToDefault = 2, CompareToSeed = 3, Snapshot = 4 };
    // Which serialization kinds take part: session only the plug-in state's
    // ("param"), config only the settings store's, all both.
    enum Filter : int { Session = 0, Config = 1, All = 2 };

    // The most repetitions one scramble line may ask for. Each runs on the
    // user-interface thread, and a line can come from a host's custom data
    // or from automation as well as from a developer.
    static constexpr std::uint32_t maxRepetitions = 1000;

    bool ok = true;
    std::optional<Util::ErrorVariant<ParseCommandParamArgsError>> error;
    int kind = Snapshot;
    int filter = Session;
    bool setValues = false;
    // Draw only values that differ from the defaults.
    bool nonDefault = false;
    std::uint32_t repetitions = 1;
    std::uint32_t seed = 0;
    bool hasSeed = false;

    // The command comes from the start of the line (ASCII case ignored);
    // then, word by word: a filter word, "nondefault" (scramble and
    // comptoseed), "<n>x" repetitions (scramble) and an unsigned number as
    // the seed, the later of two winning; any other word is ignored. A
    // repetition count above maxRepetitions (or too large to read) is
    // refused.
    static ParamCommandArgs parse(const String& line);

    static const char* filterName(int filter);
};

} // namespace ConsoleCommand
