#include "platform/linux/x11/XImageSurface.h"

#include "platform/linux/x11/X11Connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace Platform::X11 {

std::unique_ptr<XImageSurface> XImageSurface::create(std::shared_ptr<Connection> connection, ::Window window,
                                                     bool allowSharedMemory) {
    const Visual* visual = connection->visual();
    if (connection->depth() < 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0x00FF00 ||
        visual->blue_mask != 0x0000FF || ImageByteOrder(connection->display()) != LSBFirst)
        return nullptr;
    const bool shared = allowSharedMemory && XShmQueryExtension(connection->display());
    return std::unique_ptr<XImageSurface>(new XImageSurface(std::move(connection), window, shared));
}

XImageSurface::XImageSurface(std::shared_ptr<Connection> connection, ::Window window, bool sharedMemory)
    : m_connection(std::move(connection))
    , m_window(window)
    , m_sharedMemory(sharedMemory) {
    m_gc = XCreateGC(m_connection->display(), window, 0, nullptr);
}

XImageSurface::~XImageSurface() {
    releaseSegment();
    XFreeGC(m_connection->display(), m_gc);
    m_connection->flush();
}

void XImageSurface::releaseSegment() {
    if (!m_sharedImage)
        return;
    XShmDetach(m_connection->display(), &m_segment);
    m_connection->syncAndCheck();
    XDestroyImage(m_sharedImage);
    m_sharedImage = nullptr;
    shmdt(m_segment.shmaddr);
    m_segment = XShmSegmentInfo{};
}

bool XImageSurface::prepareSegment(std::int32_t width, std::int32_t height) {
    if (m_sharedImage && m_sharedImage->width == width && m_sharedImage->height == height)
        return true;
    releaseSegment();
    Display* display = m_connection->display();
    XImage* image = XShmCreateImage(display, m_connection->visual(),
                                    static_cast<unsigned>(m_connection->depth()), ZPixmap, nullptr,
                                    &m_segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image)
        return false;
    const std::size_t bytes =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    m_segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    m_segment.shmaddr = image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
    // Marked for removal at once: it goes when both sides have let go, also
    // when this process dies.
    shmctl(m_segment.shmid, IPC_RMID, nullptr);
    if (m_segment.shmaddr == reinterpret_cast<char*>(-1)) {
        image->data = nullptr;
        XDestroyImage(image);
        m_segment = XShmSegmentInfo{};
        return false;
    }
    m_segment.readOnly = True;
    XShmAttach(display, &m_segment);
    if (!m_connection->syncAndCheck()) {
        // A server on another machine cannot see the segment.
        shmdt(m_segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        m_segment = XShmSegmentInfo{};
        return false;
    }
    m_sharedImage = image;
    return true;
}

bool XImageSurface::put(const std::uint32_t* pixels, std::int32_t stride, std::int32_t pictureWidth,
                        std::int32_t pictureHeight, std::int32_t srcX, std::int32_t srcY, std::int32_t width,
                        std::int32_t height, std::int32_t dstX, std::int32_t dstY) {
    if (!pixels || width <= 0 || height <= 0 || srcX < 0 || srcY < 0 || srcX + width > pictureWidth ||
        srcY + height > pictureHeight || stride < pictureWidth)
        return false;
    Display* display = m_connection->display();
    if (m_sharedMemory) {
        if (prepareSegment(pictureWidth, pictureHeight)) {
            const int rowWords = m_sharedImage->bytes_per_line / 4;
            for (int row = 0; row < height; ++row) {
                std::memcpy(reinterpret_cast<std::uint32_t*>(m_sharedImage->data) +
                                static_cast<std::ptrdiff_t>(srcY + row) * rowWords + srcX,
                            pixels + static_cast<std::ptrdiff_t>(srcY + row) * stride + srcX,
                            static_cast<std::size_t>(width) * 4);
            }
            XShmPutImage(display, m_window, m_gc, m_sharedImage, srcX, srcY, dstX, dstY,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), False);
            // The segment may be written again only once the server has read it.
            return m_connection->syncAndCheck();
        }
        // No segment to be had: the plain path from now on.
        m_sharedMemory = false;
    }
    // The picture's own memory, described as an image without a copy.
    XImage* image = XCreateImage(
        display, m_connection->visual(), static_cast<unsigned>(m_connection->depth()), ZPixmap, 0,
        const_cast<char*>(reinterpret_cast<const char*>(pixels)), static_cast<unsigned>(pictureWidth),
        static_cast<unsigned>(pictureHeight), 32, stride * 4);
    if (!image)
        return false;
    XPutImage(display, m_window, m_gc, image, srcX, srcY, dstX, dstY, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    image->data = nullptr;
    XDestroyImage(image);
    m_connection->flush();
    return true;
}

} // namespace Platform::X11
