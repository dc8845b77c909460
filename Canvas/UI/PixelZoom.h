#pragma once

#include "kvbase/util/noncopyable.h"

#include <memory>

namespace Util {
class ConfigFile;
}

namespace UI {

class Frame;

// The design aid's loupe: it samples the picture of one source frame, the
// last ordinary frame the mouse entered. Only the choice of source frame
// exists so far.
//
// User-interface thread only.
class PixelZoom : noncopyable {
public:
    PixelZoom(Frame& frame, std::shared_ptr<Util::ConfigFile> settings);
    ~PixelZoom();

    Frame* sourceFrame() const { return m_sourceFrame; }
    void setSourceFrame(Frame* frame) { m_sourceFrame = frame; }
    // A frame that is being destroyed stops being the source.
    void forgetFrame(Frame* frame);

private:
    Frame* m_frame;
    std::shared_ptr<Util::ConfigFile> m_settings;
    Frame* m_sourceFrame = nullptr;
};

} // namespace UI
