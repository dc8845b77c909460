#pragma once

#include "Canvas/UI/Native/dragdrop/DataTransfer.h"

#include "platform/DragAndDrop.h"

#include <memory>

namespace UI::Native {

// Another program's drag data as a data provider: a format is there when
// the source offers its wire type, and its data becomes the format's block
// (DragBlocks) when read. Reads past kMaxTransferBytes fail.
//
// User-interface thread only.
class DragOfferData final : public DataProvider {
public:
    explicit DragOfferData(std::shared_ptr<Platform::DragOffer> offer);

    HResult queryGetData(const FormatEtc& format) const override;
    HResult getData(const FormatEtc& format, StorageMedium& medium) override;

private:
    std::shared_ptr<Platform::DragOffer> m_offer;
};

} // namespace UI::Native
