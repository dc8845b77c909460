#pragma once

#include "platform/FontEngine.h"
#include "platform/FontFace.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace WidgetTest {

// A font engine whose one face has fixed metrics, so that widget geometry is
// exact: every UTF-8 byte of a text is kAdvance pixels wide (a character
// advances by its byte count times kAdvance) and a line is kLineHeight
// pixels high (ascent 10, descent 3), at any display scale. Glyphs render as
// solid blocks of full coverage, so a text leaves ink where it was drawn.
class FixedMetricsFontFace final : public Platform::FontFace {
public:
    static constexpr int kAdvance = 6;
    static constexpr int kAscent = 10;
    static constexpr int kDescent = 3;
    static constexpr int kLineHeight = kAscent + kDescent;

    FixedMetricsFontFace() {
        m_info.familyName = "Fixed Metrics";
        m_info.styleName = "Regular";
        m_info.faceCount = 1;
        m_info.scalable = true;
        m_info.unitsPerEm = 1000;
        m_info.winAscent = 800;
        m_info.winDescent = 200;
        m_info.charMap = 0x756E6963; // 'unic'
    }

    const Info& info() const override { return m_info; }

    std::unique_ptr<Size> newSize() override { return std::make_unique<ScaledSize>(); }
    bool setCharSize(Size& size, long, long, unsigned horizontalDpi, unsigned verticalDpi) override {
        const unsigned dpi = verticalDpi ? verticalDpi : horizontalDpi;
        static_cast<ScaledSize&>(size).scale = dpi ? float(dpi) / 72.0f : 1.0f;
        return true;
    }
    bool setPixelSizes(Size&, unsigned, unsigned) override { return true; }
    std::optional<SizeMetrics> sizeMetrics(Size& size) override {
        const float scale = static_cast<ScaledSize&>(size).scale;
        // The font rounds 26.6 metrics up by 63/64: these come out whole.
        const long ascent = std::lround(kAscent * scale * 64.0f) - 63;
        const long descent = 63 - std::lround(kDescent * scale * 64.0f);
        return SizeMetrics{ascent, descent, std::lround(kLineHeight * scale * 64.0f)};
    }

    // Every code point has a glyph: its own number (0 stays "no glyph").
    unsigned glyphIndex(std::uint32_t code) override { return code; }
    std::optional<GlyphMetrics> glyphMetrics(Size& size, unsigned index, unsigned) override {
        const int width = pixels(size, index);
        GlyphMetrics metrics;
        metrics.xMax = width;
        metrics.yMax = int(std::lround(kAscent * static_cast<ScaledSize&>(size).scale));
        metrics.advance.x = long(width) * 64;
        return metrics;
    }
    std::optional<GlyphBitmap> renderGlyph(Size& size, unsigned index, unsigned, RenderMode mode) override {
        const float scale = static_cast<ScaledSize&>(size).scale;
        GlyphBitmap bitmap;
        bitmap.width = pixels(size, index);
        bitmap.rows = int(std::lround(kAscent * scale));
        bitmap.top = bitmap.rows;
        bitmap.mode = RenderMode::Gray;
        (void)mode;
        bitmap.pitch = bitmap.width;
        bitmap.pixels.assign(std::size_t(bitmap.width) * bitmap.rows, 0xFF);
        bitmap.advance.x = long(bitmap.width) * 64;
        return bitmap;
    }
    std::optional<GlyphOutline> glyphOutline(Size&, unsigned, unsigned) override { return std::nullopt; }
    Platform::FontVector kerning(Size&, unsigned, unsigned) override { return {}; }

private:
    struct ScaledSize final : Size {
        float scale = 1.0f;
    };

    // The code point's UTF-8 length times the advance, at the size's scale.
    static int pixels(Size& size, unsigned code) {
        const int bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        return int(std::lround(bytes * kAdvance * static_cast<ScaledSize&>(size).scale));
    }

    Info m_info;
};

// Opens the fixed-metrics face for any path; the installed fonts are empty.
class FixedMetricsFontEngine final : public Platform::FontEngine {
public:
    // The path a FontSpec names to reach the face.
    static constexpr const char* kPath = "/fixed-metrics/Fixed.ttf";

    std::shared_ptr<Platform::FontFace> openFace(const std::string&, std::int32_t faceIndex) override {
        if (faceIndex != 0)
            return nullptr;
        return std::make_shared<FixedMetricsFontFace>();
    }
    std::vector<std::string> fontFolders() override { return {}; }
    std::vector<InstalledFont> installedFonts() override { return {}; }
    std::optional<FamilyMatch> matchFamily(const std::string&, bool, bool) override { return std::nullopt; }
};

} // namespace WidgetTest
