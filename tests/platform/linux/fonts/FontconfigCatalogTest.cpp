/*
 * Checks how fontconfig's fonts become registry-style names, relative file paths and family
 * matches. The naming and path tests call static functions with made-up values, so they don't
 * depend on which fonts are installed. The listing and matching tests each build their own catalog
 * and ask the machine's configuration, so they pass only where the DejaVu, Liberation and Noto CJK
 * fonts they name are installed.
 */
#include "platform/linux/fonts/FontconfigCatalog.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace {

using Platform::FontconfigCatalog;
using Platform::FontEngine;

TEST(FontconfigCatalog, NamesFacesAsAFontRegistryDoes) {
    using Face = FontconfigCatalog::FaceDescription;
    // Weight and slant reduce to at most "Bold" and "Italic": black counts as bold, oblique as
    // italic, and extra light adds no word. The format gives the suffix, with "CFF" becoming
    // "(OpenType)".
    struct Case {
        Face face;
        // Empty when the face gets no name at all, as for a PCF font or a face without families.
        std::optional<std::string> name;
    } const cases[] = {
        {{{{"DejaVu Sans", "en"}}, FC_WEIGHT_BOOK, FC_SLANT_ROMAN, "TrueType", ""}, "DejaVu Sans (TrueType)"},
        {{{{"DejaVu Sans", "en"}}, FC_WEIGHT_BOLD, FC_SLANT_OBLIQUE, "TrueType", ""},
         "DejaVu Sans Bold Italic (TrueType)"},
        // The style-linked family's own name keeps the width or weight the
        // style leaves out, so that it never passes for the regular face.
        {{{{"DejaVu Sans", "en"}, {"DejaVu Sans Light", "en"}},
          FC_WEIGHT_EXTRALIGHT,
          FC_SLANT_ROMAN,
          "TrueType",
          ""},
         "DejaVu Sans Light (TrueType)"},
        {{{{"DejaVu Sans", "en"}, {"DejaVu Sans Condensed", "en"}},
          FC_WEIGHT_BOLD,
          FC_SLANT_ROMAN,
          "TrueType",
          ""},
         "DejaVu Sans Condensed Bold (TrueType)"},
        {{{{"Noto Sans CJK KR", "en"}}, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "CFF", ""},
         "Noto Sans CJK KR (OpenType)"},
        {{{{"Some Family", "de"}}, FC_WEIGHT_BLACK, FC_SLANT_ITALIC, "TrueType", ""},
         "Some Family Bold Italic (TrueType)"},
        {{{{"Fixed", "en"}}, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "PCF", ""}, std::nullopt},
        {{{}, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "TrueType", ""}, std::nullopt},
    };
    // On failure the message adds the number of families: 0 is the face without any, 2 a
    // style-linked one.
    for (const Case& c : cases)
        EXPECT_EQ(FontconfigCatalog::registryName(c.face), c.name) << c.face.families.size();
}

TEST(FontconfigCatalog, FilesAreRelativeToTheFirstFolderHoldingThem) {
    const std::vector<std::string> folders = {"/home/u/.local/share/fonts", "/usr/share/fonts"};
    EXPECT_EQ(FontconfigCatalog::relativeFile("/usr/share/fonts/truetype/a.ttf", folders), "truetype/a.ttf");
    EXPECT_EQ(FontconfigCatalog::relativeFile("/home/u/.local/share/fonts/b.otf", folders), "b.otf");
    // A folder matches only up to a path separator: "/usr/share/fonts" is a plain string prefix of
    // this path, yet doesn't hold the file.
    EXPECT_EQ(FontconfigCatalog::relativeFile("/usr/share/fontsx/c.ttf", folders), std::nullopt);
    EXPECT_EQ(FontconfigCatalog::relativeFile("/opt/fonts/d.ttf", folders), std::nullopt);
}

TEST(FontconfigCatalog, ListsTheInstalledFixtures) {
    FontconfigCatalog catalog;
    const std::vector<std::string> folders = catalog.folders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/share/fonts"), folders.end());
    const std::vector<FontEngine::InstalledFont> installed = catalog.installedFonts();
    // Name and file must match in the same entry, so a right name paired with another face's file
    // fails.
    const auto has = [&](const std::string& name, const std::string& file) {
        return std::find(installed.begin(), installed.end(), FontEngine::InstalledFont{name, file}) !=
               installed.end();
    };
    EXPECT_TRUE(has("DejaVu Sans (TrueType)", "truetype/dejavu/DejaVuSans.ttf"));
    EXPECT_TRUE(has("DejaVu Sans Bold (TrueType)", "truetype/dejavu/DejaVuSans-Bold.ttf"));
    EXPECT_TRUE(has("Liberation Sans (TrueType)", "truetype/liberation2/LiberationSans-Regular.ttf"));
    EXPECT_TRUE(has("Noto Sans CJK KR (OpenType)", "opentype/noto/NotoSansCJK-Regular.ttc"));
    // Ordered by name, then by file, so entries sharing a name still have a fixed order.
    EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end(), [](const auto& a, const auto& b) {
        return a.name != b.name ? a.name < b.name : a.file < b.file;
    }));
}

TEST(FontconfigCatalog, MatchesFamiliesTheWayTheSystemDoes) {
    FontconfigCatalog catalog;
    const auto arial = catalog.matchFamily("Arial", false, false);
    ASSERT_TRUE(arial);
    EXPECT_EQ(arial->family, "Liberation Sans") << "the metric-compatible substitute";
    const auto bold = catalog.matchFamily("DejaVu Sans", true, false);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->family, "DejaVu Sans");
    // The family is the same for regular and bold, so only the file shows that the bold face was
    // chosen.
    EXPECT_NE(bold->file.find("DejaVuSans-Bold"), std::string::npos);
    // An unknown family still yields a match, so callers must compare the returned family to
    // notice a substitution.
    const auto unknown = catalog.matchFamily("No Such Family At All", false, false);
    ASSERT_TRUE(unknown) << "the system always substitutes something";
    EXPECT_NE(unknown->family, "No Such Family At All");
}

} // namespace
