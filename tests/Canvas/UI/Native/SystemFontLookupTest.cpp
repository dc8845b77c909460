#include "Canvas/UI/Native/text/SystemFontLookup.h"

#include "Canvas/UI/Native/text/FreeTypeFont.h"

#include "support/FontFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using Installed = Platform::FontEngine::InstalledFont;

// A font folder with empty files of the given names.
class FontFolder {
public:
    // mkdtemp writes the unique name over the X characters in place, which is why the pattern is a
    // modifiable string.
    explicit FontFolder(std::initializer_list<const char*> files) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-fonts-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot create a temporary folder";
        m_root = pattern;
        // The content is no real font; the tests compare paths and do not load these files.
        for (const char* file : files)
            std::ofstream(m_root / file) << "font";
    }
    ~FontFolder() {
        // The overload with an error code reports a failed removal through it, so no filesystem
        // error is thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // Ends in a slash, the form in which these tests pass folders to findSystemFontFileIn.
    String folder() const { return String(m_root.string() + "/"); }
    String file(const char* name) const { return String((m_root / name).string()); }

private:
    std::filesystem::path m_root;
};

TEST(SystemFontLookup, TakesTheStyleTheRequestAsksFor) {
    const FontFolder fonts{"arial.ttf", "arialbd.ttf", "arialbi.ttf", "ariali.ttf", "narrow.ttf"};
    // The entries carry a "(TrueType)" suffix that the requests leave out, and the ARIAL row shows
    // that case does not matter.
    const std::vector<Installed> installed = {
        {"Arial (TrueType)", "arial.ttf"},
        {"Arial Bold (TrueType)", "arialbd.ttf"},
        {"Arial Bold Italic (TrueType)", "arialbi.ttf"},
        {"Arial Italic (TrueType)", "ariali.ttf"},
        {"Arial Narrow (TrueType)", "narrow.ttf"},
    };
    struct Case {
        const char* face;
        bool bold, italic;
        const char* file;
    } const cases[] = {
        {"Arial", false, false, "arial.ttf"},
        {"ARIAL", false, false, "arial.ttf"},
        {"Arial", true, false, "arialbd.ttf"},
        {"Arial", false, true, "ariali.ttf"},
        {"Arial", true, true, "arialbi.ttf"},
        // Only found by its longer name in the second pass.
        {"Arial Narrow", false, false, "narrow.ttf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UI::findSystemFontFileIn(installed, {fonts.folder()}, c.face, c.bold, c.italic),
                  fonts.file(c.file))
            << c.face << c.bold << c.italic;
}

TEST(SystemFontLookup, ASecondPassTakesALongerNameButNeverAStyledOne) {
    const FontFolder fonts{"black.ttf", "bold.ttf"};
    // No entry is called just "Arial", so the longer "Arial Black" is taken, as Black does not
    // count as a style here. Below, Bold does, and the result is null although the file exists.
    EXPECT_EQ(UI::findSystemFontFileIn({{"Arial Black (TrueType)", "black.ttf"}}, {fonts.folder()}, "Arial",
                                       false, false),
              fonts.file("black.ttf"));
    EXPECT_TRUE(UI::findSystemFontFileIn({{"Arial Bold (TrueType)", "bold.ttf"}}, {fonts.folder()}, "Arial",
                                         false, false)
                    .isNull());
}

TEST(SystemFontLookup, ABoldRequestTakesWhicheverBoldEntryComesFirst) {
    const FontFolder fonts{"bi.ttf", "b.ttf"};
    // The request is bold and not italic, yet the bold italic file wins because it is listed
    // first. The order of the installed list therefore decides, and sorting it would change
    // results.
    const std::vector<Installed> installed = {{"Arial Bold Italic (TrueType)", "bi.ttf"},
                                              {"Arial Bold (TrueType)", "b.ttf"}};
    EXPECT_EQ(UI::findSystemFontFileIn(installed, {fonts.folder()}, "Arial", true, false),
              fonts.file("bi.ttf"));
}

TEST(SystemFontLookup, OnlyTheFirstMatchCountsAndOnlyInsideTheFontFolders) {
    const FontFolder first{};
    const FontFolder second{"late.ttf"};
    // The file of the first match is in no folder: nothing, though the
    // second entry's file exists.
    const std::vector<Installed> installed = {{"Face (TrueType)", "gone.ttf"},
                                              {"Face (OpenType)", "late.ttf"}};
    EXPECT_TRUE(UI::findSystemFontFileIn(installed, {first.folder(), second.folder()}, "Face", false, false)
                    .isNull());
    // Folders are searched in order.
    EXPECT_EQ(UI::findSystemFontFileIn({{"Face (TrueType)", "late.ttf"}}, {first.folder(), second.folder()},
                                       "Face", false, false),
              second.file("late.ttf"));
    // A full path outside the folders is not found.
    EXPECT_TRUE(UI::findSystemFontFileIn({{"Face (TrueType)", FontFixtures::kDejaVuSans}}, {first.folder()},
                                         "Face", false, false)
                    .isNull());
}

TEST(SystemFontLookup, KnownFacesHaveStandIns) {
    EXPECT_EQ(UI::fontFaceAliases("arial"), (std::vector<String>{"Liberation Sans", "DejaVu Sans"}));
    EXPECT_EQ(UI::fontFaceAliases("Tahoma"), (std::vector<String>{"DejaVu Sans"}));
    EXPECT_EQ(UI::fontFaceAliases("New Gulim"), (std::vector<String>{"Noto Sans CJK KR"}));
    EXPECT_TRUE(UI::fontFaceAliases("Comic Sans MS").empty());
}

// A font engine whose only font folder is the test's.
class FolderEngine : public Platform::FontEngine {
public:
    explicit FolderEngine(std::string folder)
        : m_folder(std::move(folder)) {}
    // Faces, installed fonts and family matches all come back empty, which leaves the folder as
    // the one source a lookup can succeed from.
    std::shared_ptr<Platform::FontFace> openFace(const std::string&, std::int32_t) override {
        return nullptr;
    }
    std::vector<std::string> fontFolders() override { return {m_folder}; }
    std::vector<InstalledFont> installedFonts() override { return {}; }
    std::optional<FamilyMatch> matchFamily(const std::string&, bool, bool) override { return std::nullopt; }

private:
    std::string m_folder;
};

TEST(SystemFontLookup, FilesNamedAfterTheFamilyAreFoundInTheFontFolders) {
    const FontFolder fonts{"Arialbd.ttf", "Arial.ttf"};
    const std::string folder = fonts.folder().toStdString();
    // The engine is given its folder without the trailing slash that folder() adds, so the last
    // character is cut off.
    Platform::setFontEngine(std::make_shared<FolderEngine>(folder.substr(0, folder.size() - 1)));
    EXPECT_EQ(UI::FreeTypeFont::findFontFileByName("Arial", true, false), fonts.file("Arialbd.ttf"));
    EXPECT_EQ(UI::FreeTypeFont::findFontFileByName("Arial", false, false), fonts.file("Arial.ttf"));
    // A missing italic file gives an empty result; the lookup does not fall back to the regular
    // Arial.ttf.
    EXPECT_TRUE(UI::FreeTypeFont::findFontFileByName("Arial", false, true).isEmpty());
    EXPECT_TRUE(UI::FreeTypeFont::findFontFileByName("arial", false, false).isEmpty())
        << "names keep their case";
    // The engine would otherwise outlive this test and name a folder that is about to be deleted.
    // The checks above are EXPECTs, which do not return early, so a failed one still gets here.
    Platform::setFontEngine(nullptr);
}

} // namespace
