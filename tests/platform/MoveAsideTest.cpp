/*
 * Checks how a file is moved to a free name beside it, on real files in a temporary folder that
 * each test gets anew. A case writes the file and the names already taken, makes the move, then
 * reads the folder back to see where the text went and that the older files kept theirs.
 */
#include "platform/linux/MoveAside.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MoveAsideTest : public testing::Test {
protected:
    void put(const fs::path& path, const std::string& text) const {
        std::ofstream(path, std::ios::binary) << text;
    }

    TestSupport::TempFolder temp{"kv-moveaside"};
    // Set from temp while the fixture is built, so temp has to stay declared above it.
    const fs::path& folder = temp.path();
};

// The first free name of stem, stem-1, stem-2 ... is taken, and what already
// stands under the earlier ones is left as it was.
TEST_F(MoveAsideTest, TakesTheFirstFreeNameAndReplacesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        const char* expected;
    };
    // In GapIsUsed kept is taken and kept-1 is free, so kept-1 is the result although kept-2
    // exists.
    const Case cases[] = {
        {"Free", {}, "kept"},
        {"StemTaken", {"kept"}, "kept-1"},
        {"TwoTaken", {"kept", "kept-1"}, "kept-2"},
        {"GapIsUsed", {"kept", "kept-2"}, "kept-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path caseFolder = folder / c.name;
        fs::create_directory(caseFolder);
        put(caseFolder / "doc", "damaged");
        for (const std::string& taken : c.taken)
            put(caseFolder / taken, "older " + taken);

        const std::optional<std::string> moved =
            Platform::moveAside((caseFolder / "doc").string(), (caseFolder / "kept").string());
        ASSERT_TRUE(moved);
        EXPECT_EQ(*moved, (caseFolder / c.expected).string());
        EXPECT_EQ(TestSupport::readFileText(*moved), "damaged");
        EXPECT_FALSE(fs::exists(caseFolder / "doc"));
        for (const std::string& taken : c.taken)
            EXPECT_EQ(TestSupport::readFileText(caseFolder / taken), "older " + taken);
    }
}

TEST_F(MoveAsideTest, AMissingFileIsNotMoved) {
    EXPECT_FALSE(Platform::moveAside((folder / "doc").string(), (folder / "kept").string()));
    // The refused move must not leave an empty file behind either.
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
