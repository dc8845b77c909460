// The font files' bytes the process holds for its faces: one copy of a
// version of a file, whoever opens it, and a new copy for a new version.

#include "platform/linux/fonts/FontFileBytes.h"

#include "support/FontFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Platform::FontFileBytes;

std::vector<std::uint8_t> contentOf(const FontFileBytes& bytes) {
    return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

std::vector<std::uint8_t> fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Versions whose times lie well back, as installed fonts' do.
void ageFile(const std::filesystem::path& path, std::chrono::hours age) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

TEST(FontFileBytes, OneCopyAVersionAndANewCopyForANewVersion) {
    const TestSupport::TempFolder folder("kv-font-bytes");
    const std::filesystem::path path = folder.path() / "font.ttf";
    std::filesystem::copy_file(FontFixtures::kLiberationSans, path);
    ageFile(path, std::chrono::hours(2));

    const auto first = FontFileBytes::load(path.string());
    const auto second = FontFileBytes::load(path.string());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first, second) << "faces of one version share its bytes";
    EXPECT_EQ(contentOf(*first), fileContent(FontFixtures::kLiberationSans));

    // Written over in place, as a copy onto it does: the same file, another
    // version.
    {
        std::ifstream other(FontFixtures::kDejaVuSans, std::ios::binary);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << other.rdbuf();
    }
    ageFile(path, std::chrono::hours(1));
    const auto third = FontFileBytes::load(path.string());
    ASSERT_TRUE(third);
    EXPECT_NE(third, first);
    EXPECT_EQ(contentOf(*third), fileContent(FontFixtures::kDejaVuSans));
    EXPECT_EQ(contentOf(*first), fileContent(FontFixtures::kLiberationSans)) << "the old copy stays as read";
}

TEST(FontFileBytes, OnlyWholeTablesOfTheFaceCount) {
    const auto collection = FontFileBytes::load(FontFixtures::kNotoSansCJK);
    ASSERT_TRUE(collection);
    EXPECT_TRUE(collection->holdsWholeTables(0));
    EXPECT_TRUE(collection->holdsWholeTables(3));
    EXPECT_FALSE(collection->holdsWholeTables(1000)) << "no such face";

    const TestSupport::TempFolder folder("kv-font-bytes");
    const std::filesystem::path cut = folder.path() / "cut.ttc";
    std::filesystem::copy_file(FontFixtures::kNotoSansCJK, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    const auto half = FontFileBytes::load(cut.string());
    ASSERT_TRUE(half);
    EXPECT_FALSE(half->holdsWholeTables(0));
}

} // namespace
