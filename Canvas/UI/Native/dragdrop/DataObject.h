#pragma once

#include "Canvas/UI/Native/dragdrop/DataTransfer.h"
#include "Canvas/UI/Native/dragdrop/EnumFormatEtc.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI::Native {

// The data of an outgoing drag: an ordered list of entries, each a format
// and the medium that holds its data. An entry matches a requested format
// when their storage kinds share a bit and their format ids (as 16-bit
// numbers) and aspects are equal; the first match serves. Handing data out
// copies the block, so the entry and every reader own their own.
//
// User-interface thread only.
class DataObject final : public DataProvider {
public:
    struct Entry {
        FormatEtc format;
        StorageMedium medium;
    };

    void addEntry(FormatEtc format, StorageMedium medium);
    const std::vector<Entry>& entries() const { return m_entries; }

    HResult queryGetData(const FormatEtc& format) const override;
    HResult getData(const FormatEtc& format, StorageMedium& medium) override;
    HResult getDataHere(const FormatEtc& format, StorageMedium& medium);
    HResult getCanonicalFormatEtc(const FormatEtc& format, FormatEtc& out);
    // Replaces the medium of the matching entry (its storage kind with it),
    // or appends the pair. The object always takes the medium: a caller
    // that keeps it (release false) gets NotImplemented.
    HResult setData(const FormatEtc& format, const StorageMedium& medium, bool release);
    // Direction 1 (get) only.
    HResult enumFormatEtc(std::uint32_t direction, std::unique_ptr<EnumFormatEtc>* out) const;

private:
    static constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);
    std::size_t match(const FormatEtc& format) const;

    std::vector<Entry> m_entries;
};

} // namespace UI::Native
