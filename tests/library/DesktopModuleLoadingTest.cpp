// The desktop module (the X11 window system and the font back end) as a host
// meets it: a fresh process loads the plug-in library, makes an instance and
// perhaps opens its editor, then lists the files it has mapped. This program
// is that process too, started again with the flag below.

#include "platform/DynamicLoader.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/TransportInfo.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/GroupWritable.h"
#include "support/HostCreateRecord.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TempSettingsHome.h"
#include "support/XDisplayRequired.h"

#include <gtest/gtest.h>

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kChildFlag = "--kv-desktop-child=";
constexpr std::int32_t kDesktopChildApi = 1079;

// Where the last of a shared object's loadable segments ends in its file.
// Debug information and section headers follow it; a copy cut before this
// point leaves a segment past the file's end, whatever the build put after.
std::uintmax_t loadableEnd(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    ElfW(Ehdr) header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header))
        return 0;
    std::uintmax_t end = 0;
    for (unsigned index = 0; index < header.e_phnum; ++index) {
        ElfW(Phdr) segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + index * header.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment))
            return 0;
        if (segment.p_type == PT_LOAD)
            end = std::max<std::uintmax_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

std::int32_t ignoreCallInChild(std::int32_t, std::int32_t, std::int32_t, void*, void*) {
    return 0;
}

// One instance as a host uses it: made, its editor opened when asked, one
// block of audio processed; with `remove`, the editor closed and the instance
// deleted again. Prints what each call answered.
void useInstance(PluginCoreCallbackFunction callback, bool editor, bool remove) {
    PluginCore* instance = nullptr;
    const auto record = TestSupport::hostCreateRecord(&instance, 11, 48000.0f, 1);
    record->callback = &ignoreCallInChild;
    std::strcpy(record->key.name, "De6Redariz");
    std::printf("created %d\n",
                callback(kDesktopChildApi, 1, 1, nullptr, record.get()) == 0 && instance ? 1 : 0);
    if (editor) {
        EditorRecord open{};
        open.operation = 0;
        std::printf("editor %d\n", callback(kDesktopChildApi, 28, 1, instance, &open));
    }
    // One block of audio, as the host's processing thread would ask for it:
    // configuration 1 is stereo.
    std::vector<float> left(64, 0.0f);
    std::vector<float> right(64, 0.0f);
    float* channels[] = {left.data(), right.data()};
    TransportInfo transport{};
    auto block = std::make_unique<ProcessRecord>();
    std::memset(block.get(), 0, sizeof *block);
    block->frames = 64;
    block->channels = channels;
    block->transport = &transport;
    std::printf("processed %d\n", callback(kDesktopChildApi, 22, 0, instance, block.get()));
    if (!remove)
        return;
    if (editor) {
        EditorRecord close{};
        close.operation = 1;
        callback(kDesktopChildApi, 28, 1, instance, &close);
    }
    callback(kDesktopChildApi, 7, 1, instance, nullptr);
}

// In the started child: "<library>|<plain or editor>[|unload]". Loads the
// library from the root folder (no working directory leads to it), uses one
// instance and prints every shared object mapped. With "unload" the instance
// lives on a thread of its own, which ends after deleting it (so the
// library's per-thread objects are gone, as with a host's scanning thread),
// the library is closed, and the child ends through exit() so that every
// static still loaded is destroyed.
void runChild(const std::string& argument) {
    const auto bar = argument.find('|');
    const std::string library = argument.substr(0, bar);
    const std::string mode = bar == std::string::npos ? "" : argument.substr(bar + 1);
    const bool editor = mode.rfind("editor", 0) == 0;
    const bool unload = mode.find("|unload") != std::string::npos;
    if (::chdir("/") != 0)
        _exit(3);
    void* handle = Platform::openLibrary(library);
    const auto callback =
        reinterpret_cast<PluginCoreCallbackFunction>(Platform::librarySymbol(handle, "PluginCoreCallback"));
    if (!callback) {
        std::printf("error cannot load %s\n", library.c_str());
        std::fflush(stdout);
        _exit(2);
    }
    if (unload) {
        std::thread([&] { useInstance(callback, editor, true); }).join();
        Platform::closeLibrary(handle);
    } else {
        useInstance(callback, editor, false);
    }
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::set<std::string> files;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so") != std::string::npos)
            files.insert(line.substr(slash));
    }
    for (const std::string& file : files)
        std::printf("file %s\n", file.c_str());
    // The names the loader holds the modules under, which backtraces,
    // debuggers and sanitizers show.
    dl_iterate_phdr(
        [](dl_phdr_info* module, std::size_t, void*) {
            if (module->dlpi_name && *module->dlpi_name)
                std::printf("module %s\n", module->dlpi_name);
            return 0;
        },
        nullptr);
    std::fflush(stdout);
    if (unload)
        std::exit(0);
    _exit(0);
}

const bool g_childDone = [] {
    if (const std::optional<std::string> argument = childArgument(kChildFlag))
        runChild(*argument);
    return false;
}();

struct ChildRun {
    int status = -1;
    bool created = false;
    std::optional<int> editor;
    bool processed = false;
    std::vector<std::string> files;
    std::vector<std::string> modules;
    std::string errors;

    bool maps(const std::string& fileName) const {
        for (const std::string& file : files) {
            if (std::filesystem::path(file).filename().string().rfind(fileName, 0) == 0)
                return true;
        }
        return false;
    }
    bool mapsPath(const std::filesystem::path& path) const {
        for (const std::string& file : files) {
            std::error_code ignored;
            if (std::filesystem::equivalent(file, path, ignored))
                return true;
        }
        return false;
    }
};

class DesktopModuleLoading : public ::testing::Test {
protected:
    ChildRun run(const std::filesystem::path& library, bool editor, bool unload = false) {
        const std::filesystem::path out = m_folder.path() / "child.out";
        const std::filesystem::path err = m_folder.path() / "child.err";
        ChildRun result;
        {
            ChildProcess child({"/proc/self/exe", std::string(kChildFlag) + library.string() +
                                                      (editor ? "|editor" : "|plain") +
                                                      (unload ? "|unload" : "")},
                               out.string(), err.string());
            const std::optional<int> status = child.waitFor(std::chrono::seconds(120));
            EXPECT_TRUE(status.has_value()) << "the child that loads the library did not end within 120 s";
            result.status = status.value_or(-1);
        }
        std::istringstream lines(TestSupport::readFileText(out));
        std::string key;
        while (lines >> key) {
            std::string value;
            std::getline(lines, value);
            value.erase(0, value.find_first_not_of(' '));
            if (key == "created")
                result.created = value == "1";
            else if (key == "editor")
                result.editor = std::stoi(value);
            else if (key == "processed")
                result.processed = value == "0";
            else if (key == "file")
                result.files.push_back(value);
            else if (key == "module")
                result.modules.push_back(value);
        }
        result.errors = TestSupport::readFileText(err);
        return result;
    }

    // The library, its core and its module side by side in a folder of their
    // own; the library's path.
    std::filesystem::path copyLibraryFiles(const std::string& name) {
        const std::filesystem::path folder = m_folder.path() / name;
        std::filesystem::create_directories(folder);
        for (const char* file : {KV_PLUGIN_LIBRARY, KV_PLUGIN_CORE_LIBRARY}) {
            const std::filesystem::path copy = folder / std::filesystem::path(file).filename();
            std::error_code linkError;
            std::filesystem::create_hard_link(file, copy, linkError);
            if (linkError)
                std::filesystem::copy_file(file, copy);
        }
        std::filesystem::copy_file(KV_DESKTOP_MODULE, folder / moduleName());
        return folder / std::filesystem::path(KV_PLUGIN_LIBRARY).filename();
    }

    static std::string moduleName() { return std::filesystem::path(KV_DESKTOP_MODULE).filename().string(); }
    static std::string coreName() {
        return std::filesystem::path(KV_PLUGIN_CORE_LIBRARY).filename().string();
    }

    static int desktopModuleLines(const std::string& errors) {
        return TestSupport::occurrences(errors, "desktop module");
    }

    TempSettingsHome m_home;
    TestSupport::TempFolder m_folder{"kv-desktop-module"};
};

// Hosts load every plug-in library to scan it: a load and an instance
// without a window reach neither the window system nor the fonts.
TEST_F(DesktopModuleLoading, AnInstanceWithoutAWindowMapsNoWindowSystemOrFontLibrary) {
    const ChildRun child = run(KV_PLUGIN_LIBRARY, false);
    ASSERT_EQ(child.status, 0) << child.errors;
    EXPECT_TRUE(child.created);
    EXPECT_TRUE(child.processed);
    ASSERT_TRUE(child.maps("libzmq")) << "the child's listing of its maps is incomplete";
    for (const char* name : {"libX11", "libXext", "libXcursor", "libXrandr", "libxcb.", "libfontconfig",
                             "libfreetype", "libpng", "libbrotli", "libdbus-1", "libDe6RedarizDesktop"})
        EXPECT_FALSE(child.maps(name)) << name << " is mapped without a window";
    EXPECT_EQ(desktopModuleLines(child.errors), 0) << child.errors;
}

// The first window loads the module, from the library's own folder, whatever
// the working directory, and never a file of the same name on the search path.
TEST_F(DesktopModuleLoading, TheFirstWindowLoadsTheModuleBesideTheLibrary) {
    KV_SKIP_WITHOUT_X_DISPLAY();
    const std::filesystem::path library = copyLibraryFiles("beside");
    const std::filesystem::path decoyFolder = m_folder.path() / "decoy";
    std::filesystem::create_directories(decoyFolder);
    std::filesystem::copy_file(KV_DESKTOP_MODULE, decoyFolder / moduleName());
    const ScopedEnvironment searchPath("LD_LIBRARY_PATH", decoyFolder.c_str());

    const ChildRun child = run(library, true);
    ASSERT_EQ(child.status, 0) << child.errors;
    EXPECT_EQ(child.editor, 0) << child.errors;
    EXPECT_TRUE(child.mapsPath(library.parent_path() / moduleName())) << child.errors;
    EXPECT_FALSE(child.mapsPath(decoyFolder / moduleName()));
    for (const std::string& file : {coreName(), moduleName()}) {
        const std::string real = std::filesystem::canonical(library.parent_path() / file).string();
        EXPECT_NE(std::find(child.modules.begin(), child.modules.end(), real), child.modules.end())
            << "the loader holds no module under " << real;
    }
    EXPECT_TRUE(child.maps("libX11"));
    EXPECT_TRUE(child.maps("libfreetype"));
    EXPECT_EQ(desktopModuleLines(child.errors), 0) << child.errors;
}

// The module calls the core's functions and is never unloaded, so the core
// stays once the module is loaded, though the host closes the library: an
// exit after that destroys the module's statics with the core still there.
// Without a window the core is unloaded with the library, as before; the
// library the host closed goes either way, as nothing calls into it.
TEST_F(DesktopModuleLoading, TheCoreStaysLoadedAfterTheLibrarysCloseOnlyOnceTheModuleIs) {
    KV_SKIP_WITHOUT_X_DISPLAY();
    const std::filesystem::path library = copyLibraryFiles("closed");
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor opened" : "no window");
        const ChildRun child = run(library, editor, true);
        ASSERT_EQ(child.status, 0) << child.errors;
        ASSERT_TRUE(child.maps("libstdc++")) << "the child's listing of its maps is incomplete";
        EXPECT_FALSE(child.mapsPath(library));
        EXPECT_EQ(child.mapsPath(library.parent_path() / coreName()), editor);
        EXPECT_EQ(child.mapsPath(library.parent_path() / moduleName()), editor);
    }
}

// A module that cannot be ours is never run: the instance goes on headless
// and without fonts, as on a machine without a display, after one line that
// names the file, and still processes audio.
TEST_F(DesktopModuleLoading, AModuleThatIsMissingWritableOrForeignLeavesTheHeadlessFallback) {
    KV_SKIP_WITHOUT_X_DISPLAY();
    struct Case {
        const char* name;
        void (*spoil)(const std::filesystem::path& module);
    };
    const Case cases[] = {
        {"missing",
         [](const std::filesystem::path& module) {
             std::filesystem::remove(module);
         }},
        {"writable by a group other than its owner's own", TestSupport::shareWithAnotherGroup},
        {"other-writable",
         [](const std::filesystem::path& module) {
             ::chmod(module.c_str(), 0757);
         }},
        // A shared object without the entry point.
        {"foreign",
         [](const std::filesystem::path& module) {
             std::filesystem::remove(module);
             std::filesystem::copy_file(KV_FOREIGN_LIBRARY, module);
         }},
        {"of another build",
         [](const std::filesystem::path& module) {
             std::filesystem::remove(module);
             std::filesystem::copy_file(KV_OTHER_BUILD_MODULE, module);
         }},
        {"not a library",
         [](const std::filesystem::path& module) {
             std::filesystem::remove(module);
             std::ofstream(module) << "not an ELF file";
         }},
        // A copy that stopped part-way: its segments reach past its end.
        {"cut short",
         [](const std::filesystem::path& module) {
             const std::uintmax_t end = loadableEnd(module);
             ASSERT_GT(end, 0u) << "no loadable segment in " << module;
             std::filesystem::resize_file(module, end / 2);
         }},
    };
    for (const Case& spoiled : cases) {
        SCOPED_TRACE(spoiled.name);
        const std::filesystem::path library = copyLibraryFiles(std::string("spoiled-") + spoiled.name);
        spoiled.spoil(library.parent_path() / moduleName());
        const ChildRun child = run(library, true);
        EXPECT_EQ(child.status, 0) << child.errors;
        EXPECT_TRUE(child.created);
        EXPECT_TRUE(child.editor.has_value()) << child.errors;
        EXPECT_TRUE(child.processed) << child.errors;
        EXPECT_FALSE(child.maps("libX11"));
        EXPECT_FALSE(child.maps("libfreetype"));
        EXPECT_EQ(desktopModuleLines(child.errors), 1) << child.errors;
    }
}

} // namespace
