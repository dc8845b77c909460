#include "kvbase/util/ConfigFile.h"
#include "platform/WriteBehind.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// What one setting costs its caller: Util::ConfigFile::setUInt, as a slider
// written on change and a console line set a value, into a document of a
// few values in a settings folder of its own on the disk of the working
// folder (not /tmp, which may be memory), against the store that the
// process shares. BM_ReadSetting reads the same value back, the floor: the
// work a write does on the caller's side beside it (finding and judging the
// folder, the document as the process sees it) is the same work.
//
// A write is handed to the process's writer, which replaces the document
// behind the caller; the time per write is the caller's (wall and CPU). The
// benchmark waits for the writer at the end of each run, outside the
// measured time.
//
//   build/bin/bench_SettingWrite

namespace {

class SettingsFolder {
public:
    SettingsFolder() {
        std::string pattern = (std::filesystem::current_path() / "kv-bench-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
        ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    }
    ~SettingsFolder() {
        Platform::flushWritesBehind(std::chrono::seconds(30));
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

private:
    std::string m_root;
};

void BM_WriteSetting(benchmark::State& state) {
    SettingsFolder folder;
    Util::ConfigFile store("SOFTWARE/Quorlan/Bench");
    for (unsigned int i = 0; i < 8; ++i)
        store.setUInt("Other" + String::number(i), i);
    unsigned int value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.setUInt("DesignAidGuideImageOpacity", ++value % 101));
    // Outside the measured time: the loop is over.
    Platform::flushWritesBehind(std::chrono::seconds(30));
}
BENCHMARK(BM_WriteSetting)->Unit(benchmark::kMicrosecond);

void BM_ReadSetting(benchmark::State& state) {
    SettingsFolder folder;
    Util::ConfigFile store("SOFTWARE/Quorlan/Bench");
    for (unsigned int i = 0; i < 8; ++i)
        store.setUInt("Other" + String::number(i), i);
    store.setUInt("DesignAidGuideImageOpacity", 50);
    Platform::flushWritesBehind(std::chrono::seconds(30));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.getUInt("DesignAidGuideImageOpacity", 0));
}
BENCHMARK(BM_ReadSetting)->Unit(benchmark::kMicrosecond);

} // namespace
