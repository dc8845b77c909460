#pragma once

#include "Canvas/UI/Native/dragdrop/DataTransfer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI::Native {

// Walks a list of formats (each with its own copy of any target-device
// record): next copies the formats at the cursor and advances it, skip
// advances it, clone continues from the same place on its own copy.
//
// User-interface thread only.
class EnumFormatEtc {
public:
    explicit EnumFormatEtc(std::vector<FormatEtc> formats);

    // Copies up to `count` formats into `out`; Ok when all `count` were
    // copied, False otherwise. `fetched`, when given, gets the number copied.
    HResult next(std::uint32_t count, FormatEtc* out, std::uint32_t* fetched);
    // False when the cursor is then past the last format.
    HResult skip(std::uint32_t count);
    HResult reset();
    HResult clone(std::unique_ptr<EnumFormatEtc>* out) const;

private:
    std::vector<FormatEtc> m_formats;
    std::int32_t m_cursor = 0;
};

} // namespace UI::Native
