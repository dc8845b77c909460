// Loading the plug-in library in a fresh process, as a host does when it
// scans or opens it: dlopen with every symbol bound, timed inside a new
// process (bench/load-child: a C++ program with nothing else loaded), beside
// the floor of libzmq alone. Warm: the files are in the page cache. Cold:
// every file the load mapped is dropped from the page cache first
// (posix_fadvise), so the loader reads it from the disk again. The counters
// "loaded_ms" and "mapped_MB" are the child's own measure, without the cost
// of starting it; "first_call_ms" is the first call after the load, the
// product's description as a scan asks for it: the host's library answers it
// without its core. The core's own load and first call, at which it starts,
// are what the first call the library hands over adds.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ChildLoad {
    bool ok = false;
    double ms = 0;
    double firstCallMs = 0;
    double mappedBytes = 0;
    std::vector<std::string> files;
};

ChildLoad loadInNewProcess(const std::string& library, bool describe) {
    ChildLoad result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string program = KV_LOAD_CHILD;
    std::string path = library;
    std::string call = "describe";
    char* argv[] = {program.data(), path.data(), describe ? call.data() : nullptr, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return result;
    int status = 0;
    ::waitpid(child, &status, 0);
    std::istringstream lines(output);
    std::string key;
    while (lines >> key) {
        if (key == "ms")
            lines >> result.ms;
        else if (key == "first_call_ms")
            lines >> result.firstCallMs;
        else if (key == "mapped")
            lines >> result.mappedBytes;
        else if (key == "file") {
            std::string file;
            lines >> file;
            result.files.push_back(file);
        } else
            break;
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void dropFromPageCache(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void measureLoad(benchmark::State& state, const std::string& library, bool cold, bool describe = false) {
    ChildLoad first = loadInNewProcess(library, describe);
    if (!first.ok) {
        state.SkipWithError(("cannot load " + library).c_str());
        return;
    }
    double totalMs = 0;
    double firstCallMs = 0;
    double mapped = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromPageCache(first.files);
            state.ResumeTiming();
        }
        const ChildLoad load = loadInNewProcess(library, describe);
        totalMs += load.ms;
        firstCallMs += load.firstCallMs;
        mapped = load.mappedBytes;
    }
    state.counters["loaded_ms"] = benchmark::Counter(totalMs / static_cast<double>(state.iterations()));
    if (describe)
        state.counters["first_call_ms"] =
            benchmark::Counter(firstCallMs / static_cast<double>(state.iterations()));
    state.counters["mapped_MB"] = benchmark::Counter(mapped / 1048576.0);
    state.counters["files"] = benchmark::Counter(static_cast<double>(first.files.size()));
}

void BM_LoadPluginWarm(benchmark::State& state) {
    measureLoad(state, KV_PLUGIN_LIBRARY, false, true);
}
BENCHMARK(BM_LoadPluginWarm)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadPluginCold(benchmark::State& state) {
    measureLoad(state, KV_PLUGIN_LIBRARY, true);
}
BENCHMARK(BM_LoadPluginCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadPluginCoreWarm(benchmark::State& state) {
    measureLoad(state, KV_PLUGIN_CORE_LIBRARY, false, true);
}
BENCHMARK(BM_LoadPluginCoreWarm)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadPluginCoreCold(benchmark::State& state) {
    measureLoad(state, KV_PLUGIN_CORE_LIBRARY, true);
}
BENCHMARK(BM_LoadPluginCoreCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// The desktop module alone (the X11 window system and the fonts, with the
// libraries they link): at most what the first window or font adds to a
// process that has loaded the plug-in library, which has the C++ runtime
// loaded already.
void BM_LoadDesktopModuleWarm(benchmark::State& state) {
    measureLoad(state, KV_DESKTOP_MODULE, false);
}
BENCHMARK(BM_LoadDesktopModuleWarm)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadDesktopModuleCold(benchmark::State& state) {
    measureLoad(state, KV_DESKTOP_MODULE, true);
}
BENCHMARK(BM_LoadDesktopModuleCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: libzmq and what it needs, the one dependency every load needs.
void BM_LoadZmqWarm(benchmark::State& state) {
    measureLoad(state, "libzmq.so.5", false);
}
BENCHMARK(BM_LoadZmqWarm)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadZmqCold(benchmark::State& state) {
    measureLoad(state, "libzmq.so.5", true);
}
BENCHMARK(BM_LoadZmqCold)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
