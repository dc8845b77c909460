// The library a host loads answers a scan itself, with the core's own
// answers, and loads the core beside it at the first call it hands over; a
// core that cannot be ours is never run. Each case is a fresh process, this
// program started again with the flag below, so that what it maps is the
// case's alone.

#include "platform/DynamicLoader.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/ReWireRecords.h"
#include "support/ChildAnswers.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/HostCreateRecord.h"
#include "support/TempFolder.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kEntryChildFlag = "--kv-entry-child=";

// A scan's answers, byte for byte: what the records held after the calls.
// The records start filled with a pattern, so that what an answer leaves
// untouched is compared too.
struct ScanAnswers {
    std::vector<std::int32_t> codes;
    std::vector<unsigned char> bytes;
};

class Exports {
public:
    explicit Exports(const std::string& library)
        : m_handle(Platform::openLibrary(library)) {}
    ~Exports() { Platform::closeLibrary(m_handle); }
    Exports(const Exports&) = delete;
    Exports& operator=(const Exports&) = delete;

    template <typename F>
    F get(const char* name) const {
        return reinterpret_cast<F>(Platform::librarySymbol(m_handle, name));
    }
    bool loaded() const { return m_handle != nullptr; }

private:
    void* m_handle;
};

template <typename T>
void append(std::vector<unsigned char>& bytes, const T& value) {
    const auto* begin = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), begin, begin + sizeof value);
}

// The description of several wrapper formats (the device's 12 and one no
// wrapper uses among them), and the device's name, version, signature and
// information, as a mixer's scan asks.
ScanAnswers scan(const Exports& library) {
    ScanAnswers answers;
    const auto callback = library.get<PluginCoreCallbackFunction>("PluginCoreCallback");
    for (const std::int32_t format : {0, 3, 11, 12, 4099}) {
        auto record = std::make_unique<DescribeRecord>();
        std::memset(record.get(), 0, sizeof *record);
        std::strcpy(record->key.name, "De6Redariz|Lang:fr");
        record->key.format = format;
        auto description = std::make_unique<PluginDescription>();
        std::memset(description.get(), 0xA5, sizeof *description);
        record->description = description.get();
        answers.codes.push_back(callback(1079, 0, 1, nullptr, record.get()));
        record->description = nullptr;
        append(answers.bytes, *record);
        append(answers.bytes, *description);
    }
    std::int32_t version = -1;
    char name[ReWire::kNameSize];
    std::memset(name, 0xA5, sizeof name);
    library.get<void (*)(std::int32_t*, char*)>("RWDEFGetDeviceNameAndVersion")(&version, name);
    append(answers.bytes, version);
    append(answers.bytes, name);
    char signature[ReWire::kSignatureSize];
    std::memset(signature, 0xA5, sizeof signature);
    library.get<void (*)(char*)>("RWDEFGetDeviceSignature")(signature);
    append(answers.bytes, signature);
    auto info = std::make_unique<ReWire::DeviceInfoRecord>();
    std::memset(info.get(), 0xA5, sizeof *info);
    library.get<void (*)(ReWire::DeviceInfoRecord*)>("RWDEFGetDeviceInfo")(info.get());
    append(answers.bytes, *info);
    return answers;
}

bool mapped(const std::string& fileName) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, fileName.size(), fileName) == 0)
            return true;
    }
    return false;
}

// Whether the file at the path is mapped, by the name the kernel gives it.
bool mappedPath(const std::string& path) {
    const std::string real = std::filesystem::canonical(path).string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() > real.size() && line.ends_with(real) && line[line.size() - real.size() - 1] == ' ')
            return true;
    }
    return false;
}

int isModuleNamed(dl_phdr_info* module, std::size_t, void* name) {
    return module->dlpi_name && *static_cast<const std::string*>(name) == module->dlpi_name ? 1 : 0;
}

// Whether the loader holds a module under the file's real path, the name a
// backtrace, a debugger or a sanitizer shows for its code.
bool loadedUnderRealPath(const std::string& path) {
    std::string real = std::filesystem::canonical(path).string();
    return dl_iterate_phdr(&isModuleNamed, &real) != 0;
}

void say(const char* key, long value) {
    std::printf("%s %ld\n", key, value);
}

// "scan|<library>|<core>": the library's scan and what it mapped, the first
// call the library hands over, then the core's own answers to the same scan.
void runScanChild(const std::string& library, const std::string& core) {
    const std::string coreFile = std::filesystem::path(core).filename().string();
    const Exports entry(library);
    if (!entry.loaded())
        _exit(2);
    const ScanAnswers fromEntry = scan(entry);
    say("coreMappedAfterScan", mapped(coreFile));
    say("zmqMappedAfterScan", mapped("libzmq"));
    for (const std::int32_t code : fromEntry.codes)
        say("code", code);
    say("runLoopFd", entry.get<int (*)()>("KvRunLoopGetFd")() >= 0);
    say("coreMappedAfterHandOver", mapped(coreFile));
    say("coreLoadedUnderRealPath", loadedUnderRealPath(core));
    const Exports direct(core);
    if (!direct.loaded())
        _exit(3);
    const ScanAnswers fromCore = scan(direct);
    say("sameCodes", fromCore.codes == fromEntry.codes);
    say("sameBytes", fromCore.bytes == fromEntry.bytes);
}

// "spoiled|<library>": a host's calls, with no core beside the library that
// it will run.
void runSpoiledChild(const std::string& library) {
    const Exports entry(library);
    if (!entry.loaded())
        _exit(2);
    const auto callback = entry.get<PluginCoreCallbackFunction>("PluginCoreCallback");
    PluginCore* instance = reinterpret_cast<PluginCore*>(&instance);
    const auto create = TestSupport::hostCreateRecord(&instance, 11, 48000.0f, 1);
    say("create", callback(1079, 1, 1, nullptr, create.get()));
    say("instance", instance != nullptr);
    say("createAgain", callback(1079, 1, 1, nullptr, create.get()));
    const ScanAnswers answers = scan(entry);
    say("describe", answers.codes.at(2));
    std::int32_t version = -1;
    char name[ReWire::kNameSize] = {};
    entry.get<void (*)(std::int32_t*, char*)>("RWDEFGetDeviceNameAndVersion")(&version, name);
    say("deviceVersion", version);
    const ReWire::OpenRecord open{0, 0, 48000, 512};
    say("openDevice", entry.get<std::int32_t (*)(const ReWire::OpenRecord*)>("RWDEFOpenDevice")(&open));
    say("runLoopFd", entry.get<int (*)()>("KvRunLoopGetFd")());
    say("runLoopDue", entry.get<int (*)()>("KvRunLoopRunDue")());
}

// "host|<library>|<core>": a host's scan, then an instance made and deleted
// again, and whether the core at that path is what was loaded.
void runHostChild(const std::string& library, const std::string& core) {
    const Exports entry(library);
    if (!entry.loaded())
        _exit(2);
    say("describe", scan(entry).codes.at(2));
    const auto callback = entry.get<PluginCoreCallbackFunction>("PluginCoreCallback");
    PluginCore* instance = nullptr;
    const auto create = TestSupport::hostCreateRecord(&instance, 11, 48000.0f, 1);
    say("create", callback(1079, 1, 1, nullptr, create.get()));
    say("instance", instance != nullptr);
    say("coreMapped", mappedPath(core));
    if (instance)
        say("delete", callback(1079, 7, 1, instance, nullptr));
}

// The threads of the process but the calling one.
long otherThreads() {
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<long>(std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks))) - 1;
}

// The library, opened by the children that quit with it loaded: its handle
// and its callback (the child ends with status 2 without them).
PluginCoreCallbackFunction openForTheExit(const std::string& library, void*& handle) {
    handle = Platform::openLibrary(library);
    const auto callback =
        reinterpret_cast<PluginCoreCallbackFunction>(Platform::librarySymbol(handle, "PluginCoreCallback"));
    if (!callback)
        _exit(2);
    return callback;
}

std::string g_exitingCore;

// The host's own work at its exit, registered before it loaded the plug-in:
// it runs after the exit has destroyed the plug-in's statics.
void hostExitWork() {
    // The instances' audio links and ZeroMQ's threads: the host made no thread that outlives its exit.
    say("threadsAtExit", otherThreads());
    say("coreMappedAtExit", mappedPath(g_exitingCore));
    say("zmqMappedAtExit", mapped("libzmq"));
    std::fflush(stdout);
}

// "live|<library>|<core>|<close or keep>": a host that quits with instances
// it never deleted, after closing the library or not. One that keeps it has
// its audio thread go on through the exit, playing a live instance and
// calling a deleted one's pointer, as a device's thread does while the
// host's main thread quits.
void runLiveChild(const std::string& library, const std::string& core, bool closeFirst) {
    g_exitingCore = core;
    std::atexit(&hostExitWork);
    void* handle = nullptr;
    const PluginCoreCallbackFunction callback = openForTheExit(library, handle);
    PluginCore* instances[3] = {};
    // Made on a thread that ends, as a host's scanning thread would: the
    // core's objects for the thread would keep it loaded until the thread's end.
    std::thread([&] {
        for (int made = 0; made < 3; ++made) {
            const auto create = TestSupport::hostCreateRecord(&instances[made], 11, 48000.0f, 1);
            const std::int32_t created = callback(1079, 1, 1, nullptr, create.get());
            if (made < 2)
                say("create", created);
        }
        callback(1079, 7, 1, instances[2], nullptr);
    }).join();
    if (closeFirst) {
        Platform::closeLibrary(handle);
    } else {
        std::int32_t blockSize = 64;
        callback(1079, 38, 1, instances[0], &blockSize);
        callback(1079, 5, 1, instances[0], nullptr);
        static std::atomic<bool> playing{false};
        // Never joined: it runs until the process is gone.
        std::thread([callback, live = instances[0], gone = instances[2]] {
            float left[64] = {}, right[64] = {};
            float* channels[2] = {left, right};
            ProcessRecord block{};
            block.frames = 64;
            block.channels = channels;
            for (;;) {
                callback(1079, 22, 0, live, &block);
                callback(1079, 22, 0, gone, &block);
                playing.store(true);
            }
        }).detach();
        while (!playing.load())
            std::this_thread::yield();
    }
    std::fflush(stdout);
    std::exit(0);
}

// The calls of the host's threads on deleted instances' pointers, and those
// among them not answered 4.
std::atomic<long> g_staleCalls{0};
std::atomic<long> g_staleCallsNotRefused{0};

// The host's own work at its exit, registered before it loaded the plug-in:
// its threads still call while it runs, after the plug-in's statics went.
void staleCallsExitWork() {
    const long before = g_staleCalls.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_staleCalls.load() < before + 1000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    say("callsAfterTheStatics", g_staleCalls.load() >= before + 1000);
    say("staleCallsNotRefused", g_staleCallsNotRefused.load());
    std::fflush(stdout);
}

// "stale|<library>": a host that made and deleted its instances and quits
// while its threads go on calling their pointers (a block, the change
// signal, the parameter count), never joined.
void runStaleChild(const std::string& library) {
    std::atexit(&staleCallsExitWork);
    void* handle = nullptr;
    const PluginCoreCallbackFunction callback = openForTheExit(library, handle);
    std::vector<PluginCore*> gone(4, nullptr);
    for (PluginCore*& instance : gone) {
        const auto create = TestSupport::hostCreateRecord(&instance, 11, 48000.0f, 1);
        say("create", callback(1079, 1, 1, nullptr, create.get()));
    }
    for (PluginCore* instance : gone)
        say("delete", callback(1079, 7, 1, instance, nullptr));
    for (int thread = 0; thread < 8; ++thread) {
        std::thread([callback, gone, thread] {
            float left[64] = {}, right[64] = {};
            float* channels[2] = {left, right};
            ProcessRecord block{};
            block.frames = 64;
            block.channels = channels;
            for (unsigned call = 0;; ++call) {
                PluginCore* instance = gone[(call + static_cast<unsigned>(thread)) % gone.size()];
                Int32Record count{};
                const std::int32_t answer = call % 3 == 0   ? callback(1079, 22, 0, instance, &block)
                                            : call % 3 == 1 ? callback(1079, 39, 0, instance, nullptr)
                                                            : callback(1079, 8, 0, instance, &count);
                g_staleCallsNotRefused += answer != HostCallbackNoInstance;
                ++g_staleCalls;
            }
        }).detach();
    }
    while (g_staleCalls.load() < 10000)
        std::this_thread::yield();
    std::fflush(stdout);
    std::exit(0);
}

const bool g_entryChildDone = [] {
    const std::optional<std::string> argument = childArgument(kEntryChildFlag);
    if (!argument)
        return false;
    const auto first = argument->find('|');
    const auto second = argument->find('|', first + 1);
    const std::string mode = argument->substr(0, first);
    if (mode == "scan")
        runScanChild(argument->substr(first + 1, second - first - 1), argument->substr(second + 1));
    else if (mode == "live") {
        const auto third = argument->find('|', second + 1);
        runLiveChild(argument->substr(first + 1, second - first - 1),
                     argument->substr(second + 1, third - second - 1),
                     argument->substr(third + 1) == "close");
    } else if (mode == "stale")
        runStaleChild(argument->substr(first + 1));
    else if (mode == "host")
        runHostChild(argument->substr(first + 1, second - first - 1), argument->substr(second + 1));
    else
        runSpoiledChild(argument->substr(first + 1));
    std::fflush(stdout);
    _exit(0);
}();

using TestSupport::ChildAnswers;

class EntryLibrary : public ::testing::Test {
protected:
    ChildAnswers run(const std::string& argument) {
        ChildAnswers answers = TestSupport::answersOfChild(std::string(kEntryChildFlag) + argument,
                                                           m_folder.path(), std::chrono::seconds(120));
        EXPECT_TRUE(answers.status.has_value())
            << "the child that loads the library did not end within 120 s";
        EXPECT_EQ(answers.status.value_or(-1), 0) << answers.errors;
        return answers;
    }

    // The library alone in a folder of its own, with `core` beside it under
    // the core's name; the library's path.
    std::filesystem::path copyLibrary(const std::string& name) {
        const std::filesystem::path folder = m_folder.path() / name;
        std::filesystem::create_directories(folder);
        const std::filesystem::path library = folder / std::filesystem::path(KV_PLUGIN_LIBRARY).filename();
        std::filesystem::copy_file(KV_PLUGIN_LIBRARY, library);
        return library;
    }

    static std::string coreName() {
        return std::filesystem::path(KV_PLUGIN_CORE_LIBRARY).filename().string();
    }

    static int coreLines(const std::string& errors) {
        return TestSupport::occurrences(errors, "plug-in core");
    }

    TempSettingsHome m_home;
    TestSupport::TempFolder m_folder{"kv-entry-library"};
};

// A host's scan loads neither the core nor what it links, and reads what the
// core itself answers; the first call the library hands over loads the core.
TEST_F(EntryLibrary, AnswersAScanAsTheCoreDoesWithoutLoadingIt) {
    const ChildAnswers child = run(std::string("scan|") + KV_PLUGIN_LIBRARY + "|" + KV_PLUGIN_CORE_LIBRARY);
    EXPECT_EQ(child["coreMappedAfterScan"], 0);
    EXPECT_EQ(child["zmqMappedAfterScan"], 0);
    EXPECT_EQ(child.all("code"), (std::vector<long>{0, 0, 0, 0, 0}));
    EXPECT_EQ(child["sameCodes"], 1);
    EXPECT_EQ(child["sameBytes"], 1);
    EXPECT_EQ(child["runLoopFd"], 1);
    EXPECT_EQ(child["coreMappedAfterHandOver"], 1);
    EXPECT_EQ(child["coreLoadedUnderRealPath"], 1);
    EXPECT_EQ(coreLines(child.errors), 0) << child.errors;
}

// A core that is missing, that others may write, that is not a library, is
// cut short, is this library again or lacks the plug-in's entry points is
// never run: every call but a scan's answers as the core answers a failure
// (no instance, no device, no run loop), after one line that names the file,
// and the host goes on. What the file shows without loading it fails the
// scan too, so that a host does not list the plug-in; only the entry points
// are known after the load.
TEST_F(EntryLibrary, ACoreThatCannotBeOursIsNeverRun) {
    struct Case {
        const char* name;
        void (*place)(const std::filesystem::path& core);
        long describe;
    };
    const Case cases[] = {
        {"missing", [](const std::filesystem::path&) {}, 6},
        {"other-writable",
         [](const std::filesystem::path& core) {
             std::filesystem::copy_file(KV_PLUGIN_CORE_LIBRARY, core);
             ::chmod(core.c_str(), 0757);
         },
         6},
        {"without entry points",
         [](const std::filesystem::path& core) { std::filesystem::copy_file(KV_FOREIGN_LIBRARY, core); }, 0},
        {"not a library", [](const std::filesystem::path& core) { std::ofstream(core) << "not an ELF file"; },
         6},
        // A copy that stopped part-way: its segments reach past its end.
        {"cut short",
         [](const std::filesystem::path& core) {
             std::filesystem::copy_file(KV_PLUGIN_CORE_LIBRARY, core);
             std::filesystem::resize_file(core, std::min<std::uintmax_t>(1000000, file_size(core) / 2));
         },
         6},
        // This library under the core's name, whose entry point would hand
        // each call to itself.
        {"a link to the library",
         [](const std::filesystem::path& core) {
             std::filesystem::create_symlink(std::filesystem::path(KV_PLUGIN_LIBRARY).filename(), core);
         },
         6},
        {"a copy of the library",
         [](const std::filesystem::path& core) { std::filesystem::copy_file(KV_PLUGIN_LIBRARY, core); }, 6},
    };
    for (const Case& spoiled : cases) {
        SCOPED_TRACE(spoiled.name);
        const std::filesystem::path library = copyLibrary(std::string("spoiled-") + spoiled.name);
        const std::filesystem::path core = library.parent_path() / coreName();
        spoiled.place(core);
        const ChildAnswers child = run("spoiled|" + library.string());
        EXPECT_EQ(child["describe"], spoiled.describe);
        EXPECT_EQ(child["deviceVersion"] == -1, spoiled.describe != 0)
            << "the device is named as the plug-in is";
        EXPECT_EQ(child["create"], 0);
        EXPECT_EQ(child["instance"], 0);
        EXPECT_EQ(child["createAgain"], 0);
        EXPECT_EQ(child["openDevice"], 5);
        EXPECT_EQ(child["runLoopFd"], -1);
        EXPECT_EQ(child["runLoopDue"], -1);
        EXPECT_EQ(coreLines(child.errors), 1) << child.errors;
        EXPECT_NE(child.errors.find(core.string()), std::string::npos) << child.errors;
    }
}

// Users install a plug-in by linking the library alone into a plug-in
// folder: the core is the one beside the library's own file, not one beside
// the link, which is not there.
TEST_F(EntryLibrary, ALibraryLinkedIntoAPluginFolderRunsTheCoreBesideItsFile) {
    const std::filesystem::path installed = copyLibrary("installed");
    const std::filesystem::path core = installed.parent_path() / coreName();
    std::filesystem::copy_file(KV_PLUGIN_CORE_LIBRARY, core);
    const std::filesystem::path plugins = m_folder.path() / "plugins";
    std::filesystem::create_directories(plugins);
    const std::filesystem::path link = plugins / installed.filename();
    std::filesystem::create_symlink(installed, link);

    const ChildAnswers child = run("host|" + link.string() + "|" + core.string());
    EXPECT_EQ(child["describe"], 0);
    EXPECT_EQ(child["create"], 0);
    EXPECT_EQ(child["instance"], 1);
    EXPECT_EQ(child["coreMapped"], 1);
    EXPECT_EQ(child["delete"], 0);
    EXPECT_EQ(coreLines(child.errors), 0) << child.errors;
}

// A host that quits with instances it never deleted, closing the library
// first or not, and whose own exit work runs after the plug-in's statics are
// gone (it registered it before it loaded the plug-in): the core, and the
// ZeroMQ library under it, stay while threads of the core run, so that none
// runs code that is gone. Under LeakSanitizer the exit's leak check finds
// the live instances still held. What the host's audio thread calls through
// the exit (a live instance, a deleted one's pointer) outlives the exit too.
TEST_F(EntryLibrary, TheCoreStaysWhileItsThreadsRunThroughTheHostsExit) {
    for (const char* closing : {"keep", "close"}) {
        SCOPED_TRACE(closing);
        const ChildAnswers child =
            run(std::string("live|") + KV_PLUGIN_LIBRARY + "|" + KV_PLUGIN_CORE_LIBRARY + "|" + closing);
        EXPECT_EQ(child.all("create"), (std::vector<long>{0, 0}));
        EXPECT_GT(child["threadsAtExit"], 0);
        EXPECT_EQ(child["coreMappedAtExit"], 1);
        EXPECT_EQ(child["zmqMappedAtExit"], 1);
        EXPECT_EQ(coreLines(child.errors), 0) << child.errors;
    }
}

// The host deleted every instance it made and quits, returning from its
// main, while its threads go on calling the deleted pointers through the
// exit, after the plug-in's statics are gone: every call answers 4, nothing
// crashes, and the exit's status is the host's. What the calls read stays
// in place, still held (under LeakSanitizer the exit's leak check runs).
TEST_F(EntryLibrary, CallsOnDeletedPointersAnswer4ThroughTheHostsExit) {
    const ChildAnswers child = run(std::string("stale|") + KV_PLUGIN_LIBRARY);
    EXPECT_EQ(child.all("create"), (std::vector<long>{0, 0, 0, 0}));
    EXPECT_EQ(child.all("delete"), (std::vector<long>{0, 0, 0, 0}));
    EXPECT_EQ(child["callsAfterTheStatics"], 1);
    EXPECT_EQ(child["staleCallsNotRefused"], 0);
    EXPECT_EQ(coreLines(child.errors), 0) << child.errors;
}

} // namespace
