#pragma once

#include "kvbase/util/ExceptionBase.h"

#include <cstdint>

namespace Exception {

// Raised by the history reader when a file does not start with the history
// magic number; the reader catches it and falls back to the initial state.
class InvalidHistoryFile : public Base {
public:
    // "Invalid magic number <magic>", the number in decimal.
    explicit InvalidHistoryFile(std::uint32_t magic);

    // The base description followed by "\nInvalidHistoryFile\n".
    String description() const override;
};

} // namespace Exception
