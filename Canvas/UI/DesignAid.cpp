/*
 * Builds the aid with its own pixel zoom; handleKey consumes no key.
 */
#include "Canvas/UI/DesignAid.h"

#include "Canvas/UI/PixelZoom.h"

#include "kvbase/util/ConfigFile.h"

namespace UI {

DesignAid::DesignAid(Frame& frame, std::shared_ptr<Util::ConfigFile> settings)
    : Window(frame, nullptr, "DesignAid", 4)
    , m_pixelZoom(std::make_unique<PixelZoom>(frame, std::move(settings))) {
    setDeleteWithParent(false);
}

// Defined here, where PixelZoom is a complete type, as unique_ptr needs to delete it.
DesignAid::~DesignAid() = default;

bool DesignAid::handleKey(std::int32_t, std::uint32_t) {
    return false;
}

} // namespace UI
