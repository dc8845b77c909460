#include "EditorOptions.h"
#include "ElementParameterRecord.h"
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

// One host block through the whole plug-in: selector 22 with 512 stereo
// frames, as a wrapper calls it, from the exported entry down to the monitor
// element copying buffered audio into the host's buffers (and pumping the
// audio link on the way). The floor is a memcpy of the block's 4 KiB.
//
// The plug-in library is loaded as a wrapper loads it. The test editor's
// server streams its tone on the plug-in's fixed endpoint from a thread of
// this program. Between timed calls, outside the timing, the bench lets the
// plug-in pump its link (selector 19 drains and pumps without playing) until
// "Monitor State" reads Streaming: connected, no request outstanding, which
// the plug-in reaches only with more than a block buffered. So every timed
// call plays buffered audio, and the calls that bring the buffer below its
// low-water mark also send the next request, as they do in a real host.

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kApi = 1079;
constexpr std::uint32_t kBlock = 512;
constexpr std::int32_t kStreaming = 3;

std::int32_t answerNothing(std::int32_t, std::int32_t, std::int32_t, void*, void*) {
    return 1;
}

class PluginUnderTest {
public:
    PluginUnderTest()
        : m_library(Platform::openLibrary(KV_PLUGIN_LIBRARY)) {
        if (!m_library)
            throw std::runtime_error("cannot load " KV_PLUGIN_LIBRARY);
        m_callback = reinterpret_cast<PluginCoreCallbackFunction>(
            Platform::librarySymbol(m_library, "PluginCoreCallback"));
        auto record = std::make_unique<CreateRecord>();
        std::memset(record.get(), 0, sizeof *record);
        record->callback = &answerNothing;
        std::strcpy(record->key.name, "De6Redariz");
        record->key.format = 11;
        record->instanceOut = &m_instance;
        record->sampleRate = 48000.0f;
        record->channelConfiguration = 1;
        if (!m_callback || m_callback(kApi, 1, 1, nullptr, record.get()) != 0 || !m_instance)
            throw std::runtime_error("the library made no instance");
        Int32Record hint{static_cast<std::int32_t>(kBlock)};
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

    // Pumps the link without playing until the plug-in has audio buffered.
    bool waitForAudio(std::chrono::milliseconds bound) {
        const auto deadline = Clock::now() + bound;
        Int32Record latency{};
        while (state() != kStreaming) {
            if (Clock::now() > deadline)
                return false;
            call(19, 0, &latency);
            std::this_thread::yield();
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

void BM_PluginProcess(benchmark::State& state) {
    std::unique_ptr<EditorThread> editor;
    std::unique_ptr<PluginUnderTest> plugin;
    try {
        // The editor's default options: its tone on the plug-in's endpoint.
        editor = std::make_unique<EditorThread>(TestEditor::EditorOptions{});
        editor->serve();
        plugin = std::make_unique<PluginUnderTest>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[] = {left.data(), right.data()};
    ProcessRecord record{};
    record.frames = static_cast<std::int32_t>(kBlock);
    record.channels = channels;
    std::uint64_t shortBlocks = 0;
    // On a shared machine a call now and then loses the processor half way;
    // the median says what one call costs, the mean what it cost here.
    std::vector<double> nanoseconds;
    nanoseconds.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        if (!plugin->waitForAudio(std::chrono::seconds(5))) {
            state.SkipWithError("the editor's audio did not arrive");
            break;
        }
        const auto start = Clock::now();
        plugin->call(22, 0, &record);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        if (left[kBlock - 1] == 0.0f && right[kBlock - 1] == 0.0f)
            ++shortBlocks;
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["short_blocks"] = static_cast<double>(shortBlocks);
    if (!nanoseconds.empty()) {
        std::sort(nanoseconds.begin(), nanoseconds.end());
        state.counters["median_ns"] = nanoseconds[nanoseconds.size() / 2];
        state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock * 2 * sizeof(float));
}
BENCHMARK(BM_PluginProcess)->UseManualTime()->Iterations(20000)->Unit(benchmark::kNanosecond);

void BM_MemcpyBlockFloor(benchmark::State& state) {
    std::vector<float> source(kBlock * 2, 0.25f), target(kBlock * 2);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock * 2 * sizeof(float));
}
BENCHMARK(BM_MemcpyBlockFloor)->Unit(benchmark::kNanosecond);

} // namespace
