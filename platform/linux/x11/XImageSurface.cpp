/*
 * Copies rectangles of a 32-bit picture into an X window, through a shared memory segment or
 * through the ordinary protocol stream. Creation settles the window's pixel format and whether the
 * shared path is tried. Each put validates its rectangle, then encodes the pixels into the segment
 * and waits for the server, or falls back to a plain image that borrows the caller's pixels or
 * holds a converted copy. A segment that cannot be prepared turns the shared path off for the rest
 * of the surface's life.
 */
#include "platform/linux/x11/XImageSurface.h"

#include "platform/linux/x11/X11Connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace Platform::X11 {

std::unique_ptr<XImageSurface> XImageSurface::create(std::shared_ptr<Connection> connection, ::Window window,
                                                     bool allowSharedMemory) {
    const auto visual = connection->visualOf(window);
    if (!visual)
        return nullptr;
    const auto format = VisualFormat::of(connection->display(), visual->visual, visual->depth);
    if (!format)
        return nullptr;
    // The extension being present does not prove that the server can reach our memory;
    // prepareSegment finds that out at the first put.
    const bool shared = allowSharedMemory && XShmQueryExtension(connection->display());
    return std::unique_ptr<XImageSurface>(
        new XImageSurface(std::move(connection), window, visual->visual, visual->depth, *format, shared));
}

XImageSurface::XImageSurface(std::shared_ptr<Connection> connection, ::Window window, Visual* visual,
                             int depth, const VisualFormat& format, bool sharedMemory)
    : m_connection(std::move(connection))
    , m_window(window)
    , m_visual(visual)
    , m_depth(depth)
    , m_format(format)
    , m_sharedMemory(sharedMemory) {
    m_gc = XCreateGC(m_connection->display(), window, 0, nullptr);
}

// The segment and the graphics context are released through the display, which the surface's own
// reference to the connection keeps open until here.
XImageSurface::~XImageSurface() {
    releaseSegment();
    XFreeGC(m_connection->display(), m_gc);
    m_connection->flush();
}

void XImageSurface::releaseSegment() {
    if (!m_sharedImage)
        return;
    // The round trip makes the server handle the detach before the image and the local mapping go.
    XShmDetach(m_connection->display(), &m_segment);
    m_connection->syncAndCheck();
    XDestroyImage(m_sharedImage);
    m_sharedImage = nullptr;
    shmdt(m_segment.shmaddr);
    m_segment = XShmSegmentInfo{};
}

bool XImageSurface::prepareSegment(std::int32_t width, std::int32_t height) {
    // The segment is kept as long as the picture keeps its size; a resize builds a new one.
    // m_sharedImage is set only at full success, so non-null means attached on both sides.
    if (m_sharedImage && m_sharedImage->width == width && m_sharedImage->height == height)
        return true;
    releaseSegment();
    Display* display = m_connection->display();
    XImage* image = XShmCreateImage(display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, nullptr,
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
    // Linux lets the server attach a segment already marked for removal while our own mapping
    // keeps it alive. The attach reports failure as an asynchronous X error, so only the round
    // trip below shows whether it worked.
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
    // The source rectangle must lie inside the picture. The stride counts pixels, not bytes, and
    // may exceed the picture's width.
    if (!pixels || width <= 0 || height <= 0 || srcX < 0 || srcY < 0 || srcX + width > pictureWidth ||
        srcY + height > pictureHeight || stride < pictureWidth)
        return false;
    Display* display = m_connection->display();
    if (m_sharedMemory) {
        // The segment holds the whole picture, so a rectangle keeps its source coordinates in it
        // and only its own pixels are encoded.
        if (prepareSegment(pictureWidth, pictureHeight)) {
            const std::ptrdiff_t rowBytes = m_sharedImage->bytes_per_line;
            const std::ptrdiff_t pixelBytes = m_format.bytesPerPixel();
            for (int row = 0; row < height; ++row) {
                m_format.encodeRow(pixels + static_cast<std::ptrdiff_t>(srcY + row) * stride + srcX,
                                   static_cast<std::size_t>(width),
                                   reinterpret_cast<std::uint8_t*>(m_sharedImage->data) +
                                       (srcY + row) * rowBytes + srcX * pixelBytes);
            }
            XShmPutImage(display, m_window, m_gc, m_sharedImage, srcX, srcY, dstX, dstY,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), False);
            // The segment may be written again only once the server has read it.
            return m_connection->syncAndCheck();
        }
        // No segment to be had: the plain path from now on.
        m_sharedMemory = false;
    }
    XImage* image = nullptr;
    if (m_format.isIdentity()) {
        // The picture's own memory, described as an image without a copy.
        image = XCreateImage(display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0,
                             const_cast<char*>(reinterpret_cast<const char*>(pixels)),
                             static_cast<unsigned>(pictureWidth), static_cast<unsigned>(pictureHeight), 32,
                             stride * 4);
    } else {
        // Only the rectangle, converted into rows padded to 32 bits.
        const std::size_t rowBytes =
            (static_cast<std::size_t>(width) * m_format.bytesPerPixel() + 3) & ~std::size_t(3);
        m_converted.resize(rowBytes * static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row)
            m_format.encodeRow(pixels + static_cast<std::ptrdiff_t>(srcY + row) * stride + srcX,
                               static_cast<std::size_t>(width), m_converted.data() + row * rowBytes);
        image = XCreateImage(display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0,
                             reinterpret_cast<char*>(m_converted.data()), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 32, static_cast<int>(rowBytes));
        // The converted image starts at the rectangle's own corner, so the source offset is used
        // up.
        srcX = 0;
        srcY = 0;
    }
    if (!image)
        return false;
    XPutImage(display, m_window, m_gc, image, srcX, srcY, dstX, dstY, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    // XDestroyImage would free the data, which belongs to the caller or to m_converted. XPutImage
    // has already copied or sent the pixels.
    image->data = nullptr;
    XDestroyImage(image);
    m_connection->flush();
    return true;
}

} // namespace Platform::X11
