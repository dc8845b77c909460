// What the system's loader must load with the plug-in library. libcurl (the
// usage analytics), libGL (the GLX presentation), libfftw3f (the DSP's
// transforms) and libpng (pictures read and written) are loaded when first
// needed, so the library must not name them: hosts load every plug-in
// library to scan it, and most of those loads never use them (libcurl and
// libGL pull in chains of their own: TLS, name service; the display driver).
// The X11 window system and the font back end live in the desktop module,
// which the library loads from its own folder at the first window or font:
// neither their libraries nor the module are dependencies of the library.

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> neededLibraries(const std::string& file) {
    const std::string listing = TestSupport::commandOutput("readelf -d '" + file + "'");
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
    for (const char* file : {KV_PLUGIN_LIBRARY, KV_PLUGIN_CORE_LIBRARY}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> needed = neededLibraries(file);
        ASSERT_FALSE(needed.empty()) << "readelf lists no dependencies of " << file;
        for (const std::string& name : needed) {
            for (const char* lazy :
                 {"libcurl", "libGL.", "libGLX", "libOpenGL", "libfftw3f", "libpng", "libX11", "libXext",
                  "libXcursor", "libXrandr", "libfontconfig", "libfreetype", "libharfbuzz", "libfribidi",
                  "libdbus-1", "libDe6RedarizDesktop"})
                EXPECT_EQ(name.rfind(lazy, 0), std::string::npos) << name << " is a direct dependency";
        }
    }
}

// The library a host loads to scan it names neither its core (loaded at the
// first call it hands over) nor the audio link's messaging library, whose
// own chain of dependencies is the largest part of a load.
TEST(PluginLibraryDependencies, TheHostsLibraryNeedsNeitherItsCoreNorTheMessagingLibrary) {
    for (const std::string& name : neededLibraries(KV_PLUGIN_LIBRARY)) {
        EXPECT_EQ(name.rfind("libDe6RedarizCore", 0), std::string::npos) << name << " is a direct dependency";
        EXPECT_EQ(name.rfind("libzmq", 0), std::string::npos) << name << " is a direct dependency";
    }
}

// The XML parser is linked in from its archive: one shared object fewer for
// the loader at every load.
TEST(PluginLibraryDependencies, TheXmlParserIsLinkedIn) {
    for (const char* file : {KV_PLUGIN_LIBRARY, KV_PLUGIN_CORE_LIBRARY}) {
        for (const std::string& name : neededLibraries(file))
            EXPECT_EQ(name.rfind("libtinyxml", 0), std::string::npos) << name << " is a direct dependency";
    }
}

// The symbols a file defines, demangled; `dynamic` for its export list only.
std::vector<std::string> definedSymbols(const std::string& file, bool dynamic) {
    const std::string listing = TestSupport::commandOutput(std::string("nm -C --defined-only ") +
                                                           (dynamic ? "-D " : "") + "'" + file + "'");
    std::vector<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> <kind> <name>"
        const auto kind = line.find(' ');
        if (kind != std::string::npos && kind + 3 <= line.size())
            names.push_back(line.substr(kind + 3));
    }
    return names;
}

// The core exports what the host's library exports (PluginLibraryTest holds
// that list): every call the library hands over finds its entry point. Its
// one other export is the library's own call before it closes the core.
TEST(PluginLibraryDependencies, TheCoreExportsTheLibrarysEntryPoints) {
    const std::vector<std::string> exported = definedSymbols(KV_PLUGIN_LIBRARY, true);
    ASSERT_FALSE(exported.empty()) << "nm lists no export of " << KV_PLUGIN_LIBRARY;
    std::set<std::string> expected(exported.begin(), exported.end());
    expected.insert("KvCoreBeforeClose");
    const std::vector<std::string> core = definedSymbols(KV_PLUGIN_CORE_LIBRARY, true);
    EXPECT_EQ(std::set<std::string>(core.begin(), core.end()), expected);
}

TEST(PluginLibraryDependencies, TheDesktopModuleExportsOnlyItsEntry) {
    EXPECT_EQ(definedSymbols(KV_DESKTOP_MODULE, true), std::vector<std::string>{"KvDesktopModuleOpen"});
}

// The module reaches the platform's state through the library's table: a
// copy of a stateful part linked into it would be a second window-system
// maker, run loop or libpng table that the library never sees.
TEST(PluginLibraryDependencies, TheDesktopModuleHoldsNoCopyOfThePlatformsState) {
    const std::vector<std::string> symbols = definedSymbols(KV_DESKTOP_MODULE, false);
    ASSERT_FALSE(symbols.empty()) << "nm lists nothing in " << KV_DESKTOP_MODULE;
    for (const std::string& symbol : symbols) {
        for (const char* stateful :
             {"installedMaker", "installedDragMaker", "makerMutex", "desktopSource", "EpollRunLoop",
              "PngLibrary::load", "RunLoop::create", "setFontEngine", "Platform::fontEngine()",
              "LinuxSystemInfo", "monotonicCounter", "debugOutput", "desktopHostCalls"})
            EXPECT_EQ(symbol.find(stateful), std::string::npos) << symbol << " is defined in the module";
    }
    // The forwarders are there, in place of those copies.
    for (const char* forwarded : {"Platform::WindowSystem::forCurrentThread()",
                                  "Platform::RunLoop::forCurrentThread()", "Platform::PngLibrary::get()"}) {
        EXPECT_NE(std::find(symbols.begin(), symbols.end(), forwarded), symbols.end()) << forwarded;
    }
}

} // namespace
