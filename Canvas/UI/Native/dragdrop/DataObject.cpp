/*
 * Stores the data of an outgoing drag and answers requests against it. Queries, reads and
 * replacements share one linear search, so insertion order decides which entry serves when several
 * fit. Entries arrive through addEntry, which appends without looking for a duplicate, or through
 * setData, which searches first.
 */
#include "Canvas/UI/Native/dragdrop/DataObject.h"

namespace UI::Native {

namespace {

constexpr std::uint32_t kDirectionGet = 1;

} // namespace

void DataObject::addEntry(FormatEtc format, StorageMedium medium) {
    m_entries.push_back(Entry{std::move(format), std::move(medium)});
}

// A request with storage 5 finds an entry stored with 1, since 5 & 1 is not zero. The index and
// the target-device record take no part in the comparison.
std::size_t DataObject::match(const FormatEtc& format) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const FormatEtc& stored = m_entries[i].format;
        if ((stored.storage & format.storage) != 0 &&
            static_cast<std::uint16_t>(stored.format) == static_cast<std::uint16_t>(format.format) &&
            stored.aspect == format.aspect)
            return i;
    }
    return kNoMatch;
}

HResult DataObject::queryGetData(const FormatEtc& format) const {
    return match(format) != kNoMatch ? DataResult::Ok : DataResult::BadFormat;
}

HResult DataObject::getData(const FormatEtc& format, StorageMedium& medium) {
    const std::size_t found = match(format);
    // The search tests the storage bits of the entry's format, this line the kind of its medium,
    // so a successful queryGetData does not promise a successful read.
    if (found == kNoMatch || m_entries[found].medium.storage != kStorageGlobalMemory)
        return DataResult::BadFormat;
    const StorageMedium& stored = m_entries[found].medium;
    medium.storage = stored.storage;
    // A null stored block goes out as an empty one, so Ok comes with a block that can be
    // dereferenced.
    medium.block = stored.block ? std::make_shared<std::vector<std::uint8_t>>(*stored.block)
                                : std::make_shared<std::vector<std::uint8_t>>();
    return DataResult::Ok;
}

HResult DataObject::getDataHere(const FormatEtc&, StorageMedium&) {
    return DataResult::BadFormat;
}

HResult DataObject::getCanonicalFormatEtc(const FormatEtc&, FormatEtc& out) {
    out.targetDevice.reset();
    return DataResult::NotImplemented;
}

HResult DataObject::setData(const FormatEtc& format, const StorageMedium& medium, bool release) {
    if (!release)
        return DataResult::NotImplemented;
    const std::size_t found = match(format);
    if (found == kNoMatch) {
        m_entries.push_back(Entry{format, medium});
        return DataResult::Ok;
    }
    m_entries[found].medium = medium;
    // Later searches test the format's storage bits, so these must follow the medium now held.
    m_entries[found].format.storage = medium.storage;
    return DataResult::Ok;
}

HResult DataObject::enumFormatEtc(std::uint32_t direction, std::unique_ptr<EnumFormatEtc>* out) const {
    if (direction != kDirectionGet)
        return DataResult::NotImplemented;
    if (!out)
        return DataResult::InvalidArgument;
    std::vector<FormatEtc> formats;
    formats.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        formats.push_back(entry.format);
    *out = std::make_unique<EnumFormatEtc>(std::move(formats));
    return DataResult::Ok;
}

} // namespace UI::Native
