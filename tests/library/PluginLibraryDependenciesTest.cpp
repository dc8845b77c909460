// What the system's loader must load with the plug-in library. libcurl (the
// usage analytics), libGL (the GLX presentation), libfftw3f (the DSP's
// transforms) and libpng (pictures read and written) are loaded when first
// needed, so the library must not name them: hosts load every plug-in
// library to scan it, and most of those loads never use them (libcurl and
// libGL pull in chains of their own: TLS, name service; the display driver).

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> neededLibraries() {
    const std::string listing = TestSupport::commandOutput("readelf -d '" KV_PLUGIN_LIBRARY "'");
    std::vector<std::string> needed;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("(NEEDED)") == std::string::npos)
            continue;
        const auto open = line.find('[');
        const auto close = line.find(']', open);
        if (open != std::string::npos && close != std::string::npos)
            needed.push_back(line.substr(open + 1, close - open - 1));
    }
    return needed;
}

TEST(PluginLibraryDependencies, LibrariesLoadedWhenFirstNeededAreNoDirectDependencies) {
    const std::vector<std::string> needed = neededLibraries();
    ASSERT_FALSE(needed.empty()) << "readelf lists no dependencies of " << KV_PLUGIN_LIBRARY;
    for (const std::string& name : needed) {
        for (const char* lazy : {"libcurl", "libGL.", "libGLX", "libOpenGL", "libfftw3f", "libpng"})
            EXPECT_EQ(name.rfind(lazy, 0), std::string::npos) << name << " is a direct dependency";
    }
}

} // namespace
