/*
 * Checks how decoded pictures are shared and given up, using PNG files built in memory and an
 * archive that counts lookups. ImageCache finds a bitmap by path, through its list of recent
 * pictures or because somebody still holds it, and otherwise asks its source and decodes. Image
 * sits on top: it turns a name and a scale into a path, remembers what each scale gave, and tints
 * copies of its own. Bitmaps are compared as pointers, so equality means the same object and not
 * merely equal pixels. The source hands out pointers into the archive's storage, so the archive is
 * declared before the cache and outlives it.
 */
#include "Canvas/UI/Native/png/ImageCache.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"

#include "PngTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using UI::DIBits;
using UI::Image;
using UI::ImageCache;

// An archive in memory that counts how often each path is asked for: every
// ask after a miss is one decode.
class FakeArchive {
public:
    void add(const String& path, std::vector<std::uint8_t> bytes) {
        m_files[path.toStdString()] = std::move(bytes);
    }

    // The returned function keeps a pointer to this archive, so the archive must stay in place and
    // alive as long as a cache uses it.
    ImageCache::Source source() {
        return [this](const String& path, const std::uint8_t*& data, std::uint32_t& size) {
            // Counted before the lookup, so asks for paths that are not there count too.
            ++asked[path.toStdString()];
            const auto found = m_files.find(path.toStdString());
            if (found == m_files.end())
                return false;
            // Points into the stored vector without a copy. Map entries do not move when others
            // are added, so a file may be added while a cache is in use.
            data = found->second.data();
            size = std::uint32_t(found->second.size());
            return true;
        };
    }

    // Reading a path through operator[] adds it with 0; a test that a path was never asked for
    // uses count() instead.
    std::map<std::string, int> asked;

private:
    std::map<std::string, std::vector<std::uint8_t>> m_files;
};

// Makes a PNG of a single colour. The colour comes as 0xAARRGGBB and is written in PNG's order,
// red, green, blue, alpha: 0x80123456 becomes the bytes 12 34 56 80.
std::vector<std::uint8_t> rgbaFile(std::uint32_t width, std::uint32_t height, std::uint32_t argb) {
    PngTest::Spec spec{width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
        spec.rows.insert(spec.rows.end(), {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8),
                                           std::uint8_t(argb), std::uint8_t(argb >> 24)});
    return PngTest::make(spec);
}

TEST(ImageCache, ThePathIsDecodedOnce) {
    FakeArchive archive;
    archive.add("png/a.png", rgbaFile(2, 2, 0xFF112233u));
    ImageCache cache(archive.source());
    const auto first = cache.getImageWithGamma("png/a.png", false, 0.0f);
    const auto second = cache.getImageWithGamma("png/a.png", false, 0.0f);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(archive.asked["png/a.png"], 1);
    EXPECT_EQ(first->pixel(1, 1), 0xFF112233u);
}

TEST(ImageCache, RecentListKeepsFifteenHundredAndLiveBitmapsComeBack) {
    FakeArchive archive;
    const std::vector<std::uint8_t> file = rgbaFile(1, 1, 0xFF000000u);
    for (int i = 0; i < 1502; ++i)
        archive.add("png/" + std::to_string(i) + ".png", file);
    ImageCache cache(archive.source());
    cache.getImageWithGamma("png/0.png", false, 0.0f); // dropped by everyone
    // Held for the whole test, unlike picture 0. The 1500 pictures asked for next push both out of
    // the recent list, and only the one with a holder can still be found without decoding.
    const auto held = cache.getImageWithGamma("png/1.png", false, 0.0f);
    for (int i = 2; i < 1502; ++i)
        cache.getImageWithGamma("png/" + std::to_string(i) + ".png", false, 0.0f);
    EXPECT_LE(cache.recentCount(), ImageCache::kCapacity);

    EXPECT_EQ(cache.getImageWithGamma("png/1.png", false, 0.0f), held);
    EXPECT_EQ(archive.asked["png/1.png"], 1) << "still alive, found without decoding";
    cache.getImageWithGamma("png/0.png", false, 0.0f);
    EXPECT_EQ(archive.asked["png/0.png"], 2) << "unheld and pushed out: decoded again";
}

// Bounded by the bytes of the pictures it holds as well as by their number:
// a few large pictures cannot stay in memory because they were recent.
TEST(ImageCache, TheRecentListIsBoundedByBytes) {
    // 64 x 64 pixels of 4 bytes are 16384 bytes, so the budget of three pictures is 49152 and the
    // fourth picture has to push one out.
    constexpr std::size_t kPictureBytes = 64 * 64 * 4;
    FakeArchive archive;
    const std::vector<std::uint8_t> file = rgbaFile(64, 64, 0xFF000000u);
    for (int i = 0; i < 4; ++i)
        archive.add("png/" + std::to_string(i) + ".png", file);
    ImageCache cache(archive.source(), 3 * kPictureBytes);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(cache.getImageWithGamma("png/" + std::to_string(i) + ".png", false, 0.0f));
    EXPECT_EQ(cache.recentCount(), 3u);
    EXPECT_EQ(cache.recentBytes(), 3 * kPictureBytes);

    // Loading picture 0 again pushes out picture 1, by then the least recent, which leaves 2, 3
    // and 0. That is why picture 3 can be asked for next without a decode.
    cache.getImageWithGamma("png/0.png", false, 0.0f);
    EXPECT_EQ(archive.asked["png/0.png"], 2) << "the least recent, pushed out by bytes: decoded again";
    cache.getImageWithGamma("png/3.png", false, 0.0f);
    EXPECT_EQ(archive.asked["png/3.png"], 1) << "still among the recent";
    EXPECT_LE(cache.recentBytes(), cache.byteBudget());
}

TEST(ImageCache, APictureLargerThanTheBudgetIsHandedOutButNotHeld) {
    FakeArchive archive;
    archive.add("png/small.png", rgbaFile(4, 4, 0xFF0000FFu));
    archive.add("png/large.png", rgbaFile(64, 64, 0xFF00FF00u));
    // The budget is 4096 bytes. The small picture takes 4 x 4 x 4 = 64 of them, while the large
    // one needs 16384 and would not fit even into an empty list.
    ImageCache cache(archive.source(), 32 * 32 * 4);
    const auto small = cache.getImageWithGamma("png/small.png", false, 0.0f);
    auto large = cache.getImageWithGamma("png/large.png", false, 0.0f);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->pixel(63, 63), 0xFF00FF00u);
    EXPECT_EQ(cache.recentCount(), 1u) << "the small one was not pushed out to make room";
    EXPECT_EQ(cache.recentBytes(), 4u * 4 * 4);

    EXPECT_EQ(cache.getImageWithGamma("png/large.png", false, 0.0f), large)
        << "found while its user holds it";
    EXPECT_EQ(archive.asked["png/large.png"], 1);
    // Gives up the last reference. The list never took the picture in, so the next ask has to
    // decode it.
    large.reset();
    EXPECT_TRUE(cache.getImageWithGamma("png/large.png", false, 0.0f));
    EXPECT_EQ(archive.asked["png/large.png"], 2) << "nobody held it";
}

TEST(ImageCache, OneVariantPerPathByGamma) {
    FakeArchive archive;
    archive.add("png/g.png", rgbaFile(3, 2, 0xFF808080u));
    ImageCache cache(archive.source());
    const auto plain = cache.getImageWithGamma("png/g.png", false, 0.0f);
    // Takes the place of the plain variant under the same path, which costs a second decode.
    const auto bright = cache.getImageWithGamma("png/g.png", false, 50.0f);
    EXPECT_NE(bright, plain);
    EXPECT_NE(bright->pixel(0, 0), plain->pixel(0, 0));
    EXPECT_EQ(archive.asked["png/g.png"], 2);
    // Any variant answers the size.
    EXPECT_EQ(cache.imageSize("png/g.png").value, (UI::Size{3, 2}));
    EXPECT_EQ(archive.asked["png/g.png"], 2);
    // Decoded a third time although `plain` is still held: the path now stands for the bright
    // variant, and a living bitmap of another gamma is not found.
    cache.getImageWithGamma("png/g.png", false, 0.0f);
    EXPECT_EQ(archive.asked["png/g.png"], 3);
}

TEST(ImageCache, MissingAndBrokenFilesGiveNothing) {
    FakeArchive archive;
    // Ten bytes, too few to hold a picture: the archive finds the path, but the decoding fails.
    archive.add("png/broken.png", {137, 80, 78, 71, 13, 10, 26, 10, 0, 0});
    ImageCache cache(archive.source());
    EXPECT_EQ(cache.getImageWithGamma("", true, 0.0f), nullptr);
    EXPECT_EQ(archive.asked.count(""), 0u) << "an empty path is never looked up";
    EXPECT_EQ(cache.getImageWithGamma("png/missing.png", true, 0.0f), nullptr);
    EXPECT_FALSE(cache.imageSize("png/missing.png").valid);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.getImageWithGamma("png/broken.png", true, 0.0f), nullptr);
    // Unlike a decoded picture, a failure is not remembered by the cache, so each of the three
    // asks goes to the archive.
    EXPECT_EQ(archive.asked["png/broken.png"], 3) << "a file that fails is tried again";
    EXPECT_EQ(cache.recentCount(), 1u) << "without piling up nodes for it";
}

TEST(Image, ScaledNamesPutTheScaleBeforeTheExtension) {
    // The source is empty because the test only builds names and asks for no bitmap.
    ImageCache cache({});
    struct Case {
        const char* name;
        float scale;
        const char* expected; // null: the null String
    };
    // Scale 1 keeps the name as it is. The scale goes before the last dot of the file name, so the
    // dot in the folder v1.2 is left alone. A name without an extension, or with nothing before
    // it, gives the null String.
    const Case cases[] = {
        {"png/Checkmark_Blue.png", 1.0f, "png/Checkmark_Blue.png"},
        {"png/Checkmark_Blue.png", 2.0f, "png/Checkmark_Blue@2x.png"},
        {"png/Checkmark_Blue.png", 1.5f, "png/Checkmark_Blue@1.5x.png"},
        {"png/Checkmark_Blue.png", 1.25f, "png/Checkmark_Blue@1.25x.png"},
        {"png/v1.2/arrow.png", 3.0f, "png/v1.2/arrow@3x.png"},
        {"noextension", 2.0f, nullptr},
        {".png", 2.0f, nullptr},
    };
    // Archive names do not follow the user's decimal separator.
    const String separator = String::decimalSeparator();
    // The setting outlasts the test, so the old separator is put back at the end. With a comma in
    // force, 1.5 must still give "@1.5x".
    String::setDecimalSeparatorForTesting(",");
    for (const Case& c : cases) {
        const String name = Image(c.name, cache).scaledName(c.scale);
        if (c.expected)
            EXPECT_EQ(name.toStdString(), c.expected);
        else
            EXPECT_TRUE(name.isNull()) << c.name;
    }
    String::setDecimalSeparatorForTesting(separator);
}

TEST(Image, BitmapsPerScaleAreKeptAndAMissingScaleIsAskedOnce) {
    FakeArchive archive;
    archive.add("png/Box.png", rgbaFile(32, 16, 0xFF0000FFu));
    archive.add("png/Box@2x.png", rgbaFile(64, 32, 0xFF00FF00u));
    ImageCache cache(archive.source());
    const auto image = Image::create("png/Box.png", cache);
    EXPECT_EQ(image->size(), (UI::Size{32, 16}));
    const auto sharp = image->bitmapForScale(2.0f);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->scaleFactor(), 2.0f);
    // The bitmap has 64 x 32 pixels; divided by its scale of 2 it covers 32 x 16, the same area as
    // the picture at scale 1.
    EXPECT_EQ(sharp->logicalBounds(), UI::Rect(0, 31, 0, 15));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(image->bitmapForScale(1.5f), nullptr);
    // The image itself remembers that this scale has no file. Without that, each paint at scale
    // 1.5 would ask the archive again.
    EXPECT_EQ(archive.asked["png/Box@1.5x.png"], 1);
    EXPECT_EQ(image->bitmapForScale(2.0f), sharp);
    EXPECT_EQ(archive.asked["png/Box@2x.png"], 1);
}

TEST(Image, MissingFilesAndBitmapImages) {
    FakeArchive archive;
    ImageCache cache(archive.source());
    const Image missing("png/None.png", cache);
    // A missing picture has a size of -1 x -1 (-2 - 0 + 1), which tells it apart from an empty
    // rectangle, whose size is 0 x 0.
    EXPECT_EQ(missing.bounds(), UI::Rect(0, -2, 0, -2));
    EXPECT_EQ(missing.size(), (UI::Size{-1, -1}));
    EXPECT_EQ(missing.bitmapForScale(1.0f), nullptr);

    const auto bitmap = DIBits::create(UI::Size{4, 2});
    bitmap->setScaleFactor(2.0f);
    const Image made(bitmap);
    EXPECT_EQ(made.bitmapForScale(2.0f), bitmap);
    EXPECT_EQ(made.bitmapForScale(1.0f), nullptr) << "no name to load another scale from";
    // The size is that of the bitmap in pixels; its scale factor of 2 does not halve it.
    EXPECT_EQ(made.size(), (UI::Size{4, 2}));
    EXPECT_TRUE(Image(std::shared_ptr<DIBits>()).bounds().isEmpty());
}

TEST(Image, TintRecoloursPrivateCopiesOnly) {
    FakeArchive archive;
    archive.add("png/Tint.png", rgbaFile(2, 2, 0x80123456u));
    ImageCache cache(archive.source());
    const auto tinted = Image::create("png/Tint.png", cache);
    // A second image of the same name. Both draw on the cache's bitmap, so a tint applied in place
    // would show up here.
    const auto plain = Image::create("png/Tint.png", cache);
    ASSERT_TRUE(tinted->bitmapForScale(1.0f));
    // Asked for before tinting so that the image holds an entry without a bitmap, which
    // setTintColor() has to pass over.
    EXPECT_EQ(tinted->bitmapForScale(2.0f), nullptr); // an empty entry
    tinted->setTintColor(0xFFFF0000u);
    // The second tint replaces the first. The picture keeps its alpha and takes the tint's colour:
    // 0x80123456 becomes 0x800000FF.
    tinted->setTintColor(0xFF0000FFu);
    EXPECT_EQ(tinted->bitmapForScale(1.0f)->pixel(1, 1), 0x800000FFu);
    EXPECT_EQ(tinted->bitmapForScale(2.0f), nullptr);
    EXPECT_EQ(plain->bitmapForScale(1.0f)->pixel(1, 1), 0x80123456u);
    // A scale loaded after the tint arrives tinted.
    archive.add("png/Tint@3x.png", rgbaFile(6, 6, 0x40FFFFFFu));
    EXPECT_EQ(tinted->bitmapForScale(3.0f)->pixel(0, 0), 0x400000FFu);
}

TEST(Image, CopyRectAtScale) {
    FakeArchive archive;
    archive.add("png/From.png", rgbaFile(2, 2, 0xFF445566u));
    ImageCache cache(archive.source());
    const auto from = Image::create("png/From.png", cache);
    const auto target = DIBits::create(UI::Size{4, 4});
    // Wraps the target without copying it, so what is drawn into `to` can be read from `target`.
    const Image to(target);
    Image::copyRectAtScale(from.get(), from->bounds(), &to, target->bounds(), 0, 1.0f);
    // The far corner has the source's colour, so the 2 x 2 picture was stretched over all of the 4
    // x 4 target.
    EXPECT_EQ(target->pixel(3, 3), 0xFF445566u);
    EXPECT_FALSE(target->hasAlpha());
}

// Every thread that owns an editor paints from the process's one cache. Two
// threads ask for the same few pictures, at two scales, with a budget that
// holds only some of them, so each ask moves, drops or replaces entries of
// the recency list the other is walking: every bitmap comes back whole with
// its file's size and scale.
TEST(ImageCacheThreads, TwoThreadsShareTheCacheWhileItsListChurns) {
    constexpr int kPaths = 12;
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (int i = 0; i < kPaths; ++i) {
        const std::uint32_t side = 8 + 4 * std::uint32_t(i);
        // The blue byte carries the picture's number, so a bitmap returned for the wrong path is
        // recognized by its colour.
        files["png/" + std::to_string(i) + ".png"] = rgbaFile(side, side, 0xFF000000u + std::uint32_t(i));
        // For i = 11 this is 104 x 104 pixels, or 43264 bytes. That is more than the whole budget
        // of 40000, so this picture is handed out without entering the list.
        files["png/" + std::to_string(i) + "@2x.png"] =
            rgbaFile(2 * side, 2 * side, 0xFF000000u + std::uint32_t(i));
    }
    // Read-only once the threads start, so the source needs no lock.
    const ImageCache::Source source = [&files](const String& path, const std::uint8_t*& data,
                                               std::uint32_t& size) {
        const auto found = files.find(path.toStdString());
        if (found == files.end())
            return false;
        data = found->second.data();
        size = std::uint32_t(found->second.size());
        return true;
    };
    // About a third of the pictures' bytes.
    ImageCache cache(source, 40000);

    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    const auto paint = [&](int thread) {
        // Each thread waits until both have arrived, so that their rounds overlap instead of one
        // thread finishing before the other starts.
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int round = 0; round < 150; ++round) {
            // 5 and 12 have no common factor, so twelve rounds visit all twelve pictures. The
            // second thread starts at picture 7.
            const int i = (round * 5 + thread * 7) % kPaths;
            const int side = 8 + 4 * i;
            // Made anew each round and used by one thread alone, so the cache is the only thing
            // the threads share that changes under them.
            const auto image = Image::create("png/" + std::to_string(i) + ".png", cache);
            const float scale = (round + thread) % 2 ? 2.0f : 1.0f;
            const auto bitmap = image->bitmapForScale(scale);
            // Width, scale and colour must all belong to the picture asked for. At scale 2,
            // picture 1 is 2 * (8 + 4) = 24 pixels wide.
            if (!bitmap || bitmap->width() != int(scale) * side || bitmap->scaleFactor() != scale ||
                bitmap->pixel(0, 0) != 0xFF000000u + std::uint32_t(i))
                ++wrong;
            // Every third round asks for the other gamma, so variants of a path replace one
            // another while the other thread may be using that path.
            const auto other = cache.getImageWithGamma("png/" + std::to_string((i + 1) % kPaths) + ".png",
                                                       false, round % 3 ? 0.0f : 0.5f);
            if (!other)
                ++wrong;
        }
    };
    std::thread first(paint, 0);
    std::thread second(paint, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    // Read after both joins, when nothing changes the list any more.
    EXPECT_LE(cache.recentBytes(), cache.byteBudget());
}

} // namespace
