#include "ProductInstance.h"
#include "platform/DynamicLoader.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"

#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

// Instances side by side, as a host with several tracks runs them: N
// instances of the plug-in library, each processed (selector 22) by a host
// thread of its own, against one instance processed by one thread in the
// same run. Separate instances share nothing a block needs, so each thread
// should keep most of the lone thread's rate.
//
// BM_InstancesFlatOut/N/frames/reader: every thread processes its instance
// as fast as it can for a second, after the lone thread did the same; the
// counters are the lone thread's blocks a second (single_Mblocks_s), the
// slowest of the N threads' (slowest_Mblocks_s) and their ratio
// (slowest_share). With reader 1 one more host thread reads a list value
// (selector 14, context 1) of every instance in a loop meanwhile, and its
// calls a second are reported (reader_Mcalls_s).
//
// BM_InstancesRealTime/N/frames/reader: each thread calls once per block
// period at 48 kHz, asleep in between as a device thread is, for 3 seconds.
// The audio threads' ids are printed on standard error, so that a count of
// their system calls can be taken from outside:
//
//   strace -f -e trace=futex -o futex.log build/bin/bench_InstancesOnThreads --benchmark_filter=RealTime
//
// The plug-in's link to the editor finds no editor here: the blocks are the
// silence of an instance that waits for one, the same work in every thread.

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kApi = 1079;
constexpr double kRate = 48000.0;

class Library {
public:
    Library()
        : m_handle(Platform::openLibrary(KV_PLUGIN_LIBRARY)) {
        if (!m_handle)
            throw std::runtime_error("cannot load " KV_PLUGIN_LIBRARY);
        m_callback = reinterpret_cast<PluginCoreCallbackFunction>(
            Platform::librarySymbol(m_handle, "PluginCoreCallback"));
    }
    ~Library() { Platform::closeLibrary(m_handle); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    PluginCoreCallbackFunction callback() const { return m_callback; }

private:
    void* m_handle;
    PluginCoreCallbackFunction m_callback = nullptr;
};

// Made and activated on the calling thread, their user-interface thread.
class Instances {
public:
    Instances(const Library& library, int count, std::int32_t frames)
        : m_callback(library.callback()) {
        for (int i = 0; i < count; ++i) {
            PluginCore* instance =
                BenchSupport::createProductInstance(m_callback, kApi, static_cast<float>(kRate));
            m_instances.push_back(instance);
            Int32Record hint{frames};
            m_callback(kApi, 38, 1, instance, &hint);
            m_callback(kApi, 5, 1, instance, nullptr);
        }
    }
    ~Instances() {
        for (PluginCore* instance : m_instances) {
            m_callback(kApi, 6, 1, instance, nullptr);
            m_callback(kApi, 7, 1, instance, nullptr);
        }
    }
    Instances(const Instances&) = delete;
    Instances& operator=(const Instances&) = delete;

    PluginCore* operator[](std::size_t i) const { return m_instances[i]; }
    std::size_t size() const { return m_instances.size(); }
    PluginCoreCallbackFunction callback() const { return m_callback; }

private:
    PluginCoreCallbackFunction m_callback;
    std::vector<PluginCore*> m_instances;
};

// One host thread's block: the two channels of the instances'
// configuration, processed in place.
class Block {
public:
    explicit Block(std::int32_t frames)
        : m_samples(static_cast<std::size_t>(frames) * 2) {
        m_channels[0] = m_samples.data();
        m_channels[1] = m_samples.data() + frames;
        m_record.frames = frames;
        m_record.channels = m_channels;
    }
    std::int32_t process(PluginCoreCallbackFunction callback, PluginCore* instance) {
        return callback(kApi, 22, 0, instance, &m_record);
    }

private:
    std::vector<float> m_samples;
    float* m_channels[2] = {};
    ProcessRecord m_record{};
};

// The host thread that reads a list value of every instance, over and over.
class ListReader {
public:
    ListReader(const Instances& instances, bool run) {
        if (!run)
            return;
        m_thread = std::thread([this, &instances] {
            std::int64_t calls = 0;
            const auto start = Clock::now();
            while (!m_stop.load(std::memory_order_relaxed)) {
                for (std::size_t i = 0; i < instances.size(); ++i) {
                    ParameterValueRecord record{0, 0.0f};
                    instances.callback()(kApi, 14, 1, instances[i], &record);
                }
                calls += static_cast<std::int64_t>(instances.size());
            }
            m_callsPerSecond =
                static_cast<double>(calls) / std::chrono::duration<double>(Clock::now() - start).count();
        });
    }
    ~ListReader() { stop(); }
    // Stops the reader; its calls a second, 0 when none ran.
    double stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_callsPerSecond;
    }
    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

private:
    std::atomic<bool> m_stop{false};
    double m_callsPerSecond = 0.0;
    std::thread m_thread;
};

// Blocks a second of one thread processing `instance` flat out for `seconds`,
// once `go` is set.
double flatOutRate(const Instances& instances, std::size_t index, std::int32_t frames, double seconds,
                   const std::atomic<bool>& go) {
    Block block(frames);
    while (!go.load(std::memory_order_acquire))
        std::this_thread::yield();
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::int64_t blocks = 0;
    auto now = start;
    while (now < end) {
        for (int i = 0; i < 64; ++i)
            block.process(instances.callback(), instances[index]);
        blocks += 64;
        now = Clock::now();
    }
    return static_cast<double>(blocks) / std::chrono::duration<double>(now - start).count();
}

// Runs one flat-out thread per instance at once; answers each one's rate.
std::vector<double> flatOutRates(const Instances& instances, std::int32_t frames, double seconds) {
    std::vector<double> rates(instances.size());
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < instances.size(); ++i)
        threads.emplace_back([&, i] { rates[i] = flatOutRate(instances, i, frames, seconds, go); });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    return rates;
}

void BM_InstancesFlatOut(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto frames = static_cast<std::int32_t>(state.range(1));
    const bool reader = state.range(2) != 0;
    try {
        const Library library;
        const Instances lone(library, 1, frames);
        const Instances instances(library, count, frames);
        for (auto _ : state) {
            const double single = flatOutRates(lone, frames, 1.0).front();
            std::vector<double> rates;
            double readerCalls = 0.0;
            {
                ListReader reading(instances, reader);
                rates = flatOutRates(instances, frames, 1.0);
                readerCalls = reading.stop();
            }
            double slowest = rates.front();
            double total = 0.0;
            for (const double rate : rates) {
                slowest = std::min(slowest, rate);
                total += rate;
            }
            state.counters["single_Mblocks_s"] = single / 1e6;
            state.counters["slowest_Mblocks_s"] = slowest / 1e6;
            state.counters["mean_Mblocks_s"] = total / static_cast<double>(rates.size()) / 1e6;
            state.counters["slowest_share"] = slowest / single;
            if (reader)
                state.counters["reader_Mcalls_s"] = readerCalls / 1e6;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_InstancesRealTime(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto frames = static_cast<std::int32_t>(state.range(1));
    const bool reader = state.range(2) != 0;
    try {
        const Library library;
        const Instances instances(library, count, frames);
        for (auto _ : state) {
            const ListReader reading(instances, reader);
            std::atomic<std::int64_t> blocks{0};
            std::vector<long> ids(instances.size());
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < instances.size(); ++i)
                threads.emplace_back([&, i] {
                    ids[i] = static_cast<long>(::syscall(SYS_gettid));
                    Block block(frames);
                    const auto period = std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(frames / kRate));
                    const std::int64_t calls = static_cast<std::int64_t>(3.0 * kRate) / frames;
                    auto next = Clock::now();
                    for (std::int64_t n = 0; n < calls; ++n) {
                        next += period;
                        std::this_thread::sleep_until(next);
                        block.process(instances.callback(), instances[i]);
                    }
                    blocks += calls;
                });
            for (std::thread& thread : threads)
                thread.join();
            for (const long id : ids)
                std::fprintf(stderr, "audio thread %ld\n", id);
            state.counters["blocks"] = static_cast<double>(blocks.load());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void registerAll() {
    for (const std::int64_t frames : {64, 512})
        for (const std::int64_t count : {2, 6})
            for (const std::int64_t reader : {0, 1})
                benchmark::RegisterBenchmark("BM_InstancesFlatOut", &BM_InstancesFlatOut)
                    ->Args({count, frames, reader})
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
    for (const std::int64_t reader : {0, 1})
        benchmark::RegisterBenchmark("BM_InstancesRealTime", &BM_InstancesRealTime)
            ->Args({6, 64, reader})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
}

const bool g_registered = (registerAll(), true);

} // namespace
