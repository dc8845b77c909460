#pragma once

#include "Canvas/UI/Native/PngTestSupport.h"
#include "Canvas/UI/Native/png/ImageCache.h"

#include "kvbase/util/ResourceArchive.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace WidgetTest {

// Pictures the widgets find by name in the resource archive: PNG files
// written into a folder under `root` that the archive searches first (its
// override folder). Each name gets a number of its own, because the process's
// image cache remembers what it decoded under a name.
class ArchiveImages {
public:
    explicit ArchiveImages(const std::filesystem::path& root)
        : m_folder(root / "resources") {
        std::filesystem::create_directories(m_folder / "png");
        Util::ResourceArchive::instance().setSettings(String(m_folder.string() + "/"), true);
    }
    // The pictures decoded from this folder leave the process's cache with
    // it, so that a later test of the process never finds a picture under a
    // fixed name that only this one provided.
    ~ArchiveImages() {
        Util::ResourceArchive::instance().setSettings("", false);
        UI::ImageCache& cache = UI::ImageCache::instance();
        cache.trim(cache.byteBudget() + 1);
    }

    // A picture of one colour (0xAARRGGBB); answers its archive name.
    String add(const std::string& stem, int width, int height, std::uint32_t argb) {
        return addPixels(stem, width, height, [argb](int, int) { return argb; });
    }

    // A picture whose pixel (x, y) has the colour pixel(x, y) gives.
    String addPixels(const std::string& stem, int width, int height,
                     const std::function<std::uint32_t(int x, int y)>& pixel) {
        static int serial = 0;
        return addNamed("png/" + stem + "_" + std::to_string(++serial) + ".png", width, height, pixel);
    }
    // A picture of one colour under a fixed archive name, for widgets that
    // load pictures by their own names: only one test of the process may use
    // each name.
    String addNamed(const std::string& name, int width, int height, std::uint32_t argb) {
        return addNamed(name, width, height, [argb](int, int) { return argb; });
    }
    String addNamed(const std::string& name, int width, int height,
                    const std::function<std::uint32_t(int x, int y)>& pixel) {
        std::filesystem::create_directories((m_folder / name).parent_path());
        PngTest::Spec spec{std::uint32_t(width), std::uint32_t(height), PNG_COLOR_TYPE_RGB_ALPHA, 8, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t argb = pixel(x, y);
                spec.rows.insert(spec.rows.end(), {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8),
                                                   std::uint8_t(argb), std::uint8_t(argb >> 24)});
            }
        }
        const std::vector<std::uint8_t> bytes = PngTest::make(spec);
        std::ofstream(m_folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return String(name);
    }

private:
    std::filesystem::path m_folder;
};

} // namespace WidgetTest
