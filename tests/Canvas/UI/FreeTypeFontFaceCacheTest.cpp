/*
 * Checks the cache through which fonts of the same file and face index share one open face. A
 * counting engine is installed as the platform's font engine for the length of a test, and its
 * count of opens tells a shared face from a newly opened one. The tests also drop faces, ask for
 * paths that do not open and take the engine away, to see what the cache keeps.
 */
#include "Canvas/UI/FreeTypeFontFaceCache.h"

#include "Canvas/UI/FontSpec.h"

#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A face that only knows where it came from.
class PathFace : public Platform::FontFace {
public:
    PathFace(std::string path, std::int32_t index) {
        // The path doubles as the family name, so a test can tell from info() which file a face
        // came from.
        m_info.familyName = path;
        m_info.faceIndex = index;
    }
    const Info& info() const override { return m_info; }
    std::unique_ptr<Size> newSize() override { return nullptr; }
    bool setCharSize(Size&, long, long, unsigned, unsigned) override { return false; }
    bool setPixelSizes(Size&, unsigned, unsigned) override { return false; }
    std::optional<SizeMetrics> sizeMetrics(Size&) override { return std::nullopt; }
    unsigned glyphIndex(std::uint32_t) override { return 0; }
    std::optional<GlyphMetrics> glyphMetrics(Size&, unsigned, unsigned) override { return std::nullopt; }
    std::optional<GlyphBitmap> renderGlyph(Size&, unsigned, unsigned, RenderMode) override {
        return std::nullopt;
    }
    std::optional<GlyphOutline> glyphOutline(Size&, unsigned, unsigned) override { return std::nullopt; }
    Platform::FontVector kerning(Size&, unsigned, unsigned) override { return {}; }

private:
    Info m_info;
};

// Opens the paths it was told exist, and counts the opens.
class CountingEngine : public Platform::FontEngine {
public:
    std::shared_ptr<Platform::FontFace> openFace(const std::string& path, std::int32_t index) override {
        // Counted before the lookup, so a failed open counts too.
        ++opens;
        // The index is not checked: any index of a known path opens.
        if (!existing.count(path))
            return nullptr;
        return std::make_shared<PathFace>(path, index);
    }
    std::vector<std::string> fontFolders() override { return {}; }
    std::vector<InstalledFont> installedFonts() override { return {}; }
    std::optional<FamilyMatch> matchFamily(const std::string&, bool, bool) override { return std::nullopt; }

    std::set<std::string> existing;
    int opens = 0;
};

class FaceCacheTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the engine exists although it is
    // declared further down.
    FaceCacheTest() { Platform::setFontEngine(engine); }
    ~FaceCacheTest() override { Platform::setFontEngine(nullptr); }

    static UI::FontSpec at(const char* path) {
        UI::FontSpec spec("Face", 12.0f, 0);
        spec.path = path;
        return spec;
    }

    std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>();
    UI::FreeTypeFontFaceCache cache;
};

TEST_F(FaceCacheTest, FontsOfOneFileAndIndexShareAFace) {
    engine->existing = {"/fonts/a.ttc"};
    const auto first = cache.getFace(at("/fonts/a.ttc"), 0);
    const auto second = cache.getFace(at("/fonts/a.ttc"), 0);
    const auto otherIndex = cache.getFace(at("/fonts/a.ttc"), 1);
    ASSERT_TRUE(first && otherIndex);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, otherIndex);
    // Three requests, two opens: index 0 was opened once and shared, index 1 needed its own.
    EXPECT_EQ(engine->opens, 2);
}

TEST_F(FaceCacheTest, PathsThatDifferInCaseAreTwoFonts) {
    // A key that ignored case would hand the second request the first one's face.
    engine->existing = {"/fonts/a.ttf", "/fonts/A.ttf"};
    const auto lower = cache.getFace(at("/fonts/a.ttf"), 0);
    const auto upper = cache.getFace(at("/fonts/A.ttf"), 0);
    ASSERT_TRUE(lower && upper);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(upper->info().familyName, "/fonts/A.ttf");
}

TEST_F(FaceCacheTest, AFaceClosesWithItsLastFontAndOpensAgain) {
    engine->existing = {"/fonts/a.ttf"};
    // The returned shared pointer is a temporary that ends with this statement; only a strong
    // reference inside the cache could keep the face alive.
    std::weak_ptr<Platform::FontFace> watch = cache.getFace(at("/fonts/a.ttf"), 0);
    EXPECT_TRUE(watch.expired()) << "the cache holds no face open by itself";
    EXPECT_TRUE(cache.getFace(at("/fonts/a.ttf"), 0));
    // The second request found its old face expired and went to the engine again.
    EXPECT_EQ(engine->opens, 2);
}

TEST_F(FaceCacheTest, AFaceThatDoesNotOpenIsNotRemembered) {
    EXPECT_FALSE(cache.getFace(at("/fonts/missing.ttf"), 0));
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_FALSE(cache.getFace(at(""), 0));
    Platform::setFontEngine(nullptr);
    // The path is made known to the engine, so the failure below comes from no engine being
    // installed.
    engine->existing = {"/fonts/a.ttf"};
    EXPECT_FALSE(cache.getFace(at("/fonts/a.ttf"), 0)) << "no engine, no faces";
}

} // namespace
