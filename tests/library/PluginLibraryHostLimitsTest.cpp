// The built library in a host that runs it small or fenced in: its calls on
// a thread whose whole stack is 64 KiB (with states and settings documents
// nested deep among them), and its instances in a sandbox whose seccomp
// filter refuses the scheduling calls that ZeroMQ's threads make first.
// Each case is a fresh process, this program started again with the flag
// below, so that its first create reads the settings documents from their
// files and a filter stays inside the child; the child's status tells whether
// the calls answered and the process lived.

#include "platform/DynamicLoader.h"
#include "platform/RunLoop.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/HostCreateRecord.h"
#include "support/ScopedEnvironment.h"
#include "support/SmallStackThread.h"
#include "support/StoredSettings.h"
#include "support/TempFolder.h"
#include "support/TempSettingsHome.h"
#include "support/XDisplayRequired.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Named, not anonymous: the test sources share unity batches.
namespace PluginLibraryHostLimitsTesting {

constexpr const char* kHostChildFlag = "--kv-host-limits-child=";
constexpr std::int32_t kApi = 1079;

std::int32_t ignoreWrapperCall(std::int32_t, std::int32_t, std::int32_t, void*, void*) {
    return 0;
}

// A state blob as the library writes one: the text's length, then its zlib
// stream.
std::vector<std::uint8_t> blobOfText(const std::string& text) {
    uLongf streamSize = ::compressBound(text.size());
    std::vector<std::uint8_t> blob(4 + streamSize);
    if (::compress(blob.data() + 4, &streamSize, reinterpret_cast<const Bytef*>(text.data()), text.size()) !=
        Z_OK)
        return {};
    blob.resize(4 + streamSize);
    for (int i = 0; i < 4; ++i)
        blob[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(text.size() >> (8 * i));
    return blob;
}

std::string textOfBlob(const std::vector<std::uint8_t>& blob) {
    if (blob.size() < 4)
        return {};
    uLongf length = blob[0] | (blob[1] << 8) | (blob[2] << 16) | (uLongf(blob[3]) << 24);
    std::string text(length, '\0');
    if (::uncompress(reinterpret_cast<Bytef*>(text.data()), &length, blob.data() + 4, blob.size() - 4) !=
        Z_OK)
        return {};
    return text;
}

// The state's text with one more member before the rest: typed dictionaries
// nested depth deep, each the one member of the one above.
std::string withDeepMember(const std::string& text, int depth) {
    std::string deep = "{\"Deep\":";
    for (int level = 1; level < depth; ++level)
        deep += R"({"Type":"Dictionary","Value":{"a":)";
    deep += R"({"Type":"Dictionary","Value":{}})";
    for (int level = 1; level < depth; ++level)
        deep += "}}";
    return deep + "," + text.substr(text.find('{') + 1);
}

// What a host does with one instance, from create to delete, on the calling
// thread: activate, parameters, blocks, state, a new rate; with the editor,
// opened, its loop run for a few rounds on this thread, and closed. Notes the
// calls that did not answer 0.
struct HostSession {
    PluginCoreCallbackFunction callback = nullptr;
    int (*getFd)() = nullptr;
    int (*runDue)() = nullptr;
    bool withEditor = false;
    bool deepStates = false;
    int failures = 0;

    void expectOk(const char* what, std::int32_t code) {
        if (code != HostCallbackOk) {
            std::fprintf(stderr, "%s answered %d\n", what, code);
            ++failures;
        }
    }

    void run() {
        PluginCore* instance = nullptr;
        const auto record = TestSupport::hostCreateRecord(&instance, 11, 48000.0f, 1);
        record->callback = &ignoreWrapperCall;
        std::strcpy(record->key.name, "De6Redariz");
        expectOk("create", callback(kApi, 1, 1, nullptr, record.get()));
        if (!instance) {
            std::fprintf(stderr, "no instance\n");
            ++failures;
            return;
        }
        expectOk("activate", callback(kApi, 5, 1, instance, nullptr));
        Int32Record count{};
        expectOk("parameter count", callback(kApi, 8, 1, instance, &count));
        for (std::int32_t index = 0; index < count.value; ++index) {
            ParameterValueRecord parameter{index, 0.0f};
            expectOk("get parameter", callback(kApi, 10, 1, instance, &parameter));
            expectOk("set parameter", callback(kApi, 11, 1, instance, &parameter));
        }
        process(instance);
        StateRecord size{};
        expectOk("state size", callback(kApi, 31, 1, instance, &size));
        std::vector<std::uint8_t> state(static_cast<std::size_t>(std::max(size.size, 0)));
        StateRecord save{};
        save.operation = 2;
        save.size = size.size;
        save.bytes = state.data();
        expectOk("save", callback(kApi, 31, 1, instance, &save));
        StateRecord restore = save;
        restore.operation = 3;
        restore.version = 6100;
        expectOk("restore", callback(kApi, 31, 1, instance, &restore));
        expectOk("the restore's own answer", restore.failed);
        if (deepStates)
            restoreDeepStates(instance, state);
        // A new rate makes the audio link anew, its context and first socket.
        SampleRateRecord rate{44100.0f, 1};
        expectOk("new rate", callback(kApi, 17, 1, instance, &rate));
        process(instance);
        if (withEditor) {
            EditorRecord open{};
            open.x = 30;
            open.y = 30;
            expectOk("editor open", callback(kApi, 28, 1, instance, &open));
            pumpLoop();
            EditorRecord close{};
            close.operation = 1;
            expectOk("editor close", callback(kApi, 28, 1, instance, &close));
        }
        expectOk("delete", callback(kApi, 7, 0, instance, nullptr));
        pumpLoop();
    }

    // Restores the state and says whether it answered as a state does.
    bool restoreState(PluginCore* instance, const char* what, std::vector<std::uint8_t> blob) {
        StateRecord restore{};
        restore.operation = 3;
        restore.version = 6100;
        restore.size = static_cast<std::int32_t>(blob.size());
        restore.bytes = blob.data();
        const int before = failures;
        expectOk(what, callback(kApi, 31, 1, instance, &restore));
        expectOk(what, restore.failed);
        return failures == before;
    }

    float elementParameter(PluginCore* instance, std::int32_t index) {
        ParameterValueRecord parameter{index, 0.0f};
        expectOk("get element parameter", callback(kApi, 14, 1, instance, &parameter));
        return parameter.value;
    }

    // States nested deeper than the library's own: each answers as a state
    // does, and those within the nesting the library reads are taken (an
    // element parameter moved since the save goes back), the rest refused
    // as text that does not read (it stays). One is the 22-byte blob of 300
    // bare arrays.
    void restoreDeepStates(PluginCore* instance, const std::vector<std::uint8_t>& saved) {
        const std::string text = textOfBlob(saved);
        Int32Record parameters{};
        expectOk("element parameter count", callback(kApi, 12, 1, instance, &parameters));
        // One that the state holds: moved, it goes back with the state.
        ParameterValueRecord moved{0, 0.0f};
        float savedValue = 0.0f;
        for (; moved.index < parameters.value; ++moved.index) {
            savedValue = elementParameter(instance, moved.index);
            moved.value = savedValue + 1.0f;
            expectOk("set element parameter", callback(kApi, 15, 1, instance, &moved));
            moved.value = elementParameter(instance, moved.index);
            if (moved.value != savedValue && restoreState(instance, "the saved state", saved) &&
                elementParameter(instance, moved.index) == savedValue)
                break;
        }
        if (text.empty() || moved.index == parameters.value) {
            std::fprintf(stderr, "no state text, or no element parameter that the state brings back\n");
            ++failures;
            return;
        }
        const struct {
            const char* name;
            std::string text;
            bool taken;
        } states[] = {{"300 nested arrays", std::string(300, '[') + std::string(300, ']'), false},
                      {"typed dictionaries 100 deep", withDeepMember(text, 100), true},
                      {"typed dictionaries 128 deep", withDeepMember(text, 128), false},
                      {"typed dictionaries 5000 deep", withDeepMember(text, 5000), false}};
        for (const auto& state : states) {
            expectOk("set element parameter", callback(kApi, 15, 1, instance, &moved));
            restoreState(instance, state.name, blobOfText(state.text));
            if (elementParameter(instance, moved.index) != (state.taken ? savedValue : moved.value)) {
                std::fprintf(stderr, "%s: %s\n", state.name, state.taken ? "not taken" : "taken");
                ++failures;
            }
        }
    }

    void process(PluginCore* instance) {
        std::vector<float> left(512);
        std::vector<float> right(512);
        float* channels[] = {left.data(), right.data()};
        ProcessRecord block{};
        block.frames = 512;
        block.channels = channels;
        for (int i = 0; i < 20; ++i)
            expectOk("process", callback(kApi, 22, 0, instance, &block));
    }

    // The loop's rounds for the first paint and what the close and delete
    // left to do: as long as work is due at once, and a few more.
    void pumpLoop() {
        const int fd = getFd();
        for (int round = 0; round < 40; ++round) {
            const int due = runDue();
            if (due != 0)
                Platform::waitReadable(fd, due < 0 || due > 10 ? 10 : due);
        }
    }
};

void* runSession(void* session) {
    static_cast<HostSession*>(session)->run();
    return nullptr;
}

// A filter that fails one system call with error and lets every other
// through, as a sandbox's would; it holds for this process from now on.
bool refuseSystemCall(int number, int error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// In the started child: "<case>|<library>". Exits 0 when every call
// answered 0, 1 when one did not, 2 when the case could not be set up.
void runHostChild(const std::string& argument) {
    const auto bar = argument.find('|');
    const std::string which = argument.substr(0, bar);
    void* handle = Platform::openLibrary(argument.substr(bar + 1));
    HostSession session;
    session.callback =
        reinterpret_cast<PluginCoreCallbackFunction>(Platform::librarySymbol(handle, "PluginCoreCallback"));
    session.getFd = reinterpret_cast<int (*)()>(Platform::librarySymbol(handle, "KvRunLoopGetFd"));
    session.runDue = reinterpret_cast<int (*)()>(Platform::librarySymbol(handle, "KvRunLoopRunDue"));
    if (!session.callback || !session.getFd || !session.runDue)
        _exit(2);
    if (which == "main thread") {
        session.run();
    } else if (which.rfind("small stack", 0) == 0) {
        session.withEditor = which == "small stack, editor";
        session.deepStates = which == "small stack, deep states";
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, TestSupport::kSmallStack);
        pthread_t thread;
        if (pthread_create(&thread, &attributes, runSession, &session) != 0)
            _exit(2);
        pthread_join(thread, nullptr);
    } else {
        const struct {
            const char* name;
            int number;
            int error;
        } refusals[] = {{"sched_setscheduler EPERM", SYS_sched_setscheduler, EPERM},
                        {"sched_setscheduler ENOSYS", SYS_sched_setscheduler, ENOSYS},
                        {"sched_getparam EPERM", SYS_sched_getparam, EPERM}};
        bool filtered = false;
        for (const auto& refusal : refusals) {
            if (which == refusal.name)
                filtered = refuseSystemCall(refusal.number, refusal.error);
        }
        if (!filtered)
            _exit(2);
        session.run();
    }
    // As a host unloads a plug-in before it ends: what the plug-in writes
    // behind its callers is on disk then, which _exit would not wait for.
    Platform::closeLibrary(handle);
    _exit(session.failures == 0 ? 0 : 1);
}

const bool g_hostChildDone = [] {
    if (const std::optional<std::string> argument = childArgument(kHostChildFlag))
        runHostChild(*argument);
    return false;
}();

struct HostLimitCase {
    const char* name;
    bool needsDisplay;
    // One line says that the instance goes without its audio link.
    bool linkOff;
    // A host that has made an instance before in the same home: the first
    // create then reads the settings documents that the first one wrote.
    bool settingsThere;
    // A settings document in place whose keys nest this deep (64 at most
    // read; the create writes its analytics key into it), or none.
    std::size_t settingsKeys = 0;
};

class PluginLibraryHostLimits : public ::testing::TestWithParam<HostLimitCase> {
protected:
    TempSettingsHome m_home;
    // The software GL of a test display keeps what it allocated until the
    // process ends, where the leak checker would count it.
    ScopedEnvironment m_environment{{"XDG_DATA_HOME", (m_home.root() / "data").c_str()},
                                    {"XDG_CACHE_HOME", (m_home.root() / "cache").c_str()},
                                    {"KV_PRESENT_WITHOUT_GL", "1"}};
    TestSupport::TempFolder m_folder{"kv-host-limits"};
};

TEST_P(PluginLibraryHostLimits, EveryCallAnswersAndTheHostLives) {
    if (GetParam().needsDisplay)
        KV_SKIP_WITHOUT_X_DISPLAY();
    const std::string out = (m_folder.path() / "child.out").string();
    const std::string err = (m_folder.path() / "child.err").string();
    const auto runHost = [&](const std::string& which) {
        ChildProcess child({"/proc/self/exe", kHostChildFlag + which + "|" + KV_PLUGIN_LIBRARY}, out, err);
        return child.waitFor(std::chrono::seconds(120));
    };
    if (GetParam().settingsThere) {
        ASSERT_EQ(runHost("main thread"), 0) << TestSupport::readFileText(err);
    }
    const std::size_t keys = GetParam().settingsKeys;
    if (keys != 0) {
        std::filesystem::create_directories(m_home.storeFolder());
        std::ofstream(m_home.storeFolder() / "software.json") << TestSupport::deepSettingsDocument(keys);
    }
    const std::optional<int> status = runHost(GetParam().name);
    const std::string errors = TestSupport::readFileText(err);
    ASSERT_TRUE(status.has_value()) << "the host did not end within 120 s";
    ASSERT_LT(*status, 128) << "the host ended by signal " << *status - 128 << ":\n" << errors;
    ASSERT_NE(*status, 2) << "the case could not be set up:\n" << errors;
    EXPECT_EQ(*status, 0) << errors;
    EXPECT_EQ(TestSupport::occurrences(errors, "Audio link: off for this instance"),
              GetParam().linkOff ? 1 : 0)
        << errors;
    if (keys != 0) {
        // Deeper than a document holds: kept aside as damaged, and a new one
        // made; else read, and written back whole.
        const bool damaged = keys > 64;
        EXPECT_EQ(TestSupport::occurrences(errors, "software.json\" is damaged"), damaged ? 1 : 0) << errors;
        const auto value = Platform::settingsStore().readValue(Platform::SettingsRoot::CurrentUser,
                                                               TestSupport::deepKeyPath(keys), "A");
        EXPECT_EQ(value, damaged ? std::nullopt : std::optional(TestSupport::dwordValue(1)));
        EXPECT_TRUE(TestSupport::storedText("SOFTWARE\\Quorlan\\Vu6\\Analytics", "GenteratedRandomID"))
            << "the create stored its analytics key";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PluginLibraryHostLimits,
    ::testing::Values(HostLimitCase{"small stack", false, false, true},
                      HostLimitCase{"small stack, editor", true, false, true},
                      HostLimitCase{"small stack, deep states", false, false, false},
                      HostLimitCase{"small stack, settings 64 keys deep", false, false, false, 64},
                      HostLimitCase{"small stack, settings 5000 keys deep", false, false, false, 5000},
                      HostLimitCase{"sched_setscheduler EPERM", false, true, false},
                      HostLimitCase{"sched_setscheduler ENOSYS", false, true, false},
                      HostLimitCase{"sched_getparam EPERM", false, true, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace PluginLibraryHostLimitsTesting
