// The faces fontconfig offers, as the engine gives them: the face for a
// character the text's faces lack, and fontconfig's listing checked against
// the files, which may have changed on disk since fontconfig listed them.

#include "platform/FontEngine.h"

#include "support/FontFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using Platform::FontEngine;
using Platform::FontFace;

// While it lives, fontconfig's current configuration knows only the fonts of
// the given folder, listed as it found them when the object was made.
class PrivateFontconfig {
public:
    explicit PrivateFontconfig(const std::filesystem::path& folder)
        : m_previous(FcConfigReference(nullptr)) {
        FcConfig* own = FcConfigCreate();
        FcConfigAppFontAddDir(own, reinterpret_cast<const FcChar8*>(folder.c_str()));
        FcConfigSetCurrent(own);
        // The current configuration holds its own reference.
        FcConfigDestroy(own);
    }
    ~PrivateFontconfig() {
        FcConfigSetCurrent(m_previous);
        FcConfigDestroy(m_previous);
    }
    PrivateFontconfig(const PrivateFontconfig&) = delete;
    PrivateFontconfig& operator=(const PrivateFontconfig&) = delete;

private:
    FcConfig* m_previous;
};

void writeOver(const std::filesystem::path& path, const char* with) {
    std::ifstream other(with, std::ios::binary);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << other.rdbuf();
}

// The installed Thai face (fonts-tlwg-garuda-ttf) for Thai letters, a CJK
// face for Chinese, one face for every character of a script, and none for
// a character no installed face has.
TEST(FontFallback, ACharacterComesFromTheFaceFontconfigGivesForIt) {
    const std::shared_ptr<FontEngine> engine = Platform::makeFreeTypeFontEngine();
    const std::shared_ptr<FontFace> thai = engine->fallbackFace(U'\u0E01');
    ASSERT_TRUE(thai);
    EXPECT_EQ(thai->info().familyName, "Garuda");
    EXPECT_NE(thai->glyphIndex(U'\u0E01'), 0u);
    EXPECT_EQ(engine->fallbackFace(U'\u0E2A'), thai) << "one face for the script, opened once";
    const std::shared_ptr<FontFace> chinese = engine->fallbackFace(U'\u4E2D');
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->info().familyName.rfind("Noto Sans CJK", 0), 0u) << chinese->info().familyName;
    EXPECT_FALSE(engine->fallbackFace(U'\U0010FFFD')) << "a private-use character no face has";
    EXPECT_TRUE(engine->continuesCluster(U'\u0E31')) << "a Thai vowel above";
    EXPECT_TRUE(engine->continuesCluster(U'\u200D'));
    EXPECT_FALSE(engine->continuesCluster(U'\u0E01'));
}

// fontconfig lists a font once; a file cut short or written over with
// another font afterwards (its cache not made anew) is passed over for the
// next face of fontconfig's order, as a new process of the host would find
// it, rather than given as a face that draws nothing or as another family.
TEST(FontFallback, AFileChangedSinceFontconfigListedItIsPassedOver) {
    const TestSupport::TempFolder folder("kv-fontconfig");
    const std::filesystem::path garuda = folder.path() / "Garuda.ttf";
    const std::filesystem::path liberation = folder.path() / "LiberationSans-Regular.ttf";
    std::filesystem::copy_file(FontFixtures::kGaruda, garuda);
    std::filesystem::copy_file(FontFixtures::kLiberationSans, liberation);
    std::filesystem::copy_file(FontFixtures::kDejaVuSans, folder.path() / "DejaVuSans.ttf");
    const PrivateFontconfig fontconfig(folder.path());
    {
        const std::shared_ptr<FontEngine> engine = Platform::makeFreeTypeFontEngine();
        const auto match = engine->matchFamily("Garuda", false, false);
        ASSERT_TRUE(match);
        EXPECT_EQ(match->file, garuda.string());
        const std::shared_ptr<FontFace> thai = engine->fallbackFace(U'\u0E01');
        ASSERT_TRUE(thai);
        EXPECT_EQ(thai->info().familyName, "Garuda");
    }
    std::filesystem::resize_file(garuda, 2000);
    writeOver(liberation, FontFixtures::kDejaVuSans);
    const std::shared_ptr<FontEngine> engine = Platform::makeFreeTypeFontEngine();
    for (const char* family : {"Garuda", "Liberation Sans"}) {
        SCOPED_TRACE(family);
        const auto match = engine->matchFamily(family, false, false);
        ASSERT_TRUE(match);
        EXPECT_NE(match->file, garuda.string());
        EXPECT_NE(match->file, liberation.string());
        const std::shared_ptr<FontFace> face = engine->openFace(match->file, match->faceIndex);
        ASSERT_TRUE(face) << match->file;
        EXPECT_EQ(face->info().familyName, match->family);
    }
    EXPECT_FALSE(engine->fallbackFace(U'\u0E01')) << "no face left has Thai";
}

// A face's file that could not be opened while a text needed it (cut short
// in place while a copy was written over it, or removed for a moment) is
// opened once the file is whole again, in the same process: the character
// that had no face then has it again, and so does one asked for meanwhile.
TEST(FontFallback, AFaceRefusedWhileItsFileWasBrokenIsUsedOnceTheFileIsWholeAgain) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> breakFile;
    };
    const Case cases[] = {
        {"cut short",
         [](const std::filesystem::path& file) {
             std::filesystem::resize_file(file, 2000);
         }},
        {"removed",
         [](const std::filesystem::path& file) {
             std::filesystem::remove(file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestSupport::TempFolder folder("kv-fontconfig");
        const std::filesystem::path garuda = folder.path() / "Garuda.ttf";
        std::filesystem::copy_file(FontFixtures::kGaruda, garuda);
        std::filesystem::copy_file(FontFixtures::kDejaVuSans, folder.path() / "DejaVuSans.ttf");
        const PrivateFontconfig fontconfig(folder.path());
        const std::shared_ptr<FontEngine> engine = Platform::makeFreeTypeFontEngine();
        c.breakFile(garuda);
        EXPECT_FALSE(engine->fallbackFace(U'\u0E01')) << "no face left has Thai";
        EXPECT_FALSE(engine->fallbackFace(U'\u0E01')) << "asked again, the file unchanged";
        writeOver(garuda, FontFixtures::kGaruda);
        const std::shared_ptr<FontFace> thai = engine->fallbackFace(U'\u0E01');
        if (!thai) {
            ADD_FAILURE() << "no face for Thai once the file was whole again";
            continue;
        }
        EXPECT_EQ(thai->info().familyName, "Garuda");
        EXPECT_NE(thai->glyphIndex(U'\u0E01'), 0u);
        EXPECT_EQ(engine->fallbackFace(U'\u0E2A'), thai);
    }
}

} // namespace
