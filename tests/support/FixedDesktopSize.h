#pragma once

#include "platform/SystemInfo.h"

#include <cstdint>
#include <memory>
#include <optional>

// Makes the desktop (Platform::systemInfo().desktopExtent()) the given size
// for the life of the object, as the X11 back end reports the root window's,
// and removes the source again afterwards. The toolkit bounds every pixel
// buffer by it: a small desktop keeps the tests of oversized windows cheap.
class FixedDesktopSize {
public:
    FixedDesktopSize(std::int32_t width, std::int32_t height) {
        Platform::setDesktopSizeSource(std::make_shared<Source>(Platform::DesktopExtent{width, height}));
    }
    ~FixedDesktopSize() { Platform::setDesktopSizeSource(nullptr); }
    FixedDesktopSize(const FixedDesktopSize&) = delete;
    FixedDesktopSize& operator=(const FixedDesktopSize&) = delete;

private:
    class Source final : public Platform::DesktopSizeSource {
    public:
        explicit Source(Platform::DesktopExtent extent)
            : m_extent(extent) {}
        std::optional<Platform::DesktopExtent> desktopExtent() const override { return m_extent; }

    private:
        Platform::DesktopExtent m_extent;
    };
};
