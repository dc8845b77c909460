#pragma once

#include "kvbase/util/Result.h"
#include "kvbase/util/String.h"

#include <type_traits>
#include <utility>

namespace Util {

// Runs a fallible step over the Strings from first to last, in order, and
// stops at the first step that fails: the answer then holds a copy of that
// step's error, and the items after it are never visited. Succeeds when
// every step does, or when the range is empty. The step takes one String and
// answers a Util::Result of any value type; the answer is a Util::Result<>
// with the same error type.
//
//     Util::Result<> done = Util::forEachUntilError(paths.begin(), paths.end(),
//         [&](const String& path) { return writeResource(path); });
template <typename Iterator, typename Step>
auto forEachUntilError(Iterator first, Iterator last, Step&& step) {
    using StepResult = std::decay_t<std::invoke_result_t<Step&, const String&>>;
    using Answer = Result<void, typename StepResult::ErrorType>;
    for (; first != last; ++first) {
        const String& item = *first;
        StepResult result = step(item);
        if (!result.ok())
            return Answer(result.error());
    }
    return Answer();
}

} // namespace Util
