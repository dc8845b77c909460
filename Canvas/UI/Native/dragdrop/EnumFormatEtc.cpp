/*
 * Steps through a private copy of a format list with a cursor that next and skip advance, reset
 * rewinds and clone carries over. The cursor stays between zero and the list's size.
 */
#include "Canvas/UI/Native/dragdrop/EnumFormatEtc.h"

#include <algorithm>

namespace UI::Native {

EnumFormatEtc::EnumFormatEtc(std::vector<FormatEtc> formats)
    : m_formats(std::move(formats)) {}

// With three formats and the cursor at 2, asking for two copies one, reports 1 and answers False.
// A null out is accepted only for a count of zero.
HResult EnumFormatEtc::next(std::uint32_t count, FormatEtc* out, std::uint32_t* fetched) {
    if (!out && count > 0)
        return DataResult::Pointer;
    std::uint32_t copied = 0;
    while (copied < count && static_cast<std::size_t>(m_cursor) < m_formats.size()) {
        out[copied++] = m_formats[static_cast<std::size_t>(m_cursor)];
        ++m_cursor;
    }
    if (fetched)
        *fetched = copied;
    return copied == count ? DataResult::Ok : DataResult::False;
}

HResult EnumFormatEtc::skip(std::uint32_t count) {
    // The sum is taken in 64 bits so a large count cannot wrap.
    const std::uint64_t target = static_cast<std::uint64_t>(m_cursor) + count;
    // The cursor stops at the end rather than run on (and overflow).
    m_cursor = static_cast<std::int32_t>(std::min<std::uint64_t>(target, m_formats.size()));
    return target > m_formats.size() ? DataResult::False : DataResult::Ok;
}

HResult EnumFormatEtc::reset() {
    m_cursor = 0;
    return DataResult::Ok;
}

HResult EnumFormatEtc::clone(std::unique_ptr<EnumFormatEtc>* out) const {
    if (!out)
        return DataResult::InvalidArgument;
    auto copy = std::make_unique<EnumFormatEtc>(m_formats);
    copy->m_cursor = m_cursor;
    *out = std::move(copy);
    return DataResult::Ok;
}

} // namespace UI::Native
