#include "ProductInstance.h"
#include "platform/DynamicLoader.h"
#include "platform/RunLoop.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "tests/support/EditorThread.h"

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// What idle instances cost the machine: N instances of the plug-in (1, 32,
// 128) made in one process as a host makes them, the editor window closed,
// no audio processed, the host's user-interface thread (this program's main
// thread) driving the plug-in's run loop through the two exported functions.
// After a warm-up, a window of KV_IDLE_SECONDS seconds (30 unless set) is
// measured from /proc:
//   wakeups_per_s_instance  voluntary context switches (sleeps woken from) of
//                           the plug-in's threads and the host's
//                           user-interface thread, per second and instance;
//   preempted_per_s_instance  their involuntary ones (preemptions: a loaded
//                           machine's share, not wake-ups);
//   ui_wakeups_per_s        the user-interface thread's share, in all (the
//                           plug-in timer's ticks);
//   cpu_ms_per_s            user and system time of the same threads, in all;
//   threads_per_instance, fds_per_instance  what the instances added.
// Arguments: instances, whether the companion editor runs (the test editor on
// the plug-in's fixed endpoint; its own thread is not counted), whether the
// host activated the instances (selector 5).
//
// BM_StreamingLink plays 512-frame blocks at 48 kHz through one instance, the
// editor streaming, and reports the link thread's wakeups per second beside
// the requests per second the editor received.
//
// The plug-in's fixed port must be free: run it in a network namespace of
// its own when other programs may use it.
//
//   KV_IDLE_SECONDS=30 build/bin/bench_IdleInstances --benchmark_counters_tabular=true

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kApi = 1079;
constexpr float kRate = 48000.0f;
constexpr double kWarmUpSeconds = 3.0;

double windowSeconds() {
    const char* text = std::getenv("KV_IDLE_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 30.0;
}

// The plug-in library with its entry point and run-loop functions.
class Library {
public:
    Library()
        : m_handle(Platform::openLibrary(KV_PLUGIN_LIBRARY)) {
        if (!m_handle)
            throw std::runtime_error("cannot load " KV_PLUGIN_LIBRARY);
        callback = reinterpret_cast<PluginCoreCallbackFunction>(
            Platform::librarySymbol(m_handle, "PluginCoreCallback"));
        getFd = reinterpret_cast<int (*)()>(Platform::librarySymbol(m_handle, "KvRunLoopGetFd"));
        runDue = reinterpret_cast<int (*)()>(Platform::librarySymbol(m_handle, "KvRunLoopRunDue"));
        if (!callback || !getFd || !runDue)
            throw std::runtime_error("the library lacks its entry points");
    }
    ~Library() { Platform::closeLibrary(m_handle); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    PluginCoreCallbackFunction callback = nullptr;
    int (*getFd)() = nullptr;
    int (*runDue)() = nullptr;

private:
    void* m_handle;
};

class Instance {
public:
    Instance(const Library& library, bool activate, std::int32_t blockFrames)
        : m_callback(library.callback)
        , m_instance(BenchSupport::createProductInstance(m_callback, kApi, kRate)) {
        Int32Record hint{blockFrames};
        call(38, 1, &hint);
        if (activate)
            call(5, 1, nullptr);
    }
    ~Instance() {
        call(6, 1, nullptr);
        call(7, 1, nullptr);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::int32_t call(std::uint32_t selector, std::uint32_t context, void* args) {
        return m_callback(kApi, selector, context, m_instance, args);
    }

private:
    PluginCoreCallbackFunction m_callback;
    PluginCore* m_instance;
};

// One thread's counters from /proc/self/task/<tid>.
struct TaskSample {
    std::string name;
    // Voluntary context switches: each is a sleep the thread woke from.
    std::uint64_t switches = 0;
    // Involuntary ones: the thread was preempted, which says more about the
    // machine's load than about the thread.
    std::uint64_t preemptions = 0;
    std::uint64_t cpuTicks = 0;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<int> listNumbers(const char* folder) {
    std::vector<int> numbers;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                numbers.push_back(std::atoi(entry->d_name));
        }
        closedir(dir);
    }
    return numbers;
}

std::uint64_t statusField(const std::string& status, const std::string& key) {
    const auto at = status.find(key + ":");
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + key.size() + 1, nullptr, 10);
}

std::map<int, TaskSample> sampleTasks() {
    std::map<int, TaskSample> tasks;
    for (const int tid : listNumbers("/proc/self/task")) {
        const std::string folder = "/proc/self/task/" + std::to_string(tid) + "/";
        const std::string status = readFile(folder + "status");
        const std::string stat = readFile(folder + "stat");
        if (status.empty() || stat.empty())
            continue;
        TaskSample sample;
        sample.switches = statusField(status, "\nvoluntary_ctxt_switches");
        sample.preemptions = statusField(status, "nonvoluntary_ctxt_switches");
        // The name is in parentheses and may hold spaces: the fields count
        // from the last closing one; utime and stime are fields 14 and 15.
        const auto close = stat.rfind(')');
        const auto open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        sample.name = stat.substr(open + 1, close - open - 1);
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        std::uint64_t utime = 0;
        std::uint64_t stime = 0;
        for (int index = 3; fields >> field; ++index) {
            if (index == 14)
                utime = std::strtoull(field.c_str(), nullptr, 10);
            if (index == 15) {
                stime = std::strtoull(field.c_str(), nullptr, 10);
                break;
            }
        }
        sample.cpuTicks = utime + stime;
        tasks[tid] = sample;
    }
    return tasks;
}

std::size_t descriptorCount() {
    return listNumbers("/proc/self/fd").size();
}

// Drives the plug-in's run loop as a host's user-interface thread does,
// until the time is up.
void runHostLoop(const Library& library, double seconds) {
    const int fd = library.getFd();
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int timeout = library.runDue();
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
        const int wait =
            timeout < 0 ? static_cast<int>(left) : std::min<int>(timeout, static_cast<int>(left));
        Platform::waitReadable(fd, wait);
        timeout = library.runDue();
    }
}

// The counters of the threads that were not there at the baseline (the
// instances' own) and of this thread, over a window.
struct Window {
    std::set<int> baseline;
    int uiThread = 0;
    std::map<int, TaskSample> start;

    void begin() { start = sampleTasks(); }

    struct Totals {
        double switches = 0;
        double preemptions = 0;
        double uiSwitches = 0;
        double cpuTicks = 0;
        double linkSwitches = 0;
    };
    Totals end() const {
        Totals totals;
        for (const auto& [tid, now] : sampleTasks()) {
            const auto before = start.find(tid);
            const bool counted = tid == uiThread || baseline.count(tid) == 0;
            if (before == start.end() || !counted)
                continue;
            const double switches = double(now.switches - before->second.switches);
            totals.switches += switches;
            totals.preemptions += double(now.preemptions - before->second.preemptions);
            totals.cpuTicks += double(now.cpuTicks - before->second.cpuTicks);
            if (tid == uiThread)
                totals.uiSwitches += switches;
            if (now.name == "Audio Link")
                totals.linkSwitches += switches;
        }
        return totals;
    }
};

std::set<int> currentTasks() {
    std::set<int> tids;
    for (const int tid : listNumbers("/proc/self/task"))
        tids.insert(tid);
    return tids;
}

void BM_IdleInstances(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool companion = state.range(1) != 0;
    const bool activate = state.range(2) != 0;
    const double seconds = windowSeconds();
    for (auto _ : state) {
        std::unique_ptr<EditorThread> editor;
        try {
            if (companion) {
                editor = std::make_unique<EditorThread>(TestEditor::EditorOptions{});
                editor->serve();
            }
            Library library;
            library.getFd();
            Window window;
            window.uiThread = static_cast<int>(gettid());
            window.baseline = currentTasks();
            const std::size_t threadsBefore = window.baseline.size();
            const std::size_t fdsBefore = descriptorCount();
            std::vector<std::unique_ptr<Instance>> instances;
            for (std::size_t i = 0; i < count; ++i)
                instances.push_back(std::make_unique<Instance>(library, activate, 512));
            runHostLoop(library, kWarmUpSeconds);
            const double threads = double(currentTasks().size() - threadsBefore);
            const double fds = double(descriptorCount() - fdsBefore);

            const auto begin = Clock::now();
            window.begin();
            runHostLoop(library, seconds);
            const Window::Totals totals = window.end();
            const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
            state.SetIterationTime(elapsed);

            const double n = double(count);
            const double tickMs = 1000.0 / double(sysconf(_SC_CLK_TCK));
            state.counters["wakeups_per_s_instance"] = totals.switches / elapsed / n;
            state.counters["ui_wakeups_per_s"] = totals.uiSwitches / elapsed;
            state.counters["preempted_per_s_instance"] = totals.preemptions / elapsed / n;
            state.counters["cpu_ms_per_s"] = totals.cpuTicks * tickMs / elapsed;
            state.counters["threads_per_instance"] = threads / n;
            state.counters["fds_per_instance"] = fds / n;
            instances.clear();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

// The host's device thread: 512-frame blocks at 48 kHz, asleep in between.
class Device {
public:
    Device(Instance& instance, std::int32_t frames)
        : m_thread([this, &instance, frames] { play(instance, frames); }) {}
    ~Device() {
        m_stop = true;
        m_thread.join();
    }

private:
    void play(Instance& instance, std::int32_t frames) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
        float* channels[] = {left.data(), right.data()};
        ProcessRecord record{};
        record.frames = frames;
        record.channels = channels;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(frames) / double(kRate)));
        auto next = Clock::now();
        while (!m_stop) {
            next += period;
            std::this_thread::sleep_until(next);
            instance.call(22, 0, &record);
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_StreamingLink(benchmark::State& state) {
    constexpr std::int32_t kFrames = 512;
    const double seconds = windowSeconds();
    for (auto _ : state) {
        try {
            EditorThread editor{TestEditor::EditorOptions{}};
            editor.serve();
            Library library;
            library.getFd();
            Window window;
            window.uiThread = static_cast<int>(gettid());
            window.baseline = currentTasks();
            Instance instance(library, true, kFrames);
            Device device(instance, kFrames);
            runHostLoop(library, kWarmUpSeconds);

            const auto begin = Clock::now();
            const std::uint64_t requestsBefore = editor.server().requestCount();
            window.begin();
            runHostLoop(library, seconds);
            const Window::Totals totals = window.end();
            const double requests = double(editor.server().requestCount() - requestsBefore);
            const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
            state.SetIterationTime(elapsed);
            state.counters["link_wakeups_per_s"] = totals.linkSwitches / elapsed;
            state.counters["requests_per_s"] = requests / elapsed;
            state.counters["cpu_ms_per_s"] =
                totals.cpuTicks * 1000.0 / double(sysconf(_SC_CLK_TCK)) / elapsed;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void registerAll() {
    for (const std::int64_t activated : {1, 0}) {
        for (const std::int64_t count : {1, 32, 128}) {
            for (const std::int64_t companion : {0, 1}) {
                // The instances that were never activated only at the largest count.
                if (!activated && count != 128)
                    continue;
                benchmark::RegisterBenchmark("BM_IdleInstances", BM_IdleInstances)
                    ->Args({count, companion, activated})
                    ->ArgNames({"instances", "editor", "active"})
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
            }
        }
    }
    benchmark::RegisterBenchmark("BM_StreamingLink", BM_StreamingLink)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

const bool g_registered = (registerAll(), true);

} // namespace
