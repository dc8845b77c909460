#include "console/ParseCommandParamArgsError.h"

namespace ConsoleCommand {

namespace {

const char* messageOf(ParseCommandParamArgsError::Code code) {
    if (code == ParseCommandParamArgsError::SeedMissing)
        return "When comparing to a seed, a random seed must be given. We have a seed need that you need to "
               "feed, agreed?";
    return "When scrambling params with more than one repetition, don't provide a seed. Your seed greed "
           "cannot proceed!";
}

} // namespace

ParseCommandParamArgsError::ParseCommandParamArgsError(Code code)
    : BasicError("ConsoleCommand::ParseCommandParamArgsError", code, messageOf(code)) {}

} // namespace ConsoleCommand
