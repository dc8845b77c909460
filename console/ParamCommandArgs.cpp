/*
 * Turns one console line into a record of settings: the start of the line picks the command, the
 * remaining words set options one after another, and a final step checks the combination. A failed
 * check clears ok and stores a single error, while the fields parsed so far keep their values.
 */
#include "console/ParamCommandArgs.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ConsoleCommand {

namespace {

// None of these prefixes begins another, so the order of the tests does not matter. A line that
// matches none of them counts as a snapshot.
int kindOf(const String& line) {
    if (line.startsWith("scramble", false))
        return ParamCommandArgs::Scramble;
    if (line.startsWith("default", false))
        return ParamCommandArgs::Default;
    if (line.startsWith("comptodefault", false))
        return ParamCommandArgs::CompareToDefault;
    if (line.startsWith("comptoseed", false))
        return ParamCommandArgs::CompareToSeed;
    return ParamCommandArgs::Snapshot;
}

// Digits with an optional "+": a count, however large.
bool isDecimalCount(const String& text) {
    const std::string digits = text.toStdString();
    // Skips one leading "+". A lone "+" then fails, because its size of 1 is not above first.
    const std::size_t first = !digits.empty() && digits[0] == '+' ? 1 : 0;
    return digits.size() > first && std::all_of(digits.begin() + std::ptrdiff_t(first), digits.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

ParamCommandArgs ParamCommandArgs::parse(const String& line) {
    ParamCommandArgs args;
    args.kind = kindOf(line);
    const bool scramble = args.kind == Scramble;
    // Set while the last repetition word is a count too large for 32 bits.
    bool repetitionsTooLarge = false;
    std::vector<String> words;
    line.simplified().split(' ', words);
    // Starts at 1 because word 0 is the command, which kindOf has already read.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const String word = words[i].toLower();
        if (word == "session") {
            args.filter = Session;
        } else if (word == "config") {
            args.filter = Config;
        } else if (word == "all") {
            args.filter = All;
        } else if (word == "nondefault" && (scramble || args.kind == CompareToSeed)) {
            args.nonDefault = true;
        } else if (scramble && word.endsWith("x")) {
            const String number = word.left(word.length() - 1);
            const checked_value<unsigned int> count = number.toUInt(10);
            if (count.valid)
                args.repetitions = count.value;
            // The last count decides: "5000000000x 3x" sets the flag and then clears it with 3
            // repetitions, while "3x 5000000000x" keeps 3 but ends with the flag set. A word such
            // as "max" is no count and leaves both alone.
            if (count.valid || isDecimalCount(number))
                repetitionsTooLarge = !count.valid;
        } else if (const checked_value<unsigned int> seed = word.toUInt(10); seed.valid) {
            args.seed = seed.value;
            args.hasSeed = true;
        }
    }
    args.setValues = args.kind == Scramble || args.kind == Default;
    // The first failing check names the error: "scramble 7 2000x" reports the seed with
    // repetitions, not the excessive count. "scramble 7 1x" passes, as one repetition may have a
    // seed.
    if (args.kind == CompareToSeed && !args.hasSeed) {
        args.ok = false;
        args.error.emplace(ParseCommandParamArgsError(ParseCommandParamArgsError::SeedMissing));
    } else if (args.hasSeed && args.repetitions >= 2) {
        args.ok = false;
        args.error.emplace(ParseCommandParamArgsError(ParseCommandParamArgsError::SeedWithRepetitions));
    } else if (repetitionsTooLarge || args.repetitions > maxRepetitions) {
        args.ok = false;
        args.error.emplace(ParseCommandParamArgsError(ParseCommandParamArgsError::TooManyRepetitions));
    }
    return args;
}

const char* ParamCommandArgs::filterName(int filter) {
    if (filter == Config)
        return "config";
    if (filter == All)
        return "all";
    return "session";
}

} // namespace ConsoleCommand
