/*
 * Encodes a bitmap of float planes as a PNG in memory and can then save it. buildPicture rounds
 * the planes and picks 16-bit RGB, indexed, RGB or RGBA rows; encodeUncompressed has libpng filter
 * and wrap them; recompress replaces the IDAT data with a stream deflated under the caller's
 * settings. encodePng runs these three in that order, and writePngFile either saves its one result
 * or hands over to searchPngSize. libpng reports errors by longjmp, so the frames it jumps across
 * hold only plain data.
 */
#include "Canvas/UI/Native/png/PngWriter.h"

#include "Canvas/UI/Native/png/BmpBitmap.h"
#include "Canvas/UI/Native/png/PngSizeSearch.h"
#include "platform/PngLibrary.h"
#include "platform/ReplaceFile.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace UI {

namespace {

using Platform::PngLibrary;

// ---- samples and rows ----

std::uint8_t sample8(float value) {
    // Written as a negation so that a NaN also becomes 0 instead of reaching the integer
    // conversion. Halves round to even in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return std::uint8_t(std::nearbyint(value));
}

std::uint16_t sample16(float value) {
    // The integer part lands in the high byte and the fraction in the low one: 100.5 becomes
    // 25728, or 0x6480. Scaled values from 65535 upward are held at 65535.
    const float scaled = value * 256.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 65535.0f)
        return 65535;
    return std::uint16_t(std::nearbyint(scaled));
}

// What libpng is handed: the header values, the rows (one byte per pixel
// for indexed pictures, which libpng packs) and the palette.
struct Picture {
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    std::size_t rowLength = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<png_color> palette;
    bool transparentKey = false;
};

// The palette walk: the left neighbour's entry first, then a search from
// entry 0.
class PaletteBuilder {
public:
    static constexpr std::size_t kMaxEntries = 256;

    // The entry of the colour, added when new; -1 once the palette would need
    // more than 256 entries.
    int indexOf(const PngPaletteEntry& colour, int candidate, bool mayAdd) {
        // A run of one colour costs a single comparison instead of a search. The size check also
        // covers the first pixel, whose candidate 0 does not exist yet.
        if (candidate >= 0 && std::size_t(candidate) < entries.size() && entries[candidate] == colour)
            return candidate;
        const auto found = std::find(entries.begin(), entries.end(), colour);
        if (found != entries.end())
            return int(found - entries.begin());
        if (!mayAdd || entries.size() >= kMaxEntries)
            return -1;
        entries.push_back(colour);
        return int(entries.size() - 1);
    }

    std::vector<PngPaletteEntry> entries;
};

int depthFor(std::size_t entries) {
    if (entries <= 2)
        return 1;
    if (entries <= 4)
        return 2;
    if (entries <= 16)
        return 4;
    return 8;
}

void trueColourRows(const Bmp::Bitmap& b, bool alpha, const std::vector<PngPaletteEntry>& samples,
                    Picture& out) {
    const std::size_t count = std::size_t(b.width()) * b.height();
    out.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    out.bitDepth = 8;
    out.rowLength = std::size_t(b.width()) * (alpha ? 4 : 3);
    out.bytes.resize(count * (alpha ? 4 : 3));
    std::uint8_t* p = out.bytes.data();
    for (std::size_t i = 0; i < count; ++i) {
        // With alpha the colours come from the planes, not from samples: buildPicture may have put
        // the key colour into samples for transparent pixels before it falls back to here.
        if (alpha) {
            *p++ = sample8(b.red()[i]);
            *p++ = sample8(b.green()[i]);
            *p++ = sample8(b.blue()[i]);
            *p++ = sample8(b.alpha()[i]);
        } else {
            *p++ = samples[i].red;
            *p++ = samples[i].green;
            *p++ = samples[i].blue;
        }
    }
}

// Steps from the planes to the rows libpng writes.
Picture buildPicture(Bmp::Bitmap& b, bool sixteenBit, const PngWriteOptions& options) {
    Picture out;
    const std::uint32_t width = b.width();
    const std::size_t count = std::size_t(width) * b.height();
    // This branch writes neither alpha nor a palette, whatever the options say, and stores each
    // sample high byte first, as PNG requires.
    if (sixteenBit) {
        out.colorType = PNG_COLOR_TYPE_RGB;
        out.bitDepth = 16;
        out.rowLength = std::size_t(width) * 6;
        out.bytes.resize(count * 6);
        std::uint8_t* p = out.bytes.data();
        for (std::size_t i = 0; i < count; ++i)
            for (const float v : {b.red()[i], b.green()[i], b.blue()[i]}) {
                const std::uint16_t s = sample16(v);
                *p++ = std::uint8_t(s >> 8);
                *p++ = std::uint8_t(s);
            }
        return out;
    }

    // Rounded before the palette is built, so plane values that differ only slightly can share an
    // entry: 9.8 and 10.2 are both 10.
    std::vector<PngPaletteEntry> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = {sample8(b.red()[i]), sample8(b.green()[i]), sample8(b.blue()[i])};
    const bool withAlphaPlane = b.hasAlphaPlane();
    const bool alphaPresent =
        withAlphaPlane && count > 0 &&
        std::any_of(b.alpha().begin(), b.alpha().end(), [](float a) { return a != 255.0f; });
    if (!options.allowPalette) {
        trueColourRows(b, alphaPresent, samples, out);
        return out;
    }

    bool binaryAlpha = true;
    if (alphaPresent) {
        binaryAlpha =
            std::all_of(b.alpha().begin(), b.alpha().end(), [](float a) { return a == 0.0f || a == 255.0f; });
        // White stays only when every pixel is fully transparent; otherwise the first pixel with
        // some alpha gives the colour.
        float fill[3] = {255.0f, 255.0f, 255.0f};
        for (std::size_t i = 0; i < count; ++i)
            if (b.alpha()[i] != 0.0f) {
                fill[0] = b.red()[i];
                fill[1] = b.green()[i];
                fill[2] = b.blue()[i];
                break;
            }
        // Fully transparent pixels take that colour, in the samples and in
        // the caller's planes, so that they add no palette entry.
        if (binaryAlpha)
            for (std::size_t i = 0; i < count; ++i)
                if (b.alpha()[i] == 0.0f) {
                    // The fallback to true colour with alpha reads the planes, so they change
                    // along with the samples. A later encoding of the same bitmap finds the pixels
                    // already changed and gets the same samples.
                    b.red()[i] = fill[0];
                    b.green()[i] = fill[1];
                    b.blue()[i] = fill[2];
                    samples[i] = {sample8(fill[0]), sample8(fill[1]), sample8(fill[2])};
                }
    }

    PaletteBuilder palette;
    std::vector<std::uint8_t> indexes(count);
    bool fits = true;
    for (std::size_t i = 0; i < count && fits; ++i) {
        const int left = i % width == 0 ? 0 : indexes[i - 1];
        const int index = palette.indexOf(samples[i], left, true);
        fits = index >= 0;
        indexes[i] = std::uint8_t(std::max(index, 0));
    }
    if (!fits) {
        trueColourRows(b, alphaPresent, samples, out);
        return out;
    }

    std::vector<PngPaletteEntry>& entries = palette.entries;
    if (alphaPresent) {
        // A key entry (r, 0, 0) of a red not yet used takes entry 0.
        int red = 0;
        // Finds the lowest red whose (red, 0, 0) is free: with (0, 0, 0) and (1, 0, 0) in use the
        // key is (2, 0, 0). If all 256 are taken, red is capped at 255, and the palette of 257
        // entries is rejected below.
        while (red < 256 && std::find(entries.begin(), entries.end(),
                                      PngPaletteEntry{std::uint8_t(red), 0, 0}) != entries.end())
            ++red;
        const PngPaletteEntry key{std::uint8_t(std::min(red, 255)), 0, 0};
        entries.insert(entries.begin(), key);
        for (std::size_t i = 0; i < count; ++i) {
            if (b.alpha()[i] == 0.0f) {
                indexes[i] = 0;
                samples[i] = key;
            } else {
                // The key pushed the other entries up by one. The cap keeps index 255 from
                // wrapping to 0 in a full palette, which is rejected below anyway.
                indexes[i] = std::uint8_t(std::min(indexes[i] + 1, 255));
            }
        }
    }
    // Partly transparent pixels need a real alpha channel, and the key may be the one entry too
    // many: 256 colours plus the key do not fit.
    if (entries.size() > PaletteBuilder::kMaxEntries || !binaryAlpha) {
        trueColourRows(b, alphaPresent, samples, out);
        return out;
    }
    if (options.sortPaletteByLuminance) {
        // The key stays in front because the transparency chunk covers entry 0 alone. The stable
        // sort keeps colours of equal luminance in order of first appearance.
        std::stable_sort(entries.begin() + (alphaPresent ? 1 : 0), entries.end(), pngLuminanceLess);
        for (std::size_t i = 0; i < count; ++i) {
            const int left = i % width == 0 ? 0 : indexes[i - 1];
            // Sorting moved the entries, so the indexes are looked up again. Transparent pixels
            // find entry 0 through the key colour stored in samples, and each sample is already in
            // the palette, so -1 cannot come back.
            indexes[i] = std::uint8_t(palette.indexOf(samples[i], left, false));
        }
    }
    out.colorType = PNG_COLOR_TYPE_PALETTE;
    out.bitDepth = depthFor(entries.size());
    out.rowLength = width;
    out.bytes = std::move(indexes);
    out.transparentKey = alphaPresent;
    for (const PngPaletteEntry& e : entries)
        out.palette.push_back(png_color{e.red, e.green, e.blue});
    return out;
}

int filterMask(std::int32_t choice) {
    static constexpr int kMasks[6] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                                      PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    // Values of 6 and more, such as the 0x90 the size search builds from two filters, are taken as
    // masks already. They cannot be confused with choices, as the lowest filter bit is 0x08.
    return choice >= 0 && choice < 6 ? kMasks[choice] : choice;
}

// ---- libpng into memory ----

// A growing byte buffer in plain C memory, so that libpng's error jump
// crosses nothing that needs destroying.
struct MemorySink {
    unsigned char* data;
    std::size_t size;
    std::size_t capacity;
};

void writeToMemory(png_structp png, png_bytep bytes, png_size_t count) {
    auto* sink = static_cast<MemorySink*>(PngLibrary::loaded().getIoPtr(png));
    // size does not exceed capacity, so the subtraction cannot wrap. With 4,000 of 4,096 bytes
    // used and 6,000 to come, the new capacity starts at 8,192 and doubles to 16,384.
    if (sink->capacity - sink->size < count) {
        std::size_t capacity = std::max<std::size_t>(sink->capacity * 2, 4096);
        while (capacity - sink->size < count)
            capacity *= 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(sink->data, capacity));
        // After a failed realloc the old block is still valid and still in sink->data, so
        // SinkHolder frees it; error() does not return but jumps out through endWrite.
        if (!grown)
            PngLibrary::loaded().error(png, "out of memory");
        sink->data = grown;
        sink->capacity = capacity;
    }
    std::memcpy(sink->data + sink->size, bytes, count);
    sink->size += count;
}

void flushNothing(png_structp) {}
void ignoreWriteWarning(png_structp, png_const_charp) {}
// libpng requires its error handler not to return; this jump lands in the setjmp branch of
// encodeUncompressed, which frees the structures.
void endWrite(png_structp png, png_const_charp) {
    PngLibrary::loaded().longJump(png, 1);
}

// Holds borrowed pointers into encodePng's rows and Picture, which must stay alive and unmoved
// until encodeUncompressed returns.
struct EncodeInput {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    png_bytepp rows;
    const png_color* palette;
    int paletteCount;
    int transparentKey;
    int filters;
};

// libpng filters the rows and wraps them in an uncompressed deflate stream;
// the real compression follows with our own deflate settings. Only plain
// data in this frame: libpng leaves it by longjmp on an error. Without
// libpng (loaded at the first picture written) nothing is encoded.
bool encodeUncompressed(const EncodeInput* in, MemorySink* sink) {
    const PngLibrary* lib = PngLibrary::get();
    if (!lib)
        return false;
    png_structp png = lib->createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, endWrite, ignoreWriteWarning);
    if (!png)
        return false;
    png_infop info = lib->createInfoStruct(png);
    if (!info) {
        lib->destroyWriteStruct(&png, nullptr);
        return false;
    }
    // Errors in the calls below come back here. lib, png and info are set before this point and
    // left alone until the structures are destroyed, so their values are still defined after the
    // jump.
    if (setjmp(lib->jumpBuffer(png))) {
        lib->destroyWriteStruct(&png, &info);
        return false;
    }
    lib->setWriteFn(png, sink, writeToMemory, flushNothing);
    lib->setIHDR(png, info, in->width, in->height, in->bitDepth, in->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (in->paletteCount > 0)
        lib->setPLTE(png, info, in->palette, in->paletteCount);
    // One alpha byte covers entry 0, the key; PNG treats palette entries without one as opaque.
    if (in->transparentKey) {
        png_byte alpha = 0;
        lib->setTRNS(png, info, &alpha, 1, nullptr);
    }
    lib->setFilter(png, PNG_FILTER_TYPE_BASE, in->filters);
    lib->setCompressionLevel(png, 0);
    lib->setRows(png, info, in->rows);
    lib->writePng(png, info, PNG_TRANSFORM_PACKING, nullptr);
    lib->destroyWriteStruct(&png, &info);
    return true;
}

// ---- the IDAT stream with our deflate settings ----

std::uint32_t readBigEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

void appendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
                 std::size_t size) {
    appendBigEndian(out, std::uint32_t(size));
    // The CRC covers type and data but not the length, so its start is remembered here, as an
    // offset that stays good when the vector grows.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0, out.data() + typeAt, uInt(size + 4));
    appendBigEndian(out, std::uint32_t(crc));
}

bool inflateAll(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& raw) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    // A stored stream is a little larger than what it holds.
    raw.resize(compressed.size() + 64);
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = uInt(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        // A full buffer is doubled, and next_out is set anew each round because resize may move
        // the bytes. Truncated input ends the loop with a status other than Z_STREAM_END and so
        // returns false.
        if (z.total_out == raw.size())
            raw.resize(raw.size() * 2);
        z.next_out = raw.data() + z.total_out;
        z.avail_out = uInt(raw.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
    }
    raw.resize(z.total_out);
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

bool deflateAll(const std::vector<std::uint8_t>& raw, const PngWriteOptions& o,
                std::vector<std::uint8_t>& out) {
    static constexpr int kStrategies[3] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE};
    if (o.strategyIndex < 0 || o.strategyIndex > 2)
        return false;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15, o.memLevel, kStrategies[o.strategyIndex]) != Z_OK)
        return false;
    if (o.tuneGoodLength >= 0 && o.tuneMaxLazy >= 0 && o.tuneNiceLength >= 0 && o.tuneMaxChain >= 0 &&
        deflateTune(&z, o.tuneGoodLength, o.tuneMaxLazy, o.tuneNiceLength, o.tuneMaxChain) != Z_OK) {
        deflateEnd(&z);
        return false;
    }
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can complete
    // the stream. It comes after deflateInit2 because the bound depends on those settings.
    out.resize(deflateBound(&z, uLong(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END;
}

// The file libpng made with its IDAT data compressed anew; false when the
// bytes are not the PNG libpng is expected to write.
bool recompress(const unsigned char* png, std::size_t size, const PngWriteOptions& options,
                std::vector<std::uint8_t>& out) {
    static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (size < 8 || std::memcmp(png, kSignature, 8) != 0)
        return false;
    // A firstIdat of 0 means none found yet, as no chunk can start before offset 8.
    std::size_t firstIdat = 0, afterIdat = 0;
    std::vector<std::uint8_t> stream;
    for (std::size_t at = 8; at < size;) {
        // The 12 bytes are a chunk's length, type and CRC. Checking them first keeps the
        // subtraction in the length test below from wrapping.
        if (size - at < 12)
            return false;
        const std::uint32_t length = readBigEndian(png + at);
        if (length > size - at - 12)
            return false;
        const bool idat = std::memcmp(png + at + 4, "IDAT", 4) == 0;
        const std::size_t next = at + 12 + length;
        if (idat) {
            if (firstIdat == 0)
                firstIdat = at;
            else if (afterIdat != at)
                return false; // IDAT chunks must follow one another
            stream.insert(stream.end(), png + at + 8, png + at + 8 + length);
            afterIdat = next;
        }
        at = next;
    }
    std::vector<std::uint8_t> raw, compressed;
    if (firstIdat == 0 || !inflateAll(stream, raw) || !deflateAll(raw, options, compressed))
        return false;
    // What precedes the first IDAT (header, palette, transparency) is copied unchanged with its
    // CRCs; what follows the last one is appended after the new data.
    out.assign(png, png + firstIdat);
    static constexpr std::size_t kMaxChunk = 1u << 20;
    for (std::size_t at = 0; at < compressed.size() || at == 0; at += kMaxChunk) {
        appendChunk(out, "IDAT", compressed.data() + at, std::min(kMaxChunk, compressed.size() - at));
        if (compressed.empty())
            break;
    }
    out.insert(out.end(), png + afterIdat, png + size);
    return true;
}

// Lives in encodePng, outside the frames a longjmp cuts off, so its destructor runs and frees the
// buffer on success and failure alike.
struct SinkHolder {
    MemorySink sink{nullptr, 0, 0};
    ~SinkHolder() { std::free(sink.data); }
};

} // namespace

// May change b: buildPicture recolours fully transparent pixels when it tries a palette and no
// pixel is partly transparent. On failure png is left empty.
PngWriteResult encodePng(Bmp::Bitmap& b, bool sixteenBit, const PngWriteOptions& options,
                         std::vector<std::uint8_t>& png) {
    png.clear();
    // The planes are the caller's vectors: one that does not hold a value
    // per pixel is refused rather than read past its end.
    const std::size_t count = std::size_t(b.width()) * b.height();
    if (count == 0 || b.red().size() != count || b.green().size() != count || b.blue().size() != count ||
        (b.hasAlphaPlane() && b.alpha().size() != count))
        return PngEncoderFailed;
    Picture picture = buildPicture(b, sixteenBit, options);
    std::vector<png_bytep> rows(b.height());
    for (std::uint32_t y = 0; y < b.height(); ++y)
        rows[y] = picture.bytes.data() + std::size_t(y) * picture.rowLength;
    const EncodeInput input{b.width(),
                            b.height(),
                            picture.bitDepth,
                            picture.colorType,
                            rows.data(),
                            picture.palette.data(),
                            int(picture.palette.size()),
                            picture.transparentKey ? 1 : 0,
                            filterMask(options.filterChoice)};
    SinkHolder holder;
    if (!encodeUncompressed(&input, &holder.sink) ||
        !recompress(holder.sink.data, holder.sink.size, options, png)) {
        png.clear();
        return PngEncoderFailed;
    }
    return PngWritten;
}

PngWriteResult writePngBytes(const String& fileName, const std::vector<std::uint8_t>& png) {
    // A person named the file: replaced whole or not at all, never through a
    // link, and a FIFO or device there is refused (Platform::replaceFile).
    return Platform::replaceFile(fileName.toStdString(),
                                 std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                                 Platform::FileMode::AsChosen)
               ? PngWritten
               : PngCannotOpenFile;
}

// Compares brightness alone, so different colours can tie, which is why buildPicture sorts stably.
// Pure blue (29.07) comes before pure red (76.245) and pure green (149.685).
bool pngLuminanceLess(const PngPaletteEntry& a, const PngPaletteEntry& b) {
    const auto luminance = [](const PngPaletteEntry& e) {
        return 0.299f * float(e.red) + 0.587f * float(e.green) + 0.114f * float(e.blue);
    };
    return luminance(a) < luminance(b);
}

// Without search, progress and context are not used, and the file is touched only once the
// encoding has succeeded.
PngWriteResult writePngFile(const String& fileName, Bmp::Bitmap& picture, bool sixteenBitSamples, bool search,
                            const PngWriteOptions& options, const PngProgressCallback& progress,
                            void* context) {
    if (search) {
        PngMemoryEncoder encoder;
        return searchPngSize(fileName, picture, sixteenBitSamples, options, progress, context, encoder);
    }
    std::vector<std::uint8_t> png;
    if (const PngWriteResult encoded = encodePng(picture, sixteenBitSamples, options, png); encoded != PngWritten)
        return encoded;
    return writePngBytes(fileName, png);
}

} // namespace UI
