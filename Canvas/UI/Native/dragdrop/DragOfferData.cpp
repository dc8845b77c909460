/*
 * Presents another program's drag offer through the data provider interface. A query only compares
 * wire type names with those the offer lists; the data itself is read and converted to a block
 * when getData is called.
 */
#include "Canvas/UI/Native/dragdrop/DragOfferData.h"

#include "Canvas/UI/Native/dragdrop/DragBlocks.h"

#include <algorithm>

namespace UI::Native {

DragOfferData::DragOfferData(std::shared_ptr<Platform::DragOffer> offer)
    : m_offer(std::move(offer)) {}

HResult DragOfferData::queryGetData(const FormatEtc& format) const {
    if (!m_offer || !(format.storage & kStorageGlobalMemory) || format.aspect != kAspectContent)
        return DataResult::BadFormat;
    const std::string type = DragBlocks::wireType(format.format);
    const std::vector<std::string>& types = m_offer->types();
    if (type.empty() || std::find(types.begin(), types.end(), type) == types.end())
        return DataResult::BadFormat;
    return DataResult::Ok;
}

HResult DragOfferData::getData(const FormatEtc& format, StorageMedium& medium) {
    // The query also covers a null offer and an id without a wire type, so the read below needs no
    // checks of its own. The medium is written only once the read has succeeded.
    if (queryGetData(format) != DataResult::Ok)
        return DataResult::BadFormat;
    std::vector<std::uint8_t> wire;
    // A counted block may carry its 8-byte count on top of the cap.
    if (!m_offer->read(DragBlocks::wireType(format.format), kMaxTransferBytes + 8, wire))
        return DataResult::Fail;
    medium.storage = kStorageGlobalMemory;
    medium.block = DragBlocks::fromWire(format.format, wire);
    return DataResult::Ok;
}

} // namespace UI::Native
