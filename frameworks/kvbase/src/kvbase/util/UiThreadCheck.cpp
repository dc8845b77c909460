/*
 * Counts the Teardowns open on each thread and builds the exception for a call from the wrong
 * thread; with NDEBUG defined none of it is compiled.
 */
#include "kvbase/util/UiThreadCheck.h"

#include <stdexcept>
#include <string>

namespace Util {

#ifndef NDEBUG
namespace {

// The Teardowns open on this thread: destructors nest.
thread_local int t_teardowns = 0;

} // namespace

UiThreadCheck::Teardown::Teardown() noexcept {
    ++t_teardowns;
}

UiThreadCheck::Teardown::~Teardown() {
    --t_teardowns;
}

bool UiThreadCheck::tearingDown() noexcept {
    return t_teardowns > 0;
}

// A null operation gets a placeholder, because constructing a std::string from a null pointer is
// undefined.
void UiThreadCheck::fail(const char* operation) {
    throw std::logic_error(std::string(operation ? operation : "(unnamed operation)") +
                           " called on a thread other than its user-interface thread");
}
#endif

} // namespace Util
