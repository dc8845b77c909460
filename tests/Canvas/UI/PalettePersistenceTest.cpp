/*
 * Checks how a canvas palette travels between memory, the settings store, exported source text and
 * the clipboard. The load tests put values in the store, through a save or by hand, install a
 * palette with other values, load, and compare the whole result with contents(). Such a comparison
 * covers names as well as values, so an entry added or lost fails like a wrong one. A load changes
 * only names the palette already holds, so the receiving palette must list them first. Saves reach
 * the disk after the call returns, so the test that watches the document flushes pending writes
 * before looking.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Palette.h"
#include "Canvas/UI/PalettePersistence.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/ConfigFile.h"
#include "platform/InProcessClipboard.h"
#include "platform/WriteBehind.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

using ::testing::UnorderedElementsAre;

namespace {

// What a palette holds, comparable as a whole.
struct PaletteContents {
    // Packed as 0xAARRGGBB, alpha in the top byte.
    std::map<std::string, std::uint32_t> colors;
    std::map<std::string, std::uint32_t> alphas;
    std::map<std::string, bool> bools;
    std::map<std::string, std::int32_t> ints;
    // Compares the four maps member by member, so a missing or extra name makes two snapshots
    // unequal, not only a different value.
    bool operator==(const PaletteContents&) const = default;
};

// The store and the canvas are separate here: nothing moves between them until a test calls
// savePalette or a load.
class PalettePersistenceTest : public UITest::CanvasFixture {
protected:
    // Starts from a plain palette without entries, so contents() reports just the names a test has
    // set itself.
    PalettePersistenceTest() { canvas->setPalette(std::make_unique<UI::Palette>()); }

    // Covers the cases that are stored differently or easily lost: an opaque, a translucent and a
    // fully transparent colour, a flag of each value and a negative number. It sets these names in
    // the current palette and leaves other entries there alone.
    void fillSample() {
        canvas->setPaletteColor("BackgroundColor", 0xFF4BACE7u);
        canvas->setPaletteColor("Shadow", 0x804BACE7u);
        canvas->setPaletteColor("Clear", 0x00000000u);
        canvas->setPaletteAlpha("DimAlpha", 128);
        canvas->setPaletteBool("UseGlow", true);
        canvas->setPaletteBool("Flat", false);
        canvas->setPaletteInt("Offset", -7);
    }

    // A fresh product palette as a load meets it: the sample's names, each
    // with another value.
    void installFreshSamplePalette() {
        // Installing a new palette, instead of overwriting the old one, also drops names a test
        // added. Since each value differs from the sample's, an entry that a load skips shows up
        // in the comparison.
        canvas->setPalette(std::make_unique<UI::Palette>());
        canvas->setPaletteColor("BackgroundColor", 0xFF000000u);
        canvas->setPaletteColor("Shadow", 0xFF000000u);
        canvas->setPaletteColor("Clear", 0xFF000000u);
        canvas->setPaletteAlpha("DimAlpha", 255);
        canvas->setPaletteBool("UseGlow", false);
        canvas->setPaletteBool("Flat", true);
        canvas->setPaletteInt("Offset", 0);
    }

    // Takes a snapshot through the canvas: for each kind it lists the names, then reads each value
    // by name. The names come from the palette itself, so the value is taken without looking at
    // its valid flag.
    PaletteContents contents() const {
        PaletteContents result;
        // The pointer to member selects which list of names is fetched, and the value callback
        // reads the matching kind, so the two arguments of a call must belong to the same kind.
        const auto collect = [this](auto& map, void (UI::Canvas::*listNames)(std::vector<String>&) const,
                                    auto value) {
            std::vector<String> names;
            (canvas.get()->*listNames)(names);
            for (const String& name : names)
                map[name.toStdString()] = value(name);
        };
        collect(result.colors, &UI::Canvas::paletteColorNames,
                [this](const String& name) { return canvas->getPaletteColor(name).value; });
        collect(result.alphas, &UI::Canvas::paletteAlphaNames,
                [this](const String& name) { return canvas->getPaletteAlpha(name).value; });
        collect(result.bools, &UI::Canvas::paletteBoolNames,
                [this](const String& name) { return canvas->getPaletteBool(name).value; });
        collect(result.ints, &UI::Canvas::paletteIntNames,
                [this](const String& name) { return canvas->getPaletteInt(name).value; });
        return result;
    }

    // Names come back relative to the "Palette" key but with their kind prefix, for example
    // "Color.Shadow". The enable flag is listed too, because it lives under the same key.
    std::vector<std::string> storedNames() const {
        std::vector<String> names;
        store.values(names, "Palette");
        std::vector<std::string> result;
        for (const String& name : names)
            result.push_back(name.toStdString());
        return result;
    }

    // The first part of the path selects the document software.json and the second a key inside
    // it, as the hand-written document in LoadReadsOnlyThePalettesOwnEntries shows.
    Util::ConfigFile store{"SOFTWARE/Quorlan"};
};

// Checks the stored form first and the round trip second, so that a save and a load which share
// the same mistake do not pass together.
TEST_F(PalettePersistenceTest, SaveWritesEveryEntryInItsTypeAndLoadRestoresIt) {
    fillSample();
    const PaletteContents saved = contents();
    UI::PalettePersistence::savePalette(*canvas, store, "Palette/CustomPaletteEnable", "Palette");

    // The fallback 9 is neither 0 nor 1, so a missing flag cannot pass for a stored one.
    EXPECT_EQ(store.getUInt("Palette/CustomPaletteEnable", 9), 1u);
    // Colour text is the hex red, green and blue; an alpha other than FF follows after a dot. So
    // 0xFF4BACE7 gives "#4BACE7" and 0x804BACE7 gives "#4BACE7.80".
    EXPECT_EQ(store.getString("Palette/Color.BackgroundColor", "?"), "#4BACE7");
    EXPECT_EQ(store.getString("Palette/Color.Shadow", "?"), "#4BACE7.80");
    EXPECT_EQ(store.getString("Palette/Color.Clear", "?"), "#000000.00");
    EXPECT_EQ(store.getUInt("Palette/Alpha.DimAlpha", 0), 128u);
    // Reading a number as a string yields the fallback, which proves the alpha was stored as a
    // number and not as the text "128".
    EXPECT_EQ(store.getString("Palette/Alpha.DimAlpha", "word, not text"), "word, not text");
    EXPECT_EQ(store.getUInt("Palette/Bool.UseGlow", 9), 1u);
    EXPECT_EQ(store.getUInt("Palette/Bool.Flat", 9), 0u);
    EXPECT_EQ(store.getInt("Palette/Int.Offset", 0), -7);

    // A fresh product palette takes the saved values back, and nothing else.
    installFreshSamplePalette();
    // The load is given no paths: it looks under the same flag and key that the tests pass to
    // savePalette, so these have to agree.
    EXPECT_TRUE(UI::PalettePersistence::loadStartupPalette(*canvas, store));
    EXPECT_EQ(contents(), saved);

    // Save then load with nothing changed in between changes nothing.
    UI::PalettePersistence::savePalette(*canvas, store, "Palette/CustomPaletteEnable", "Palette");
    EXPECT_TRUE(UI::PalettePersistence::loadStartupPalette(*canvas, store));
    EXPECT_EQ(contents(), saved);
}

// Save is one change of the settings document, the switch and every entry
// together: a process killed during it leaves the palette saved before or
// this one, never the switch on over a mixture of old and new entries.
TEST_F(PalettePersistenceTest, SaveWritesTheDocumentOnce) {
    fillSample();
    // With this many entries, a save that rewrote the document per entry would show up as dozens
    // of replacements instead of one.
    for (int i = 0; i < 40; ++i)
        canvas->setPaletteColor(String("Extra") + String::number(i), 0xFF000000u + std::uint32_t(i));
    UI::PalettePersistence::savePalette(*canvas, store, "Palette/CustomPaletteEnable", "Palette");
    // Written behind the caller: the first save is on disk before the watch,
    // the second before its events are read.
    ASSERT_TRUE(Platform::flushWritesBehind(std::chrono::seconds(30)));
    const std::string document = (home.storeFolder() / "software.json").string();
    // Non-blocking, so that the read loop below ends: once the queued events are used up, read
    // returns -1 and the loop stops. A blocking descriptor would wait there for another event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched and not the file, because a document replaced by a rename is a new
    // file under the old name, and a watch on the old file would not report its successor.
    ASSERT_GE(::inotify_add_watch(watch, home.storeFolder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    // Gives the extra entries values other than those of the first save, so the second save has
    // real changes to write.
    for (int i = 0; i < 40; ++i)
        canvas->setPaletteColor(String("Extra") + String::number(i), 0xFF102030u);
    UI::PalettePersistence::savePalette(*canvas, store, "Palette/CustomPaletteEnable", "Palette");
    ASSERT_TRUE(Platform::flushWritesBehind(std::chrono::seconds(30)));
    int replacements = 0;
    // Aligned for inotify_event because the records are read in place through a cast pointer.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        // One read can return several records of different lengths. Each is a fixed header
        // followed by len bytes of name, so the step to the next one has to add both.
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Counts only a file moved into place under the document's name. Close-after-write
            // events also arrive, but they are not replacements. The length is tested first
            // because a record without a name has no characters to read.
            if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && std::string(event->name) == "software.json")
                ++replacements;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(replacements, 1) << "the document " << document << " is written once per save";
    EXPECT_EQ(store.getString("Palette/Color.Extra39", "?"), "#102030");
    EXPECT_EQ(store.getUInt("Palette/CustomPaletteEnable", 9), 1u);
}

// A slash separates keys in the store's paths, and %1 or %2 look like the slots of a format
// string. Both have to survive as ordinary characters of a name, in the stored key and on the way
// back.
TEST_F(PalettePersistenceTest, NamesWithSlashesAndPlaceholdersRoundTrip) {
    canvas->setPaletteColor("Meter/Peak %2", 0xFF102030u);
    canvas->setPaletteInt("%1", 3);
    const PaletteContents saved = contents();
    UI::PalettePersistence::savePalette(*canvas, store, "Palette/CustomPaletteEnable", "Palette");
    // The names are set again with other values because a load fills only names that are present;
    // an empty palette would stay empty.
    canvas->setPalette(std::make_unique<UI::Palette>());
    canvas->setPaletteColor("Meter/Peak %2", 0xFF000000u);
    canvas->setPaletteInt("%1", 0);
    EXPECT_TRUE(UI::PalettePersistence::loadStartupPalette(*canvas, store));
    EXPECT_EQ(contents(), saved);
}

// Each stored value tests one rule of the load. The palette is given the matching names
// beforehand, with values that differ from the expected outcome wherever the load should change
// something.
TEST_F(PalettePersistenceTest, LoadReadsEachPrefixAndFallsBackOnBadValues) {
    store.setBool("Palette/CustomPaletteEnable", true);
    store.setString("Palette/Color.BackgroundColor", "#112233");
    // Accepted in spite of the surrounding spaces and the missing hash sign, and read as opaque:
    // 0xFF4BACE7.
    store.setString("Palette/Color.NoHash", " 4BACE7 ");
    store.setString("Palette/Color.Translucent", "#4BACE7.80");
    store.setString("Palette/Color.FiveDigits", "#4BACE");
    store.setUInt("Palette/Color.NotText", 5);
    // Stored as a wider number but held as an 8-bit alpha, so it wraps instead of being capped:
    // 300 - 256 = 44.
    store.setUInt("Palette/Alpha.Wide", 300);
    // Text where a number belongs. The palette's own 99 is not kept; the entry becomes 0, and the
    // flag of the same name below turns from true to false in the same way.
    store.setString("Palette/Alpha.Text", "200");
    store.setString("Palette/Bool.Text", "1");
    store.setInt("Palette/Int.Negative", -12);
    // Prefixes are matched by case, so "color." is not a colour entry even though the palette
    // holds a colour called LowerCase.
    store.setString("Palette/color.LowerCase", "#FFFFFF");
    store.setString("Palette/Other", "#FFFFFF");
    for (const char* name :
         {"BackgroundColor", "NoHash", "Translucent", "FiveDigits", "NotText", "LowerCase"})
        canvas->setPaletteColor(name, 0xFF000000u);
    canvas->setPaletteAlpha("Wide", 1);
    canvas->setPaletteAlpha("Text", 99);
    canvas->setPaletteBool("Text", true);
    canvas->setPaletteInt("Negative", 0);

    EXPECT_TRUE(UI::PalettePersistence::loadStartupPalette(*canvas, store));
    const PaletteContents loaded = contents();
    // Colour texts that do not parse, and names without a prefix, leave the
    // palette's colour alone.
    const std::map<std::string, std::uint32_t> colors = {
        {"BackgroundColor", 0xFF112233u}, {"NoHash", 0xFF4BACE7u},  {"Translucent", 0x804BACE7u},
        {"FiveDigits", 0xFF000000u},      {"NotText", 0xFF000000u}, {"LowerCase", 0xFF000000u}};
    EXPECT_EQ(loaded.colors, colors);
    // Wrong types read as absent, and the default is applied.
    EXPECT_EQ(loaded.alphas, (std::map<std::string, std::uint32_t>{{"Text", 0}, {"Wide", 44}}));
    EXPECT_EQ(loaded.bools, (std::map<std::string, bool>{{"Text", false}}));
    EXPECT_EQ(loaded.ints, (std::map<std::string, std::int32_t>{{"Negative", -12}}));
}

// The flag has to be present, nonzero and of the type a save writes. A text "1" or a 64-bit 1
// counts as off, and the stored colour must then have no effect.
TEST_F(PalettePersistenceTest, NothingLoadsWithoutTheEnableFlag) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*setFlag)(Util::ConfigFile&);
    };
    const Case cases[] = {
        {"absent",
         [](Util::ConfigFile&) {
         }},
        {"false",
         [](Util::ConfigFile& s) {
             s.setBool("Palette/CustomPaletteEnable", false);
         }},
        {"text",
         [](Util::ConfigFile& s) {
             s.setString("Palette/CustomPaletteEnable", "1");
         }},
        {"64-bit",
         [](Util::ConfigFile& s) {
             s.setUInt64("Palette/CustomPaletteEnable", 1);
         }},
    };
    for (const Case& c : cases) {
        // The cases share one store, so the flag of the previous case is removed first; the colour
        // is written again so that there is something a wrong load would pick up.
        store.deleteValue("Palette/CustomPaletteEnable");
        c.setFlag(store);
        store.setString("Palette/Color.BackgroundColor", "#112233");
        canvas->setPalette(std::make_unique<UI::Palette>());
        canvas->setPaletteColor("BackgroundColor", 0xFF000000u);
        EXPECT_FALSE(UI::PalettePersistence::loadStartupPalette(*canvas, store)) << c.what;
        PaletteContents unchanged;
        unchanged.colors = {{"BackgroundColor", 0xFF000000u}};
        EXPECT_EQ(contents(), unchanged) << c.what;
    }
}

// Clearing removes entries by prefix and switches the flag off, but keeps the flag itself, so a
// later load finds an explicit 0.
TEST_F(PalettePersistenceTest, ResetAllDeletesOnlyPrefixedValues) {
    fillSample();
    UI::PalettePersistence::savePalette(*canvas, store, "Palette/CustomPaletteEnable", "Palette");
    // Three near misses that must survive: a prefix in the wrong case, a name without a prefix,
    // and one where "Color." stands in the middle instead of at the start.
    store.setString("Palette/color.LowerCase", "#FFFFFF");
    store.setString("Palette/Other", "kept");
    store.setString("Palette/Shade.Color.X", "kept");

    UI::PalettePersistence::clearSavedPalette(store, "Palette/CustomPaletteEnable", "Palette");
    EXPECT_THAT(storedNames(),
                UnorderedElementsAre("CustomPaletteEnable", "color.LowerCase", "Other", "Shade.Color.X"));
    EXPECT_EQ(store.getUInt("Palette/CustomPaletteEnable", 9), 0u);

    // A colour written by hand afterwards stays ignored while the flag is off.
    store.setString("Palette/Color.BackgroundColor", "#112233");
    installFreshSamplePalette();
    EXPECT_FALSE(UI::PalettePersistence::loadStartupPalette(*canvas, store));
    EXPECT_EQ(canvas->getPaletteColor("BackgroundColor").value, 0xFF000000u);
}

TEST_F(PalettePersistenceTest, LoadReadsOnlyThePalettesOwnEntries) {
    // A store that holds far more entries than the palette: from another
    // product's palette, an older one, or written by hand. They are written
    // as one document, as a store that grew over the years would hold them.
    std::string values = R"("CustomPaletteEnable" : { "type" : "dword", "data" : 1 },
        "Color.BackgroundColor" : { "type" : "string", "data" : "#112233" },
        "Alpha.DimAlpha" : { "type" : "dword", "data" : 40 },
        "Bool.UseGlow" : { "type" : "dword", "data" : 1 },
        "Int.Offset" : { "type" : "dword", "data" : 9 },
        "Color.DimAlpha" : { "type" : "string", "data" : "#445566" },
        "Int.BackgroundColor" : { "type" : "dword", "data" : 3 })";
    // Adds 8000 entries, 2000 of each kind, under names the palette does not hold, so none of them
    // may appear in the result.
    for (int i = 0; i < 2000; ++i) {
        const std::string n = std::to_string(i);
        values += ",\n\"Color.Stored" + n + "\" : { \"type\" : \"string\", \"data\" : \"#010203\" }";
        values += ",\n\"Alpha.Stored" + n + "\" : { \"type\" : \"dword\", \"data\" : 7 }";
        values += ",\n\"Bool.Stored" + n + "\" : { \"type\" : \"dword\", \"data\" : 1 }";
        values += ",\n\"Int.Stored" + n + "\" : { \"type\" : \"dword\", \"data\" : 5 }";
    }
    // Nothing has been saved in this test, so the folder may not exist, and an ofstream does not
    // create directories.
    std::filesystem::create_directories(home.storeFolder());
    // The stream is a temporary that closes at the end of this statement, so the document is
    // complete on disk before the store reads it.
    std::ofstream(home.storeFolder() / "software.json")
        << R"({ "name" : "SOFTWARE", "keys" : { "Quorlan" : { "keys" : { "Palette" : { "values" : {)"
        << values << "} } } } } }";
    // Separates a mistake in the hand-written document from a failure of the load; the last entry
    // added is asked for, so the whole list must have been read.
    ASSERT_EQ(store.getString("Palette/Color.Stored1999", ""), "#010203") << "the document reads";

    fillSample();
    UI::PalettePersistence::loadStartupPalette(*canvas, store);
    // Entries in both places take the stored value, such as DimAlpha from 128 to 40 and Offset
    // from -7 to 9. Shadow, Clear and Flat are not in the document and keep the sample's values.
    PaletteContents expected;
    expected.colors = {{"BackgroundColor", 0xFF112233u}, {"Shadow", 0x804BACE7u}, {"Clear", 0x00000000u}};
    expected.alphas = {{"DimAlpha", 40}};
    expected.bools = {{"UseGlow", true}, {"Flat", false}};
    expected.ints = {{"Offset", 9}};
    EXPECT_EQ(contents(), expected) << "no name added, not even one the palette holds as another kind";
}

// Compares the text byte for byte, with tabs, CRLF line ends and the heading of a kind that has no
// entries, here the ints.
TEST_F(PalettePersistenceTest, ExportTextIsTheSourceOfThePalette) {
    canvas->setPaletteColor("BackgroundColor", 0xFF4BACE7u);
    // The alpha moves to the end and is written in decimal while the channels stay hex: 0x0A010203
    // becomes MakePixel(0x01,0x02,0x03,10).
    canvas->setPaletteColor("Shadow", 0x0A010203u);
    canvas->setPaletteAlpha("DimAlpha", 128);
    canvas->setPaletteBool("UseGlow", true);
    const std::string rule = "\t//- " + std::string(73, '-') + ";\r\n";
    const std::string expected = rule + "\t//\tBegin pasted code from palette editor\r\n" + rule +
                                 "\t// Colors\r\n"
                                 "\tSetColor( \"BackgroundColor\", MakePixel(0x4B,0xAC,0xE7,255) );\r\n"
                                 "\tSetColor( \"Shadow\", MakePixel(0x01,0x02,0x03,10) );\r\n"
                                 "\t\r\n"
                                 "\t// Alphas\r\n"
                                 "\tSetAlpha( \"DimAlpha\", 128 );\r\n"
                                 "\t\r\n"
                                 "\t// Bools\r\n"
                                 "\tSetBool( \"UseGlow\", true );\r\n"
                                 "\t\r\n"
                                 "\t// Ints\r\n"
                                 "\t\r\n" +
                                 rule + "\t//\tEnd pasted code from palette editor\r\n" + rule;
    EXPECT_EQ(UI::PalettePersistence::exportText(*canvas).toStdString(), expected);
}

// Reads exported text back into palette contents.
PaletteContents parseExport(const std::string& text) {
    PaletteContents result;
    // Captures the name, then red, green and blue in hex and alpha in decimal. The greedy name
    // group runs to the last quote that still lets the rest match. Being static, the patterns are
    // compiled once.
    static const std::regex color(R"re(\tSetColor\( "(.*)", MakePixel\(0x(..),0x(..),0x(..),(\d+)\) \);)re");
    static const std::regex alpha(R"re(\tSetAlpha\( "(.*)", (\d+) \);)re");
    static const std::regex flag(R"re(\tSetBool\( "(.*)", (true|false) \);)re");
    static const std::regex number(R"re(\tSetInt\( "(.*)", (-?\d+) \);)re");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // Kept in a named string because the match results point into it while the branches below
        // read them. Without a further CRLF, the count is large enough for substr to take the rest
        // of the text, and start then moves to the end.
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 2;
        std::smatch m;
        // The whole line has to match, so rules, headings and blank lines fall through all four
        // branches and are ignored. For a colour the parts are put back in order: 255, 4B, AC, E7
        // gives 0xFF4BACE7.
        if (std::regex_match(line, m, color))
            result.colors[m[1]] = (std::stoul(m[5]) << 24) | (std::stoul(m[2], nullptr, 16) << 16) |
                                  (std::stoul(m[3], nullptr, 16) << 8) | std::stoul(m[4], nullptr, 16);
        else if (std::regex_match(line, m, alpha))
            result.alphas[m[1]] = static_cast<std::uint32_t>(std::stoul(m[2]));
        else if (std::regex_match(line, m, flag))
            result.bools[m[1]] = m[2] == "true";
        else if (std::regex_match(line, m, number))
            result.ints[m[1]] = std::stoi(m[2]);
    }
    return result;
}

TEST_F(PalettePersistenceTest, ExportRoundTripsNamesThatHoldPlaceholders) {
    canvas->setPaletteColor("Peak %2", 0xFF102030u);
    canvas->setPaletteColor("%1%3", 0x7F000000u);
    canvas->setPaletteAlpha("Dim %2 %1", 3);
    canvas->setPaletteBool("Glow%2", false);
    // The smallest 32-bit integer, written as a subtraction because 2147483648 alone does not fit
    // an int.
    canvas->setPaletteInt("Gap %5", -2147483647 - 1);

    // An in-process clipboard takes the place of the current backend, so the copy does not depend
    // on a desktop. The previous one is put back before the checks.
    const auto previous = Util::Clipboard::setBackend(std::make_shared<Platform::InProcessClipboard>());
    UI::PalettePersistence::exportToClipboard(*canvas, 0);
    const String copied = Util::Clipboard::getText(0, 1 << 16);
    Util::Clipboard::setBackend(previous);

    EXPECT_EQ(copied, UI::PalettePersistence::exportText(*canvas));
    EXPECT_EQ(parseExport(copied.toStdString()), contents());
}

} // namespace
