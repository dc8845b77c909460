#pragma once

#include "platform/WindowSystem.h"
#include "platform/linux/x11/VisualFormat.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <vector>

namespace Platform::X11 {

class Connection;

// The plain presentation of one window: rectangles of the picture copied
// into the window with XPutImage, or with XShmPutImage through a shared
// segment of the picture's size when the server offers MIT-SHM (the server
// reads the segment before the put returns: a round trip ends each put).
// Where the window's visual keeps 24-bit colour in 32-bit pixels with red in
// bits 16-23 (TrueColor at depth 24 on a little-endian server), the
// picture's words go to the server as they are; for any other true-colour
// visual (16, 30 or 32 bits) the rectangle's pixels are converted on the way
// (VisualFormat). For a visual of no true colour no surface is made.
//
// Threads: the connection's thread.
class XImageSurface final : public ImageSurface {
public:
    static std::unique_ptr<XImageSurface> create(std::shared_ptr<Connection> connection, ::Window window,
                                                 bool allowSharedMemory);
    ~XImageSurface() override;

    bool put(const std::uint32_t* pixels, std::int32_t stride, std::int32_t pictureWidth,
             std::int32_t pictureHeight, std::int32_t srcX, std::int32_t srcY, std::int32_t width,
             std::int32_t height, std::int32_t dstX, std::int32_t dstY) override;
    bool usesSharedMemory() const override { return m_sharedMemory; }

private:
    XImageSurface(std::shared_ptr<Connection> connection, ::Window window, Visual* visual, int depth,
                  const VisualFormat& format, bool sharedMemory);
    bool prepareSegment(std::int32_t width, std::int32_t height);
    void releaseSegment();

    std::shared_ptr<Connection> m_connection;
    ::Window m_window;
    Visual* m_visual;
    int m_depth;
    VisualFormat m_format;
    GC m_gc = nullptr;
    bool m_sharedMemory;
    XShmSegmentInfo m_segment{};
    XImage* m_sharedImage = nullptr;
    // The converted rectangle of the plain path, kept for the next put.
    std::vector<std::uint8_t> m_converted;
};

} // namespace Platform::X11
