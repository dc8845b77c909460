/*
 * Checks a cache that files images under a frame, a text and two numbers, and holds a limited
 * count of them for each frame. The tests look images up by exact key, push one frame past its
 * limit and drop a frame. A successful find counts as a use, so the order of lookups decides which
 * image goes next.
 */
#include "Canvas/UI/TextImageCache.h"

#include "Canvas/UI/DIBits.h"

#include <gtest/gtest.h>

namespace {

using UI::DIBits;
using UI::TextImageCache;

// Frames are only compared by address here.
const UI::Frame* frameAt(std::uintptr_t address) {
    return reinterpret_cast<const UI::Frame*>(address);
}

// Each call makes a new image, so comparing pointers tells one stored image from another.
std::shared_ptr<DIBits> image() {
    return DIBits::create(UI::Size{2, 2});
}

TEST(TextImageCache, FindsWhatWasStoredUnderTheWholeKey) {
    TextImageCache cache;
    const auto stored = image();
    cache.insert(frameAt(16), 7, "text", -1, stored);
    EXPECT_EQ(cache.find(frameAt(16), 7, "text", -1), stored);
    // These four lookups differ from the stored key in one part at a time; the text is compared
    // with its case.
    EXPECT_EQ(cache.find(frameAt(32), 7, "text", -1), nullptr);
    EXPECT_EQ(cache.find(frameAt(16), 8, "text", -1), nullptr);
    EXPECT_EQ(cache.find(frameAt(16), 7, "Text", -1), nullptr);
    EXPECT_EQ(cache.find(frameAt(16), 7, "text", 0), nullptr);
    const auto replacement = image();
    cache.insert(frameAt(16), 7, "text", -1, replacement);
    EXPECT_EQ(cache.find(frameAt(16), 7, "text", -1), replacement);
    EXPECT_EQ(cache.entryCount(frameAt(16)), 1u);
}

TEST(TextImageCache, EachFrameKeepsItsMostRecentlyUsedImages) {
    TextImageCache cache;
    const std::size_t limit = TextImageCache::kMaxEntriesPerFrame;
    // Fills the frame exactly to its limit, with "0" as the oldest entry.
    for (std::size_t i = 0; i < limit; ++i)
        cache.insert(frameAt(16), 1, String::number(int(i)), 0, image());
    cache.insert(frameAt(32), 1, "other frame", 0, image());
    // Using the oldest keeps it; the next oldest goes for the new image.
    ASSERT_NE(cache.find(frameAt(16), 1, "0", 0), nullptr);
    // One more than the limit: "0" was just used, so "1" is now the oldest and is dropped.
    cache.insert(frameAt(16), 1, "new", 0, image());
    EXPECT_EQ(cache.entryCount(frameAt(16)), limit);
    EXPECT_NE(cache.find(frameAt(16), 1, "0", 0), nullptr);
    EXPECT_EQ(cache.find(frameAt(16), 1, "1", 0), nullptr);
    EXPECT_NE(cache.find(frameAt(16), 1, "new", 0), nullptr);
    EXPECT_EQ(cache.entryCount(frameAt(32)), 1u);
}

TEST(TextImageCache, AFrameThatGoesTakesItsImagesAlong) {
    TextImageCache cache;
    cache.insert(frameAt(16), 1, "a", 0, image());
    cache.insert(frameAt(32), 1, "b", 0, image());
    cache.dropFrame(frameAt(16));
    EXPECT_EQ(cache.entryCount(frameAt(16)), 0u);
    EXPECT_EQ(cache.find(frameAt(16), 1, "a", 0), nullptr);
    EXPECT_NE(cache.find(frameAt(32), 1, "b", 0), nullptr);
}

} // namespace
