/*
 * Exercises the PNG writer end to end: float colour planes are filled, written to a file in a
 * private temporary folder, checked with the external pngcheck program and decoded again. The
 * decoded colour type, bit depth and pixels show which encoding was chosen. Where decoding would
 * hide a detail, such as palette order or 16-bit samples, the test walks the chunks of the file
 * itself. Failure tests compare result codes and look at what is left on disk, one of them in a
 * forked child with a file size limit. The last test covers the bitmap's row tables and its
 * optional alpha plane.
 */
#include "Canvas/UI/Native/png/PngWriter.h"
#include "support/FileText.h"

#include "Canvas/UI/Native/png/BmpBitmap.h"

#include "PngTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using UI::Bmp::Bitmap;

// A folder of its own under the temporary folder, removed afterwards.
class PngWriterTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kv_pngwriter_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path file(const std::string& name) const { return m_folder / name; }

    // Writes the picture, checks the file with pngcheck and reads it back.
    PngTest::Decoded writeAndRead(Bitmap& picture, const UI::PngWriteOptions& options = {},
                                  bool sixteen = false) {
        // Every call uses the same name, so a second picture replaces the first. Tests that read
        // the raw bytes of picture.png afterwards see the latest write.
        const fs::path path = file("picture.png");
        EXPECT_EQ(UI::writePngFile(path.c_str(), picture, sixteen, false, options), UI::PngWritten);
        EXPECT_TRUE(passesPngcheck(path)) << path;
        const std::optional<PngTest::Decoded> decoded = PngTest::read(path);
        EXPECT_TRUE(decoded.has_value());
        // A failed read has already been recorded above; the empty result only avoids taking the
        // value of an empty optional.
        return decoded.value_or(PngTest::Decoded{});
    }

    // Judges by the exit status alone, so pngcheck must be on the path: a missing program counts
    // as a failed check too. The quotes keep the shell from splitting the path.
    static bool passesPngcheck(const fs::path& path) {
        const std::string command = "pngcheck -q '" + path.string() + "' > /dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    fs::path m_folder;
};

// A picture of `colours` distinct opaque colours, one per pixel, row after row.
void fillColours(Bitmap& picture, int colours) {
    for (std::size_t i = 0; i < picture.red().size(); ++i) {
        // Colour 300 becomes (44, 50, 155): red restarts every 256 colours and green then goes up
        // by 50, which keeps the triples distinct. All values are whole and within 0 to 255 for
        // the counts used here, so rounding plays no part.
        const int c = int(i) % colours;
        picture.red()[i] = float(c % 256);
        picture.green()[i] = float(c / 256 * 50);
        picture.blue()[i] = float(255 - c % 200);
    }
}

// Packs pixel i as 0xAARRGGBB whatever the file's colour type was: shifting right by 24 gives
// alpha, and masking with 0xFF gives blue.
std::uint32_t rgbaAt(const PngTest::Decoded& d, std::size_t i) {
    const std::uint8_t* p = &d.rgba[i * 4];
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

TEST_F(PngWriterTest, ColourCountsChooseTheEncoding) {
    struct Case {
        int colours;
        int colorType;
        int bitDepth;
    };
    // The counts sit on the limits of the palette depths: 16 colours still fit 4 bits, 17 need 8,
    // and 300 are more than the 256 entries a PNG palette can hold. A 20 x 20 picture has 400
    // pixels, so even 300 colours all occur.
    const Case cases[] = {{2, PNG_COLOR_TYPE_PALETTE, 1},   {4, PNG_COLOR_TYPE_PALETTE, 2},
                          {16, PNG_COLOR_TYPE_PALETTE, 4},  {17, PNG_COLOR_TYPE_PALETTE, 8},
                          {256, PNG_COLOR_TYPE_PALETTE, 8}, {300, PNG_COLOR_TYPE_RGB, 8}};
    for (const Case& c : cases) {
        Bitmap picture(20, 20);
        fillColours(picture, c.colours);
        const PngTest::Decoded d = writeAndRead(picture);
        EXPECT_EQ(d.colorType, c.colorType) << c.colours;
        EXPECT_EQ(d.bitDepth, c.bitDepth) << c.colours;
        EXPECT_FALSE(d.transparency);
        for (std::size_t i = 0; i < 400; ++i) {
            const std::uint32_t expected = 0xFF000000u | std::uint32_t(picture.red()[i]) << 16 |
                                           std::uint32_t(picture.green()[i]) << 8 |
                                           std::uint32_t(picture.blue()[i]);
            ASSERT_EQ(rgbaAt(d, i), expected) << c.colours << " at " << i;
        }
    }
}

TEST_F(PngWriterTest, BinaryTransparencyGetsAKeyEntry) {
    Bitmap picture(5, 4);
    // The two-argument constructor makes no alpha plane; resizing with true adds one, and only
    // then can alpha() be filled.
    picture.resize(5, 4, true);
    fillColours(picture, 10);
    for (std::size_t i = 0; i < 20; ++i)
        picture.alpha()[i] = (i % 3 == 0) ? 0.0f : 255.0f;
    const PngTest::Decoded d = writeAndRead(picture);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_TRUE(d.transparency);
    // Ten colours plus the key; some colours occur only on transparent
    // pixels and take the first visible pixel's colour.
    const std::vector<std::uint8_t> bytes = PngTest::readBytes(file("picture.png"));
    // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data
    // and a 4-byte checksum, so the next one lies 12 bytes plus the length further on: from 8, the
    // 13-byte IHDR leads to 33. The loop ends only at a PLTE chunk, which a palette file must
    // have.
    std::size_t at = 8;
    while (std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4) != "PLTE")
        at += 12 + PngTest::bigEndian(&bytes[at]);
    // A palette entry is three bytes, red, green and blue, so the chunk length divided by 3 is the
    // number of entries.
    const std::uint32_t entries = PngTest::bigEndian(&bytes[at]) / 3;
    // The transparent key is expected as the first palette entry, with green and blue at 0; only
    // its red may vary.
    const std::uint8_t* key = &bytes[at + 8];
    EXPECT_EQ(key[1], 0);
    EXPECT_EQ(key[2], 0);
    EXPECT_LE(entries, 11u);
    for (std::size_t i = 0; i < 20; ++i) {
        if (i % 3 == 0) {
            EXPECT_EQ(rgbaAt(d, i) >> 24, 0u);
            // The writer changes the caller's bitmap: pixel 0 went in with red 0 and comes back
            // with red 1, the value of pixel 1, the first one with alpha 255.
            EXPECT_EQ(picture.red()[i], picture.red()[1]) << "the first visible pixel's colour";
        } else {
            EXPECT_EQ(rgbaAt(d, i) >> 24, 255u);
        }
    }

    // Ten colours, all shown, plus transparent pixels elsewhere: 11 entries.
    Bitmap full(11, 1);
    full.resize(11, 1, true);
    fillColours(full, 10);
    // Pixel 10 repeats colour 0, which pixel 0 shows, so hiding it loses no colour: ten colours
    // and the key make exactly 11 entries.
    for (std::size_t i = 0; i < 11; ++i)
        full.alpha()[i] = i == 10 ? 0.0f : 255.0f;
    const PngTest::Decoded e = writeAndRead(full);
    EXPECT_EQ(e.paletteEntries, 11);
    EXPECT_TRUE(e.transparency);
}

// The key must not equal a visible colour, or opaque pixels would turn transparent. Reds 0, 1 and
// 5 are visible with green and blue at 0, so the lowest free red is 2.
TEST_F(PngWriterTest, TheKeyAvoidsColoursInUse) {
    Bitmap picture(4, 1);
    picture.resize(4, 1, true);
    const float reds[4] = {0, 1, 0, 5};
    for (int i = 0; i < 4; ++i) {
        picture.red()[i] = reds[i];
        picture.alpha()[i] = i == 2 ? 0.0f : 255.0f;
    }
    UI::PngWriteOptions options;
    // With sorting off, luminance has no say in the order of the entries.
    options.sortPaletteByLuminance = false;
    writeAndRead(picture, options);
    const std::vector<std::uint8_t> bytes = PngTest::readBytes(file("picture.png"));
    std::size_t at = 8;
    while (std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4) != "PLTE")
        at += 12 + PngTest::bigEndian(&bytes[at]);
    EXPECT_EQ(bytes[at + 8], 2) << "(0,0,0) and (1,0,0) are taken";
}

TEST_F(PngWriterTest, AnyPartialAlphaMeansRgba) {
    Bitmap picture(3, 3);
    picture.resize(3, 3, true);
    fillColours(picture, 3);
    // An alpha plane alone does not make a picture transparent: with every value at 255 the file
    // must carry no transparency.
    for (float& a : picture.alpha())
        a = 255.0f;
    const PngTest::Decoded opaque = writeAndRead(picture);
    EXPECT_FALSE(opaque.transparency) << "all alphas 255: no tRNS";
    // A single value strictly between 0 and 255 is enough, since a key entry can only be fully
    // transparent.
    picture.alpha()[4] = 128.0f;
    const PngTest::Decoded d = writeAndRead(picture);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(rgbaAt(d, 4) >> 24, 128u);

    // 256 colours and transparent pixels need 257 entries: RGBA as well.
    Bitmap many(16, 17);
    many.resize(16, 17, true);
    fillColours(many, 256);
    // The picture has 16 * 17 = 272 pixels. The first 256 show every colour once, and the last 16
    // repeat colours 0 to 15 with alpha 0, so no palette slot is left for the key.
    for (std::size_t i = 0; i < many.alpha().size(); ++i)
        many.alpha()[i] = i >= 256 ? 0.0f : 255.0f;
    EXPECT_EQ(writeAndRead(many).colorType, PNG_COLOR_TYPE_RGB_ALPHA);
}

TEST_F(PngWriterTest, SamplesRoundHalvesToEvenAndClamp) {
    Bitmap picture(5, 1);
    // 127.5 goes up to 128 but 126.5 goes down to 126, where rounding halves upwards would give
    // 127. Values outside the range stop at 0 or 255 instead of wrapping.
    const float values[5] = {127.5f, 126.5f, -3.0f, 300.0f, 0.49f};
    for (int i = 0; i < 5; ++i)
        picture.red()[i] = picture.green()[i] = picture.blue()[i] = values[i];
    UI::PngWriteOptions options;
    options.allowPalette = false;
    const PngTest::Decoded d = writeAndRead(picture, options);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_RGB);
    const std::uint32_t expected[5] = {128, 126, 0, 255, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rgbaAt(d, i) & 0xFFu, expected[i]) << values[i];
}

TEST_F(PngWriterTest, SixteenBitSamplesAreValueTimes256) {
    Bitmap picture(2, 1);
    // Multiplied by 256, 1.5 is 384 or 0x0180 and 128 is 0x8000. 300 is clamped to 0xFFFF and -1
    // to 0.
    picture.red() = {255.0f, 1.5f};
    picture.green() = {0.0f, 300.0f};
    picture.blue() = {128.0f, -1.0f};
    UI::PngWriteOptions options;
    options.filterChoice = 0; // the row stays as it was given
    writeAndRead(picture, options, true);
    const std::vector<std::uint8_t> bytes = PngTest::readBytes(file("picture.png"));
    // Bytes 24 and 25 are the bit depth and colour type: 8 bytes of signature, 8 of chunk length
    // and type, then 4 each for width and height come before them.
    EXPECT_EQ(bytes[24], 16);
    EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_RGB);
    // The compressed data may be split over several IDAT chunks that form one zlib stream, so they
    // are joined before unpacking.
    std::vector<std::uint8_t> stream;
    for (std::size_t at = 8; at + 12 <= bytes.size(); at += 12 + PngTest::bigEndian(&bytes[at]))
        if (std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4) == "IDAT")
            stream.insert(stream.end(), &bytes[at + 8], &bytes[at + 8] + PngTest::bigEndian(&bytes[at]));
    // One filter byte plus 2 pixels of 3 samples with 2 bytes each makes 13. uncompress replaces
    // size with the length it really produced.
    std::vector<std::uint8_t> row(13);
    uLongf size = row.size();
    ASSERT_EQ(uncompress(row.data(), &size, stream.data(), stream.size()), Z_OK);
    ASSERT_EQ(size, 13u);
    // Filter byte 0, then high byte first: 255.0 is 0xFF00, not 0xFFFF.
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x80, 0xFF, 0xFF,
                                              0x00, 0x00}));
}

TEST_F(PngWriterTest, SettingsChangeTheStreamNotThePicture) {
    Bitmap picture(40, 30);
    // 500 colours are too many for a palette, so the filters work on real colour rows.
    fillColours(picture, 500);
    std::vector<std::uint8_t> reference;
    for (int filter : {0, 1, 2, 3, 4, 5, 0x90}) {
        for (int strategy : {0, 1, 2}) {
            UI::PngWriteOptions options;
            options.filterChoice = filter;
            options.strategyIndex = strategy;
            // Cycles through the levels 1 to 9 that zlib accepts; filter 0x90 with strategy 2
            // gives 1 + 146 % 9 = 3.
            options.memLevel = 1 + (filter + strategy) % 9;
            if (strategy == 2) {
                options.tuneGoodLength = 1032;
                options.tuneMaxLazy = 458;
                options.tuneNiceLength = 458;
                options.tuneMaxChain = 8596;
            }
            const PngTest::Decoded d = writeAndRead(picture, options);
            // The first combination becomes the reference, and the later ones have to decode to
            // the same bytes.
            if (reference.empty())
                reference = d.rgba;
            ASSERT_EQ(d.rgba, reference) << filter << " " << strategy;
        }
    }
}

TEST_F(PngWriterTest, FailuresAreResultCodes) {
    Bitmap picture(2, 2);
    EXPECT_EQ(UI::writePngFile((m_folder / "no" / "such" / "folder.png").c_str(), picture, false, false, {}),
              UI::PngCannotOpenFile);
    UI::PngWriteOptions bad;
    // Zlib's lowest memory level is 1, so 0 makes the encoder setup fail although the picture is
    // fine.
    bad.memLevel = 0;
    const fs::path path = file("bad.png");
    EXPECT_EQ(UI::writePngFile(path.c_str(), picture, false, false, bad), UI::PngEncoderFailed);
    EXPECT_FALSE(fs::exists(path)) << "a new name that failed leaves nothing";
    Bitmap empty(0, 0);
    EXPECT_EQ(UI::writePngFile(file("empty.png").c_str(), empty, false, false, {}), UI::PngEncoderFailed);
    // A plane that lost its values is refused, not read past its end.
    Bitmap cut(4, 4);
    // Green keeps 3 of its 16 values while the other planes stay whole.
    cut.green().resize(3);
    EXPECT_EQ(UI::writePngFile(file("cut.png").c_str(), cut, false, false, {}), UI::PngEncoderFailed);
}

// A save over an existing PNG whose write fails part way (the file size
// limit of a child process standing for a full disk) is reported and leaves
// the old file byte for byte; one to a new name leaves nothing.
TEST_F(PngWriterTest, AWriteFailingPartWayLeavesTheOldFile) {
    Bitmap small(2, 2);
    const fs::path old = file("old.png");
    ASSERT_EQ(UI::writePngFile(old.c_str(), small, false, false, {}), UI::PngWritten);
    const std::vector<std::uint8_t> oldBytes = PngTest::readBytes(old);
    // Noise: no encoding of it fits under the limit below.
    Bitmap big(128, 128);
    // The xorshift generator needs a seed other than 0, because 0 would stay 0 for ever. The fixed
    // seed gives the same picture in every run: 128 * 128 * 3 = 49152 random bytes against a limit
    // of 4000.
    std::uint32_t noise = 2463534242u;
    const auto next = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return float(noise % 256);
    };
    for (std::size_t i = 0; i < big.red().size(); ++i) {
        big.red()[i] = next();
        big.green()[i] = next();
        big.blue()[i] = next();
    }
    for (const fs::path& target : {old, file("new.png")}) {
        SCOPED_TRACE(target);
        const std::string name = target.string();
        // The size limit holds for a whole process, so it is set in a child and the test itself
        // can go on writing files.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Going over the limit raises SIGXFSZ, which would kill the child. Ignored, it lets
            // the write fail with an error that the writer can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4000, 4000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(UI::writePngFile(name.c_str(), big, false, false, {}));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only a normal exit carries the result code; a child ended by a signal would make
        // WEXITSTATUS meaningless.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), UI::PngCannotOpenFile);
        EXPECT_TRUE(TestSupport::temporariesBeside(name).empty());
    }
    EXPECT_EQ(PngTest::readBytes(old), oldBytes);
    EXPECT_FALSE(fs::exists(file("new.png")));
}

// The comparison weighs the channels: blue 255 * 0.114 = 29.07 lies just under green 50 * 0.587 =
// 29.35, though its raw value is far larger.
TEST_F(PngWriterTest, LuminanceOrder) {
    EXPECT_TRUE(UI::pngLuminanceLess({0, 0, 255}, {0, 50, 0})); // 29.07 < 29.35
    EXPECT_FALSE(UI::pngLuminanceLess({0, 50, 0}, {0, 0, 255}));
    Bitmap picture(3, 1);
    picture.red() = {255, 0, 10};
    picture.green() = {255, 0, 10};
    picture.blue() = {255, 0, 10};
    writeAndRead(picture);
    const std::vector<std::uint8_t> bytes = PngTest::readBytes(file("picture.png"));
    std::size_t at = 8;
    while (std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4) != "PLTE")
        at += 12 + PngTest::bigEndian(&bytes[at]);
    // The pixels come as 255, 0, 10 but the entries are sorted from dark to light. Their reds lie
    // three bytes apart, at offsets 8, 11 and 14 from the start of the chunk.
    EXPECT_EQ(bytes[at + 8], 0);
    EXPECT_EQ(bytes[at + 11], 10);
    EXPECT_EQ(bytes[at + 14], 255);
}

TEST(BmpBitmap, RowTablesPointIntoThePlanes) {
    Bitmap picture(3, 2);
    EXPECT_FALSE(picture.hasAlphaPlane());
    EXPECT_EQ(picture.redRows()[1], picture.red().data() + 3);
    picture.resize(3, 2, true);
    ASSERT_TRUE(picture.hasAlphaPlane());
    EXPECT_EQ(picture.alpha().size(), 6u);
    EXPECT_EQ(picture.alphaRows()[1], picture.alpha().data() + 3);
    picture.resize(4, 1, false);
    EXPECT_FALSE(picture.hasAlphaPlane());
    EXPECT_EQ(picture.blue().size(), 4u);
    // With a width of 0 there are no pixels, so no alpha plane is kept even though one is asked
    // for.
    picture.resize(0, 7, true);
    EXPECT_TRUE(picture.red().empty());
    EXPECT_FALSE(picture.hasAlphaPlane());
}

} // namespace
