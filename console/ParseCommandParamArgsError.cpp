/*
 * Pairs each refusal code with the message shown for it and hands both to the error base class.
 */
#include "console/ParseCommandParamArgsError.h"

#include "console/ParamCommandArgs.h"

namespace ConsoleCommand {

namespace {

// Changing the bound stops the build here until the number in the message text is updated too.
static_assert(ParamCommandArgs::maxRepetitions == 1000, "the message of TooManyRepetitions names the bound");

const char* messageOf(ParseCommandParamArgsError::Code code) {
    if (code == ParseCommandParamArgsError::SeedMissing)
        return "When comparing to a seed, a random seed must be given. We have a seed need that you need to "
               "feed, agreed?";
    if (code == ParseCommandParamArgsError::SeedWithRepetitions)
        return "When scrambling params with more than one repetition, don't provide a seed. Your seed greed "
               "cannot proceed!";
    // Reached by any code not tested above, so a new code needs its own branch before this.
    return "When scrambling params, ask for at most 1000 repetitions. That repeat feat would take too long "
           "to "
           "complete!";
}

} // namespace

// The messages are string literals, so the pointer passed on stays valid for the whole run.
ParseCommandParamArgsError::ParseCommandParamArgsError(Code code)
    : BasicError("ConsoleCommand::ParseCommandParamArgsError", code, messageOf(code)) {}

} // namespace ConsoleCommand
