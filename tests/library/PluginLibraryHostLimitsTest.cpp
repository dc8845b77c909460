// The built library in a host that runs it small or fenced in: its calls on
// a thread whose whole stack is 64 KiB, and its instances in a sandbox whose
// seccomp filter refuses the scheduling calls that ZeroMQ's threads make
// first. Each case is a fresh process, this program started again with the
// flag below, so that its first create reads the settings documents from
// their files and a filter stays inside the child; the child's status tells
// whether the calls answered and the process lived.

#include "platform/DynamicLoader.h"
#include "platform/RunLoop.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/HostCreateRecord.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TempSettingsHome.h"
#include "support/XDisplayRequired.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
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
constexpr std::size_t kSmallStack = 64 * 1024;

std::int32_t ignoreWrapperCall(std::int32_t, std::int32_t, std::int32_t, void*, void*) {
    return 0;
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
    } else if (which == "small stack" || which == "small stack, editor") {
        session.withEditor = which == "small stack, editor";
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kSmallStack);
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
    const std::optional<int> status = runHost(GetParam().name);
    const std::string errors = TestSupport::readFileText(err);
    ASSERT_TRUE(status.has_value()) << "the host did not end within 120 s";
    ASSERT_LT(*status, 128) << "the host ended by signal " << *status - 128 << ":\n" << errors;
    ASSERT_NE(*status, 2) << "the case could not be set up:\n" << errors;
    EXPECT_EQ(*status, 0) << errors;
    EXPECT_EQ(TestSupport::occurrences(errors, "Audio link: off for this instance"),
              GetParam().linkOff ? 1 : 0)
        << errors;
}

INSTANTIATE_TEST_SUITE_P(Hosts, PluginLibraryHostLimits,
                         ::testing::Values(HostLimitCase{"small stack", false, false, true},
                                           HostLimitCase{"small stack, editor", true, false, true},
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
