/*
 * Checks where the home, the settings and the per-user data land for different values of HOME,
 * XDG_CONFIG_HOME and XDG_DATA_HOME. The variables are set through ScopedEnvironment objects
 * before anything is asked, and a new FileSettingsStore is made for each check, so its folder
 * follows the values of that moment. The expected fallback is read straight from the password
 * database, not through the platform layer.
 */
#include "platform/SpecialFolders.h"
#include "platform/linux/FileSettingsStore.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

std::string passwordDatabaseHome() {
    // A missing entry or folder gives an empty text, which the test must rule out before it builds
    // paths from it.
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// One rule for the home everywhere: without a usable $HOME the settings and
// the per-user data both end up under the home of the password database.
TEST(HomeFolder, WithoutAUsableHomeSettingsAndDataShareThePasswordDatabasesHome) {
    const std::string home = passwordDatabaseHome();
    ASSERT_FALSE(home.empty()) << "the user has no entry in the password database";
    // The cast gives the list one element type; a bare nullptr would not deduce to const char*.
    for (const char* unusable : {static_cast<const char*>(nullptr), "relative/home", ""}) {
        SCOPED_TRACE(unusable ? unusable : "unset");
        ScopedEnvironment environment{
            {"HOME", unusable}, {"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", nullptr}};
        EXPECT_EQ(Platform::homeFolder(), home);
        EXPECT_EQ(Platform::FileSettingsStore().folder(), home + "/.config/quorlan/registry");
        EXPECT_EQ(Platform::userDataFolder(), home + "/.local/share");
        EXPECT_EQ(Platform::fontFolders().front(), home + "/.local/share/fonts");
    }
}

TEST(HomeFolder, AnAbsoluteHomeAndAbsoluteXdgFoldersWin) {
    ScopedEnvironment environment{
        {"HOME", "/home/tester"}, {"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", "/data/tester"}};
    EXPECT_EQ(Platform::homeFolder(), "/home/tester");
    EXPECT_EQ(Platform::FileSettingsStore().folder(), "/home/tester/.config/quorlan/registry");
    EXPECT_EQ(Platform::userDataFolder(), "/data/tester");
    // HOME is not named here, so the outer value still holds: the relative "data" is passed over
    // for /home/tester/.local/share, while the absolute /config takes the place of the .config
    // folder.
    ScopedEnvironment relative{{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "/config"}};
    EXPECT_EQ(Platform::userDataFolder(), "/home/tester/.local/share");
    EXPECT_EQ(Platform::FileSettingsStore().folder(), "/config/quorlan/registry");
}

} // namespace
