// Decoding a set of PNG pictures through the image cache's path (a cold
// cache, so every file is decoded and cached) beside a plain libpng read of
// the same bytes into a buffer: what the cache's own work costs on top. The
// set is the archive's pictures when it holds any, else widget-sized
// pictures made here.

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "kvbase/util/ResourceArchive.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Encodes a made picture as PNG in memory through libpng's simplified API. The pixel values depend
// on the state of `random`, so the order of calls decides what each picture holds.
std::vector<std::uint8_t> makePng(std::uint32_t width, std::uint32_t height, std::mt19937& random) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // Widget art: runs of a few colours with soft edges.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    const std::uint8_t shades[4] = {0, 64, 200, 255};
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // The index moves on after every five pixels, and a random bit picks that shade or the
        // next. Pixel 12 gives 12 / 5 = 2, so it becomes 200, or 255 when the draw is odd.
        const std::uint8_t shade = shades[(i / 4 / 5 + random() % 2) % 4];
        pixels[i] = shade;
        pixels[i + 1] = std::uint8_t(shade / 2);
        pixels[i + 2] = 40;
        pixels[i + 3] = (i / 4) % width < 2 ? 128 : 255;
    }
    png_alloc_size_t size = 0;
    // A macro that takes `image` and `size` by name, not by address. It runs the encoder without
    // storing anything, to learn how many bytes the buffer needs.
    png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    // The write leaves the count of bytes stored in `size`, so the vector ends where the PNG does.
    bytes.resize(size);
    return bytes;
}

// path -> bytes of the set.
const std::map<std::string, std::vector<std::uint8_t>>& pictures() {
    // Built on the first call and kept until exit, so both benchmarks read the same bytes and
    // pointers into them stay valid.
    static const auto set = [] {
        std::map<std::string, std::vector<std::uint8_t>> files;
        Util::ResourceArchive& archive = Util::ResourceArchive::instance();
        for (const String& path : archive.paths()) {
            const Util::ResourceArchive::Bytes found = archive.find(path);
            if (path.endsWith(".png") && found.data)
                files[path.toStdString()].assign(found.data, found.data + found.size);
        }
        if (files.empty()) {
            // The fixed seed makes the same pictures on every run. Widths span 16 to 64 and
            // heights 16 to 40: i = 13 gives 16 + 8 * 6 = 64 by 16 + 6 * 3 = 34.
            std::mt19937 random(5);
            for (int i = 0; i < 100; ++i)
                files["png/Widget" + std::to_string(i) + ".png"] =
                    makePng(16 + 8 * (i % 7), 16 + 6 * (i % 5), random);
        }
        return files;
    }();
    return set;
}

void throughTheCache(benchmark::State& state) {
    const auto& files = pictures();
    const UI::ImageCache::Source source = [&files](const String& path, const std::uint8_t*& data,
                                                   std::uint32_t& size) {
        const auto found = files.find(path.toStdString());
        if (found == files.end())
            return false;
        // Lends the map's own bytes without a copy; the set is const and outlives every cache made
        // here.
        data = found->second.data();
        size = std::uint32_t(found->second.size());
        return true;
    };
    for (auto _ : state) {
        // A new cache for each pass keeps every lookup cold. Its construction and destruction fall
        // inside the measured time.
        UI::ImageCache cache(source);
        for (const auto& [path, bytes] : files)
            benchmark::DoNotOptimize(cache.getImageWithGamma(String(path), false, 0.0f));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(files.size()));
}

void plainLibpng(benchmark::State& state) {
    const auto& files = pictures();
    // Kept outside the loop so that its capacity is reused: once it has held the largest picture,
    // no pass allocates for pixels.
    std::vector<std::uint8_t> buffer;
    for (auto _ : state) {
        for (const auto& [path, bytes] : files) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
                continue;
            // Must come after the begin call, which sets the format from the file, and before
            // PNG_IMAGE_SIZE, which reads it. At four bytes a pixel, 64 x 34 needs 8704 bytes.
            image.format = PNG_FORMAT_BGRA;
            buffer.resize(PNG_IMAGE_SIZE(image));
            // A stride of 0 means tightly packed rows. This call also releases libpng's read
            // state, so no separate free is needed.
            png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(files.size()));
}

} // namespace

BENCHMARK(plainLibpng)->Unit(benchmark::kMicrosecond);
BENCHMARK(throughTheCache)->Unit(benchmark::kMicrosecond);
