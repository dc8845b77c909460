/*
 * Keeps a non-owning pointer to the source frame, which forgetFrame clears only when the frame
 * going away is that one.
 */
#include "Canvas/UI/PixelZoom.h"

#include "kvbase/util/ConfigFile.h"

#include <utility>

namespace UI {

PixelZoom::PixelZoom(Frame& frame, std::shared_ptr<Util::ConfigFile> settings)
    : m_frame(&frame)
    , m_settings(std::move(settings)) {}

PixelZoom::~PixelZoom() = default;

void PixelZoom::forgetFrame(Frame* frame) {
    if (m_sourceFrame == frame)
        m_sourceFrame = nullptr;
}

} // namespace UI
