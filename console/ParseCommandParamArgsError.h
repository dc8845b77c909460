#pragma once

#include "kvbase/util/BasicError.h"

namespace ConsoleCommand {

// Why the arguments of a parameter command were refused: 1, comparing to a
// seed without one; 2, a seed given with two or more repetitions; 3, more
// repetitions than ParamCommandArgs::maxRepetitions.
class ParseCommandParamArgsError : public Util::BasicError<ParseCommandParamArgsError> {
public:
    enum Code { SeedMissing = 1, SeedWithRepetitions = 2, TooManyRepetitions = 3 };

    explicit ParseCommandParamArgsError(Code code);
};

} // namespace ConsoleCommand
