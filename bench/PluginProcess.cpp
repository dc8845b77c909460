#include "EditorOptions.h"
#include "ElementParameterRecord.h"
#include "ProductInstance.h"
#include "platform/DynamicLoader.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "tests/support/EditorThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

// Selector 22 as an audio device calls it: one call per block period (32,
// 64, 512 or 2048 stereo frames at 48 kHz), the thread asleep in between, as
// a device thread is, with the editor's audio streaming in all the while. The
// plug-in library is loaded as a wrapper loads it; the test editor's server
// streams its tone on the plug-in's fixed endpoint from a thread of this
// program, and the plug-in's link thread takes the replies in and sends the
// requests, so every timed call is one a host would make. Every call is
// timed: the median, the 99th percentile and the largest are reported
// (median_ns, p99_ns, max_ns), beside the same figures for a memcpy of the
// block's samples under the same pacing, the floor.
//
//   build/bin/bench_PluginProcess --benchmark_counters_tabular=true

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kApi = 1079;
constexpr double kRate = 48000.0;
constexpr std::int32_t kStreaming = 3;
// Seconds of audio each paced benchmark plays.
constexpr double kSeconds = 20.0;

class PluginUnderTest {
public:
    explicit PluginUnderTest(std::int32_t blockFrames)
        : m_library(Platform::openLibrary(KV_PLUGIN_LIBRARY)) {
        if (!m_library)
            throw std::runtime_error("cannot load " KV_PLUGIN_LIBRARY);
        m_callback = reinterpret_cast<PluginCoreCallbackFunction>(
            Platform::librarySymbol(m_library, "PluginCoreCallback"));
        m_instance = BenchSupport::createProductInstance(m_callback, kApi, static_cast<float>(kRate));
        Int32Record hint{blockFrames};
        call(38, 1, &hint);
        call(5, 1, nullptr);
        findState();
    }
    ~PluginUnderTest() {
        if (m_instance) {
            call(6, 1, nullptr);
            call(7, 1, nullptr);
        }
        Platform::closeLibrary(m_library);
    }

    std::int32_t call(std::uint32_t selector, std::uint32_t context, void* args) {
        return m_callback(kApi, selector, context, m_instance, args);
    }

    std::int32_t state() {
        ParameterValueRecord record{m_stateIndex, 0.0f};
        call(14, 0, &record);
        return static_cast<std::int32_t>(std::lround(record.value));
    }

    // Lets the link connect and fill the buffer; a call without frames posts
    // the state the host then reads.
    bool waitForAudio(std::chrono::milliseconds bound) {
        const auto deadline = Clock::now() + bound;
        Int32Record latency{};
        while (state() != kStreaming) {
            if (Clock::now() > deadline)
                return false;
            call(19, 0, &latency);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    void findState() {
        Int32Record count{};
        call(12, 1, &count);
        std::vector<TestHost::ElementParameterRecord> records(
            static_cast<std::size_t>(std::max(count.value, 0)));
        DescribeParametersRecord describe{count.value, {}, records.data()};
        call(13, 1, &describe);
        for (std::size_t i = 0; i < records.size(); ++i)
            if (std::strcmp(records[i].name, "Monitor Monitor State") == 0)
                m_stateIndex = static_cast<std::int32_t>(i);
    }

    void* m_library;
    PluginCoreCallbackFunction m_callback = nullptr;
    PluginCore* m_instance = nullptr;
    std::int32_t m_stateIndex = 0;
};

// Sorted copies' median, 99th percentile and largest, as counters.
void reportSpread(benchmark::State& state, std::vector<double>& nanoseconds) {
    if (nanoseconds.empty())
        return;
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const std::size_t n = nanoseconds.size();
    state.counters["median_ns"] = nanoseconds[n / 2];
    state.counters["p99_ns"] = nanoseconds[std::min(n - 1, n * 99 / 100)];
    state.counters["max_ns"] = nanoseconds.back();
}

// Sleeps until the next block is due, as a device thread waits for its
// interrupt; the wait is never timed.
class DevicePacing {
public:
    explicit DevicePacing(std::int64_t frames)
        : m_period(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(static_cast<double>(frames) / kRate)))
        , m_next(Clock::now()) {}
    void waitForNextBlock() {
        m_next += m_period;
        std::this_thread::sleep_until(m_next);
    }

private:
    Clock::duration m_period;
    Clock::time_point m_next;
};

std::int64_t pacedCalls(std::int64_t frames) {
    return static_cast<std::int64_t>(kSeconds * kRate) / frames;
}

void BM_PacedProcess(benchmark::State& state) {
    const std::int64_t frames = state.range(0);
    std::unique_ptr<EditorThread> editor;
    std::unique_ptr<PluginUnderTest> plugin;
    try {
        // The editor's default options: its tone on the plug-in's endpoint.
        editor = std::make_unique<EditorThread>(TestEditor::EditorOptions{});
        editor->serve();
        plugin = std::make_unique<PluginUnderTest>(static_cast<std::int32_t>(frames));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (!plugin->waitForAudio(std::chrono::seconds(5))) {
        state.SkipWithError("the editor's audio did not arrive");
        return;
    }
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    float* channels[] = {left.data(), right.data()};
    ProcessRecord record{};
    record.frames = static_cast<std::int32_t>(frames);
    record.channels = channels;
    std::uint64_t shortBlocks = 0;
    std::vector<double> nanoseconds;
    nanoseconds.reserve(static_cast<std::size_t>(pacedCalls(frames)));
    DevicePacing pacing(frames);
    for (auto _ : state) {
        pacing.waitForNextBlock();
        const auto start = Clock::now();
        plugin->call(22, 0, &record);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        if (left.back() == 0.0f && right.back() == 0.0f)
            ++shortBlocks;
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["short_blocks"] = static_cast<double>(shortBlocks);
    reportSpread(state, nanoseconds);
    state.SetBytesProcessed(state.iterations() * frames * 2 * static_cast<std::int64_t>(sizeof(float)));
}

// The floor: the block's samples copied under the same pacing, so that the
// copy meets the caches as cold as the plug-in's call does.
void BM_PacedMemcpy(benchmark::State& state) {
    const std::int64_t frames = state.range(0);
    const std::vector<float> source(static_cast<std::size_t>(frames * 2), 0.25f);
    std::vector<float> target(source.size());
    std::vector<double> nanoseconds;
    nanoseconds.reserve(static_cast<std::size_t>(pacedCalls(frames)));
    DevicePacing pacing(frames);
    for (auto _ : state) {
        pacing.waitForNextBlock();
        const auto start = Clock::now();
        std::memcpy(target.data(), source.data(), source.size() * sizeof(float));
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    reportSpread(state, nanoseconds);
    state.SetBytesProcessed(state.iterations() * frames * 2 * static_cast<std::int64_t>(sizeof(float)));
}

void registerPaced() {
    for (const std::int64_t frames : {32, 64, 512, 2048}) {
        for (auto* function : {&BM_PacedProcess, &BM_PacedMemcpy}) {
            const char* name = function == &BM_PacedProcess ? "BM_PacedProcess" : "BM_PacedMemcpy";
            benchmark::RegisterBenchmark(name, function)
                ->Arg(frames)
                ->UseManualTime()
                ->Iterations(pacedCalls(frames))
                ->Unit(benchmark::kNanosecond);
        }
    }
}

const bool g_registered = (registerPaced(), true);

} // namespace
