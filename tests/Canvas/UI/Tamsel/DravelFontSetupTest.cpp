/*
 * Checks a font family from its property type up to drawn text. locateDravelFontFiles chooses the
 * paths of three faces, registerDravelFonts puts fonts made from such paths on the canvas under
 * thirteen ids, and DravelFontSetup starts from a config that names the install folder. A blank
 * path leaves that face to the system, so text still has to draw when files are absent or
 * unusable. The fixture's helpers look at a font by canvas id: one names the face it really got,
 * the other draws a sample and looks for ink.
 */
#include "Canvas/UI/Native/FontTestSupport.h"

#include "Canvas/UI/Native/text/FreeTypeFontAGG.h"
#include "Canvas/UI/Tamsel/text/DravelFontSetup.h"

#include "kvbase/util/ConfigFile.h"
#include "params/PropertySerialization.h"
#include "support/FifoInPlace.h"

#include <boost/any.hpp>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using FontTest::FontFixture;
using FontTest::kBlackPixel;
using FontTest::kWhitePixel;
using UI::DravelFont;
using UI::DravelFontFiles;

// The canvas ids the family registers, in its order.
constexpr unsigned kFamilyIds[] = {11, 17, 3, 1, 0, 4, 18, 5, 6, 7, 19, 8, 13};

class DravelFonts : public FontFixture {
protected:
    // Names the face that was actually opened, not the one asked for in the spec. A missing font,
    // renderer or face gives "(none)" so that a comparison can fail with a message where a null
    // would crash.
    std::string familyOf(unsigned id) const {
        UI::Font* font = canvas->font(id, true);
        if (!font || !font->renderer() || !font->renderer()->face())
            return "(none)";
        return font->renderer()->face()->info().familyName;
    }
    // The surface starts black and the text is white, so a single changed pixel counts as ink. The
    // font is used without a null check, so callers assert that it exists first.
    bool drawsInk(unsigned id) const {
        UI::Font* font = canvas->font(id, true);
        auto target = surface(200, 60, kBlackPixel);
        font->drawText(UI::Point{2, 2}, "Monitor 42", kWhitePixel, 255, target->bounds(), *target, 0, 0,
                       UI::Rect());
        return !inkBounds(*target, kBlackPixel).isEmpty();
    }
};

TEST_F(DravelFonts, TheFontTypeReadsNamesInAnyCase) {
    // Must come first: the registry below is the canvas's own, and it knows this type only once it
    // is registered.
    UI::registerDravelFontType(canvas->propertySerialization());
    const Util::PropertySerialization& registry = canvas->propertySerialization();
    struct Case {
        const char* text;
        int id; // -1: no value
    } const cases[] = {
        {"FONT_TINY", 0}, {"font_tiny", 0},  {"Font_Tiny", 0},   {"FONT_EVEN_LARGER_BOLD", 11},
        {"", 12},         {"FONT_NOPE", -1}, {" FONT_TINY", -1},
    };
    // Case does not matter, but the text must otherwise match exactly: a leading space already
    // gives no value. Empty text is a value of its own, id 12.
    for (const Case& c : cases) {
        const boost::any value = registry.deserializeValue("Dravel Font", c.text);
        if (c.id < 0) {
            EXPECT_TRUE(value.empty()) << c.text;
            // There is nothing to cast here: any_cast throws on an empty any.
            continue;
        }
        ASSERT_FALSE(value.empty()) << c.text;
        EXPECT_EQ(int(boost::any_cast<DravelFont>(value)), c.id) << c.text;
    }
    EXPECT_EQ(registry.serializeValue("Dravel Font", boost::any(UI::FONT_LARGE)).value, String("FONT_LARGE"));
    // There are three outcomes to keep apart. A named id gives its text, an id inside the range
    // without a name gives a valid but null string, and an id outside the range gives an invalid
    // result.
    const checked_value<String> unnamed = registry.serializeValue("Dravel Font", boost::any(DravelFont(13)));
    ASSERT_TRUE(unnamed.valid);
    EXPECT_TRUE(unnamed.value.isNull());
    // Ids outside 0-19 have no text at all.
    for (const int id : {20, 1000, -1})
        EXPECT_FALSE(registry.serializeValue("Dravel Font", boost::any(DravelFont(id))).valid) << id;
    // The number 3 would be an id in range, but it is a plain int and the type must match too.
    EXPECT_FALSE(registry.serializeValue("Dravel Font", boost::any(3)).valid) << "another type";
    EXPECT_EQ(registry.enumValueNames("Dravel Font").size(), 20u);
}

TEST_F(DravelFonts, TheSpecIsThinnedAndSpacedThroughAGG) {
    // Only the size and the path come from the caller; the other values checked below are the
    // family's own defaults.
    const UI::FontSpec spec = UI::DravelFontSpec(13.0f, "/fonts/a.otf");
    EXPECT_EQ(spec.path, String("/fonts/a.otf"));
    EXPECT_EQ(spec.face, String("Source Sans Pro"));
    EXPECT_EQ(spec.fallbackFace, String("Arial"));
    EXPECT_EQ(spec.size, 13.0f);
    EXPECT_EQ(spec.weight, -0.3f);
    EXPECT_EQ(spec.skew, 0.0f);
    EXPECT_EQ(spec.tracking, 0.1f);
    EXPECT_EQ(spec.smoothing, 1);
    EXPECT_EQ(spec.antialiasMode, 2);
    EXPECT_FALSE(spec.forceAutohint);
    EXPECT_TRUE(spec.kerning);
    EXPECT_EQ(spec.systemRenderer, 0);
    EXPECT_FALSE(spec.faceIndex.valid);
}

TEST_F(DravelFonts, TheFilesComeFromOneFolder) {
    const fs::path install = home.root() / "install";
    const fs::path development = home.root() / "development";
    // Empties the folder before filling it, so after a call it holds exactly the listed names. The
    // four bytes written are no font, which is enough because the search goes by whether a file is
    // there.
    const auto make = [](const fs::path& folder, std::initializer_list<const char*> names) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* name : names)
            std::ofstream(folder / name) << "face";
    };
    const String in(install.string());
    const String dev(development.string());
    const auto path = [](const fs::path& folder, const char* name) {
        return String((folder / name).string());
    };
    const char* regular = "SourceSansPro-Regular.otf";
    const char* semibold = "SourceSansPro-Semibold.otf";
    const char* bold = "SourceSansPro-Bold.otf";

    make(install, {regular, semibold, bold});
    make(development, {regular, semibold, bold});
    // Holds the regular face's path from one call to the next. It is reset between the cases
    // below, since a path left in it would decide the next answer.
    std::optional<String> remembered;
    DravelFontFiles files = UI::locateDravelFontFiles(in, dev, remembered);
    EXPECT_EQ(files.regular, path(install, regular));
    EXPECT_EQ(files.semibold, path(install, semibold));
    EXPECT_EQ(files.bold, path(install, bold));

    // One file missing moves all three.
    make(install, {regular, bold});
    // The install folder now lacks the semibold. Its regular and bold are passed over as well, so
    // the three faces stay from one folder.
    remembered.reset();
    files = UI::locateDravelFontFiles(in, dev, remembered);
    EXPECT_EQ(files.regular, path(development, regular));
    EXPECT_EQ(files.semibold, path(development, semibold));
    EXPECT_EQ(files.bold, path(development, bold));
    EXPECT_EQ(*remembered, path(development, regular));

    // Missing there too: that one only is left to the system.
    make(development, {regular, semibold});
    // The install folder still has a bold at this point, but it is not borrowed: the search has
    // settled on the development folder, and the face missing there becomes a blank path.
    remembered.reset();
    files = UI::locateDravelFontFiles(in, dev, remembered);
    EXPECT_EQ(files.regular, path(development, regular));
    EXPECT_EQ(files.semibold, path(development, semibold));
    EXPECT_EQ(files.bold, String(""));

    // Without a development folder (a release build) the system's fonts.
    remembered.reset();
    // The install folder is still without its semibold, so even the regular and bold it does hold
    // are not used.
    files = UI::locateDravelFontFiles(in, String(""), remembered);
    EXPECT_EQ(files.regular, String(""));
    EXPECT_EQ(files.bold, String(""));

    // The regular path of an earlier call stands.
    make(install, {regular, semibold, bold});
    // Only the regular face is remembered. The other two are searched again and now come from the
    // complete install folder, so this is the one case where the folders differ.
    remembered = path(development, regular);
    files = UI::locateDravelFontFiles(in, dev, remembered);
    EXPECT_EQ(files.regular, path(development, regular));
    EXPECT_EQ(files.semibold, path(install, semibold));
}

TEST_F(DravelFonts, TheDevelopmentFolderIsTheBuildTreesAndNeverTheWorkingDirectorys) {
    const String folder = UI::dravelDevelopmentFontFolder();
    ASSERT_FALSE(folder.isEmpty()) << "tests are developer builds";
    const std::string text = folder.toStdString();
    EXPECT_EQ(text.front(), '/');
    EXPECT_NE(text.find("resources/fonts"), std::string::npos) << text;
    // The working directory belongs to the whole process, so it is put back below for the tests
    // that follow. The check in between is an EXPECT, which does not leave the function early and
    // skip that.
    const fs::path before = fs::current_path();
    fs::current_path(home.root());
    EXPECT_EQ(UI::dravelDevelopmentFontFolder(), folder);
    fs::current_path(before);
}

TEST_F(DravelFonts, TheThirteenFontsDrawInTheFamilysFace) {
    const String folder = UI::dravelDevelopmentFontFolder();
    // Drawing in the family's own face needs the real files, so without them the test is skipped
    // and not failed.
    if (!fs::exists((folder + "/SourceSansPro-Regular.otf").toStdString()))
        GTEST_SKIP() << "scripts/install-deps.sh has not fetched the family's files into "
                     << folder.toStdString();
    Util::ConfigFile config("SOFTWARE/Quorlan/Monitor");
    // Names the development folder as the install folder, so the setup finds the real files
    // through its normal route.
    config.setString("InstallPath", folder);
    UI::DravelFontSetup(*canvas, config);
    for (const unsigned id : kFamilyIds) {
        ASSERT_NE(canvas->font(id, true), nullptr) << id;
        EXPECT_EQ(familyOf(id), "Source Sans Pro") << id;
        // The cast gives null for another kind of renderer, so this proves that the fonts go
        // through AGG.
        EXPECT_NE(dynamic_cast<UI::FreeTypeFontAGG*>(canvas->font(id, true)->renderer()), nullptr) << id;
        EXPECT_TRUE(drawsInk(id)) << id;
    }
    // The other seven of the twenty ids: 13 registered and 7 empty. Asking for one of them gives
    // null, not a substitute font.
    for (const unsigned id : {2u, 9u, 10u, 12u, 14u, 15u, 16u})
        EXPECT_EQ(canvas->font(id, true), nullptr) << id;
    // These ids depart from the family's default spec: 0 forces the autohinter, 11 drops the
    // thinning from -0.3 to 0, and 13 falls back to another face.
    EXPECT_EQ(canvas->font(0, true)->spec().size, 13.0f);
    EXPECT_TRUE(canvas->font(0, true)->spec().forceAutohint);
    EXPECT_EQ(canvas->font(11, true)->spec().weight, 0.0f);
    EXPECT_EQ(canvas->font(13, true)->spec().fallbackFace, String("Tahoma"));

    // A second call replaces the fonts with equal ones and keeps the type.
    const UI::Font* before = canvas->font(0, true);
    // Taken now because the second setup replaces the font. Afterwards the old pointer is only
    // compared and not followed.
    const std::uint32_t hash = before->spec().hash();
    UI::DravelFontSetup(*canvas, config);
    EXPECT_NE(canvas->font(0, true), before);
    EXPECT_EQ(canvas->font(0, true)->spec().hash(), hash);
    EXPECT_TRUE(canvas->propertySerialization().isRegistered("Dravel Font"));
}

// FIFOs under the family's file names in the install folder count as the
// files there, but opening them never waits: the fonts are set up at once
// and draw in a face of the system.
TEST_F(DravelFonts, FifosInTheInstallFolderAreNeverWaitedOn) {
    const fs::path install = home.root() / "fifos";
    // Opening a FIFO to read normally blocks until something opens it to write, so a plain open in
    // the font code would hang here.
    const FifoInPlace regular(install / "SourceSansPro-Regular.otf");
    const FifoInPlace semibold(install / "SourceSansPro-Semibold.otf");
    const FifoInPlace bold(install / "SourceSansPro-Bold.otf");
    std::optional<String> remembered;
    // With no development folder to turn to, a non-blank path proves that the FIFOs were accepted
    // as files.
    const DravelFontFiles files = UI::locateDravelFontFiles(String(install.string()), String(""), remembered);
    ASSERT_EQ(files.regular, String(regular.path().string()));
    // The registration runs inside the helper, which reports whether it came back without waiting
    // on the three FIFOs.
    EXPECT_TRUE(FifoInPlace::returnWithoutWaiting({&regular, &semibold, &bold},
                                                  [&] { UI::registerDravelFonts(*canvas, files); }));
    for (const unsigned id : kFamilyIds) {
        ASSERT_NE(canvas->font(id, true), nullptr) << id;
        EXPECT_NE(familyOf(id), "Source Sans Pro") << id;
        EXPECT_TRUE(drawsInk(id)) << id;
    }
}

TEST_F(DravelFonts, WithoutTheFilesTheFontsStillDrawText) {
    // Blank paths are what the search returns when it finds nothing, so this is the last stage of
    // the fallback, tested without any folders.
    UI::registerDravelFonts(*canvas, DravelFontFiles{String(""), String(""), String("")});
    for (const unsigned id : kFamilyIds) {
        ASSERT_NE(canvas->font(id, true), nullptr) << id;
        EXPECT_NE(familyOf(id), "Source Sans Pro") << id;
        EXPECT_TRUE(drawsInk(id)) << id;
    }
}

} // namespace
