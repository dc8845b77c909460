/*
 * Exercises the FreeType font engine through the platform's FontEngine and FontFace interface, on
 * real font files from the fixtures. A test opens a face by path and index, takes a Size from that
 * face, sets the size's scale, and only then asks for metrics, bitmaps, outlines or shaped runs
 * with it. What fails comes back as something false, so results are asserted before they are read.
 * Besides the plain queries, the tests cover files that are refused or change under an open face,
 * the tie between a size and its face, and use from several threads.
 */
#include "platform/linux/fonts/FreeTypeFace.h"
#include "platform/FontEngine.h"

#include "support/FifoInPlace.h"
#include "support/FontFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using Platform::FontFace;

class FreeTypeFaceTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees an engine that another
    // has used.
    std::shared_ptr<Platform::FontEngine> engine = Platform::makeFreeTypeFontEngine();

    std::shared_ptr<FontFace> open(const char* path, std::int32_t index = 0) {
        return engine->openFace(path, index);
    }
};

TEST_F(FreeTypeFaceTest, OpensAFaceAndDescribesIt) {
    const auto face = open(FontFixtures::kDejaVuSans);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->info().familyName, "DejaVu Sans");
    EXPECT_EQ(face->info().faceCount, 1);
    EXPECT_TRUE(face->info().scalable);
    EXPECT_EQ(face->info().unitsPerEm, 2048);
    EXPECT_GT(face->info().winAscent, 0);
    // Counted downward as a positive number, unlike the descender that sizeMetrics gives, which is
    // negative below the baseline.
    EXPECT_GT(face->info().winDescent, 0);
    // The tag packs four characters with the first in the highest byte: 0x75 is 'u', 0x63 is 'c'.
    EXPECT_EQ(face->info().charMap, 0x756E6963u); // 'unic'
    EXPECT_NE(face->glyphIndex('A'), 0u);
    // Glyph 0 is the font's missing glyph, so a zero index means the character is not mapped.
    EXPECT_EQ(face->glyphIndex(0xE000), 0u) << "a private-use character has no glyph";
}

TEST_F(FreeTypeFaceTest, RefusesWhatIsNoFace) {
    const std::filesystem::path junk = std::filesystem::temp_directory_path() / "kv-not-a-font.ttf";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the engine reads it.
    std::ofstream(junk) << "this is no font";
    // The DejaVu file holds one face, so index 1 is just past the end. 0x10000 has its low 16 bits
    // clear, and FreeType reads the bits above them as a named instance: a check of the low bits
    // alone would take it for face 0.
    struct Case {
        std::string path;
        std::int32_t index;
    } const cases[] = {
        {"/nonexistent/font.ttf", 0},
        {junk.string(), 0},
        {"", 0},
        {FontFixtures::kDejaVuSans, -1},
        {FontFixtures::kDejaVuSans, 1},
        {FontFixtures::kDejaVuSans, 0x10000},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(engine->openFace(c.path, c.index)) << c.path << " #" << c.index;
    std::filesystem::remove(junk);
}

// Font files come from folders and settings; a FIFO under a font's name is
// refused at once rather than waited on, and so is an empty file.
TEST_F(FreeTypeFaceTest, OnlyARegularFileWithBytesIsOpened) {
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, and the
    // folder's path may be taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-fonts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const FifoInPlace fifo(folder / "SourceSansPro-Regular.otf");
    std::shared_ptr<FontFace> face;
    // A plain open of a FIFO for reading blocks until a writer comes. The face is handed out
    // through the captured reference, so that the refusal can be checked apart from the waiting.
    EXPECT_TRUE(fifo.returnsWithoutWaiting([&] { face = engine->openFace(fifo.path().string(), 0); }));
    EXPECT_FALSE(face);
    std::ofstream(folder / "empty.otf").flush();
    EXPECT_FALSE(engine->openFace((folder / "empty.otf").string(), 0));
    std::filesystem::remove_all(folder);
}

// A file cut short keeps the directory of its tables; the font library
// would leave out the tables past the end and give a face that draws
// nothing. Such a file is refused; the whole file opens.
TEST_F(FreeTypeFaceTest, AFileCutShortIsRefused) {
    const TestSupport::TempFolder folder("kv-font-cut");
    // kept is the share of the file's bytes that stays. The case with 1.0 shows that copying alone
    // does not cause a refusal; the last one leaves about 2000 bytes of a file of 410712.
    struct Case {
        const char* font;
        double kept;
        bool opens;
    } const cases[] = {
        {FontFixtures::kLiberationSans, 1.0, true},
        {FontFixtures::kLiberationSans, 0.5, false},
        {FontFixtures::kLiberationSans, 0.9, false},
        {FontFixtures::kDejaVuSans, 0.95, false},
        {FontFixtures::kLiberationSans, 2000.0 / 410712.0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, because copy_file without options fails when its target
        // exists.
        const std::filesystem::path copy = folder.path() / ("font" + std::to_string(n++) + ".ttf");
        std::filesystem::copy_file(c.font, copy);
        std::filesystem::resize_file(copy, std::uintmax_t(double(std::filesystem::file_size(copy)) * c.kept));
        EXPECT_EQ(bool(engine->openFace(copy.string(), 0)), c.opens) << c.font << " cut to " << c.kept;
    }
}

// A face keeps drawing as it was opened when its file changes on disk
// afterwards: cut short (where the face read the file through a mapping,
// that was a bus error), written over in place with another font, as a
// user's copy of a new version does, or removed. The glyphs first asked for
// after the change are those of the same font from an untouched file.
TEST_F(FreeTypeFaceTest, AFaceDrawsAsOpenedWhateverBecomesOfItsFile) {
    enum class Change { CutShort, WrittenOver, Removed };
    const std::u32string text = U"The quick brown fox jumps over the lazy dog 0123456789 \u0416\u03A9";
    // Opened from the fixture file itself, which no case touches; the changes are made to copies.
    const auto reference = open(FontFixtures::kLiberationSans);
    ASSERT_TRUE(reference);
    auto referenceSize = reference->newSize();
    // Heights are in 1/64 point. At 72 dots per inch a point is a pixel, so 24 * 64 gives 24
    // pixels to the em, and a width of 0 means the same as the height. Both faces need the same
    // scale for their bitmaps to compare equal.
    ASSERT_TRUE(referenceSize && reference->setCharSize(*referenceSize, 0, 24 * 64, 72, 72));
    for (const Change change : {Change::WrittenOver, Change::Removed, Change::CutShort}) {
        SCOPED_TRACE(int(change));
        const TestSupport::TempFolder folder("kv-font-change");
        const std::filesystem::path copy = folder.path() / "LiberationSans-Regular.ttf";
        std::filesystem::copy_file(FontFixtures::kLiberationSans, copy);
        const auto face = open(copy.c_str());
        ASSERT_TRUE(face);
        auto size = face->newSize();
        ASSERT_TRUE(size && face->setCharSize(*size, 0, 24 * 64, 72, 72));
        // The face has drawn once before its file changes. The text has no capital A, so its own
        // glyphs are first asked for afterwards.
        ASSERT_TRUE(face->renderGlyph(*size, face->glyphIndex('A'), 0, FontFace::RenderMode::Gray));
        switch (change) {
        case Change::CutShort:
            std::filesystem::resize_file(copy, 2000);
            break;
        // Truncating and rewriting keeps the same file under the path, so anyone still reading it
        // through an open descriptor or a mapping would meet the other font's bytes.
        case Change::WrittenOver: {
            std::ifstream other(FontFixtures::kDejaVuSans, std::ios::binary);
            std::ofstream(copy, std::ios::binary | std::ios::trunc) << other.rdbuf();
            break;
        }
        case Change::Removed:
            std::filesystem::remove(copy);
            break;
        }
        for (const char32_t code : text) {
            const unsigned index = face->glyphIndex(code);
            // Compared first and fatally: with different indices the bitmaps below would be of
            // different glyphs.
            ASSERT_EQ(index, reference->glyphIndex(code)) << std::uint32_t(code);
            const auto drawn = face->renderGlyph(*size, index, 0, FontFace::RenderMode::Gray);
            const auto expected =
                reference->renderGlyph(*referenceSize, index, 0, FontFace::RenderMode::Gray);
            ASSERT_TRUE(drawn && expected) << std::uint32_t(code);
            EXPECT_EQ(drawn->pixels, expected->pixels) << std::uint32_t(code);
            EXPECT_EQ(drawn->advance, expected->advance) << std::uint32_t(code);
        }
        // Shaping is compared as well, since it draws on layout tables of the font that rendering
        // a single glyph does not need.
        const auto shaped = face->shape(*size, text, 0, text.size(), false, 0);
        EXPECT_EQ(shaped, reference->shape(*referenceSize, text, 0, text.size(), false, 0));
    }
}

TEST_F(FreeTypeFaceTest, OpensEveryFaceOfACollection) {
    const auto first = open(FontFixtures::kNotoSansCJK, 0);
    const auto second = open(FontFixtures::kNotoSansCJK, 1);
    ASSERT_TRUE(first && second);
    // A lower bound, so a collection with more faces passes too.
    EXPECT_GE(first->info().faceCount, 4);
    EXPECT_EQ(first->info().familyName, "Noto Sans CJK JP");
    EXPECT_EQ(second->info().familyName, "Noto Sans CJK KR");
    EXPECT_EQ(second->info().faceIndex, 1);
}

TEST_F(FreeTypeFaceTest, SizesOfOneFaceStayApart) {
    const auto face = open(FontFixtures::kDejaVuSans);
    ASSERT_TRUE(face);
    auto small = face->newSize();
    auto large = face->newSize();
    ASSERT_TRUE(small && large);
    ASSERT_TRUE(face->setCharSize(*small, 0, 12 * 64, 72, 72));
    ASSERT_TRUE(face->setCharSize(*large, 0, 24 * 64, 72, 72));
    // One lookup serves both sizes: a glyph's index belongs to the face and does not depend on
    // scale.
    const unsigned m = face->glyphIndex('M');
    // Interleaved: each call uses its own size, whatever the other set last.
    const auto smallM = face->glyphMetrics(*small, m, FontFace::LoadDefault);
    const auto largeM = face->glyphMetrics(*large, m, FontFace::LoadDefault);
    const auto smallAgain = face->glyphMetrics(*small, m, FontFace::LoadDefault);
    ASSERT_TRUE(smallM && largeM && smallAgain);
    EXPECT_EQ(smallM->advance, smallAgain->advance);
    // Each advance is rounded to whole pixels on its own, so doubling can miss by one pixel, which
    // is 64 units. An advance of 10.4 pixels rounds to 10 and its double, 20.8, to 21: 1344
    // against 2 * 640 = 1280, just within the tolerance.
    EXPECT_NEAR(double(largeM->advance.x), 2.0 * double(smallM->advance.x), 64.0);
    EXPECT_EQ(smallM->advance.x % 64, 0) << "hinted advances are whole pixels";
    const auto metrics = face->sizeMetrics(*large);
    ASSERT_TRUE(metrics);
    EXPECT_GT(metrics->ascender, 0);
    EXPECT_LT(metrics->descender, 0);
}

// A size can be used only with the face that made it. The setter answers false and the queries
// come back empty, and none of them falls back on a size of the face's own.
TEST_F(FreeTypeFaceTest, ASizeOfAnotherFaceIsRefused) {
    const auto dejaVu = open(FontFixtures::kDejaVuSans);
    const auto liberation = open(FontFixtures::kLiberationSans);
    ASSERT_TRUE(dejaVu && liberation);
    auto foreign = liberation->newSize();
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(dejaVu->setCharSize(*foreign, 0, 12 * 64, 72, 72));
    EXPECT_FALSE(dejaVu->glyphMetrics(*foreign, dejaVu->glyphIndex('A'), 0));
    EXPECT_FALSE(dejaVu->sizeMetrics(*foreign));
}

TEST_F(FreeTypeFaceTest, ASizeKeepsItsFaceOpen) {
    std::unique_ptr<FontFace::Size> size;
    // A weak pointer sees when the face object dies without keeping it alive itself.
    std::weak_ptr<FontFace> watch;
    {
        auto face = open(FontFixtures::kDejaVuSans);
        ASSERT_TRUE(face);
        size = face->newSize();
        watch = face;
        ASSERT_TRUE(face->setCharSize(*size, 0, 10 * 64, 72, 72));
    }
    // The face object is gone; its FreeType face stays until the size goes.
    EXPECT_TRUE(watch.expired());
    // The release is itself the test. FreeType frees a face's sizes along with the face, so the
    // size must go first and the FreeType face after it.
    size.reset();
}

TEST_F(FreeTypeFaceTest, RendersGreyAndOneBitGlyphs) {
    const auto face = open(FontFixtures::kDejaVuSans);
    ASSERT_TRUE(face);
    auto size = face->newSize();
    ASSERT_TRUE(size && face->setCharSize(*size, 0, 20 * 64, 72, 72));
    const unsigned o = face->glyphIndex('O');
    const auto grey = face->renderGlyph(*size, o, FontFace::LoadDefault, FontFace::RenderMode::Gray);
    const auto mono = face->renderGlyph(*size, o, FontFace::LoadMonochrome, FontFace::RenderMode::Mono);
    ASSERT_TRUE(grey && mono);
    EXPECT_EQ(grey->mode, FontFace::RenderMode::Gray);
    EXPECT_EQ(mono->mode, FontFace::RenderMode::Mono);
    EXPECT_GT(grey->width, 8);
    EXPECT_GT(grey->rows, 8);
    // The buffer holds exactly rows times pitch bytes, so row r starts at r * pitch; the pitch,
    // not the width, is the step between rows.
    EXPECT_EQ(grey->pixels.size(), std::size_t(grey->pitch) * grey->rows);
    // One-bit rows pack eight pixels to a byte: a width of 15 needs a pitch of at least 2.
    EXPECT_GE(mono->pitch * 8, mono->width);
    // A one-bit picture merely widened to bytes would hold nothing but 0 and 255; a value between
    // them shows real coverage.
    bool partial = false;
    for (std::uint8_t value : grey->pixels)
        partial = partial || (value > 0 && value < 255);
    EXPECT_TRUE(partial) << "grey rendering has edge coverage";
    const auto metrics = face->glyphMetrics(*size, o, FontFace::LoadDefault);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(grey->advance, metrics->advance);
    // The metrics' box is in whole pixels, while advances are in 1/64 pixel.
    EXPECT_EQ(metrics->xMax - metrics->xMin, grey->width);
}

TEST_F(FreeTypeFaceTest, OutlinesComeAsDrawingCommands) {
    const auto face = open(FontFixtures::kDejaVuSans);
    ASSERT_TRUE(face);
    auto size = face->newSize();
    // Width comes before height: 1280 pixels to the em across, 20 down.
    ASSERT_TRUE(size && face->setPixelSizes(*size, 64 * 20, 20));
    const auto outline = face->glyphOutline(*size, face->glyphIndex('O'), FontFace::LoadDefault);
    ASSERT_TRUE(outline && outline->isOutline);
    // Two contours of quadratic curves.
    EXPECT_EQ(std::count(outline->verbs.begin(), outline->verbs.end(), FontFace::PathVerb::Move), 2);
    EXPECT_GT(std::count(outline->verbs.begin(), outline->verbs.end(), FontFace::PathVerb::Conic), 4);
    // Points are stored apart from verbs, and a reader walks both together. A conic takes a
    // control point and an end point, a cubic two controls and an end, any other verb one point.
    // Two moves and eight conics would need 2 + 16 = 18 points.
    std::size_t points = 0;
    for (FontFace::PathVerb verb : outline->verbs)
        points += verb == FontFace::PathVerb::Conic ? 2 : verb == FontFace::PathVerb::Cubic ? 3 : 1;
    EXPECT_EQ(points, outline->points.size());
    // The face is 64 times wider than high: so is the advance.
    EXPECT_GT(outline->advance.x, 64 * 64 * 10);
}

TEST_F(FreeTypeFaceTest, ManyThreadsShareFacesUnderTheOneLock) {
    const auto shared = open(FontFixtures::kDejaVuSans);
    ASSERT_TRUE(shared);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop counter is captured by value because it changes while the threads run. The rest
        // is captured by reference and must outlive them, which the joins below ensure.
        threads.emplace_back([&, t] {
            // Opening happens inside the thread, so it can overlap with other threads' use of the
            // shared face.
            auto own = open(t % 2 ? FontFixtures::kLiberationSans : FontFixtures::kDejaVuSans);
            auto sharedSize = shared->newSize();
            // The threads set the shared face to 10, 11, 12 and 13 pixels, so a size leaking from
            // one thread into another could change the advance of 'W'.
            if (!own || !sharedSize || !shared->setCharSize(*sharedSize, 0, (10 + t) * 64, 72, 72)) {
                // A fatal assertion would only leave this lambda, so failures are counted and
                // judged on the main thread.
                ++failures;
                return;
            }
            auto ownSize = own->newSize();
            own->setCharSize(*ownSize, 0, 14 * 64, 72, 72);
            const auto expected = shared->glyphMetrics(*sharedSize, shared->glyphIndex('W'), 0);
            for (int i = 0; i < 200; ++i) {
                const auto again = shared->glyphMetrics(*sharedSize, shared->glyphIndex('W'), 0);
                if (!expected || !again || !(again->advance == expected->advance))
                    ++failures;
                // The letters come round every 26 turns, so glyphs are drawn both for the first
                // time and again.
                if (!own->renderGlyph(*ownSize, own->glyphIndex(char32_t('a' + i % 26)), 0,
                                      FontFace::RenderMode::Gray))
                    ++failures;
            }
        });
    }
    // Joined before the count is read and before the captured locals go; destroying a thread that
    // is still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
