#include "platform/linux/PosixProgramLauncher.h"

#include <gtest/gtest.h>

namespace {

// Only harmless programs are started here; nothing opens a document.
TEST(PosixProgramLauncher, StartsAProgramFoundOnPath) {
    Platform::PosixProgramLauncher launcher;
    EXPECT_TRUE(launcher.launch({"true"}));
    EXPECT_TRUE(launcher.launch({"true", "--ignored", "; not a shell"}));
}

TEST(PosixProgramLauncher, MissingProgramOrArgumentsFail) {
    Platform::PosixProgramLauncher launcher;
    EXPECT_FALSE(launcher.launch({"kv-no-such-program-here"}));
    EXPECT_FALSE(launcher.launch({}));
    EXPECT_FALSE(launcher.launch({""}));
}

TEST(ProgramLauncher, ReplacementAndRestore) {
    class Never : public Platform::ProgramLauncher {
    public:
        bool launch(const std::vector<std::string>&) override { return false; }
    };
    const auto fake = std::make_shared<Never>();
    const auto system = Platform::setProgramLauncher(fake);
    EXPECT_EQ(Platform::programLauncher(), fake);
    EXPECT_EQ(Platform::setProgramLauncher(nullptr), fake);
    EXPECT_EQ(Platform::programLauncher(), system);
}

} // namespace
