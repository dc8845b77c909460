#include "console/profiler/BufferProfiler.h"
#include "console/profiler/BufferProfilerRegistry.h"

#include "kvbase/util/ConfigFile.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using DSP::BufferProfiler;
using DSP::BufferProfilerRegistry;

// The audio thread logs buffers numbered 1, 2, 3, ... while another thread
// clears the log, copies it and changes the settings. Within one log the
// numbers always follow each other, so a copy that mixed two logs (a clear
// overtaking the copy) or held half an entry shows as a gap or a stray value.
TEST(BufferProfilerThreads, CopiesSeenFromAnotherThreadAreNeverTorn) {
    TempSettingsHome home;
    Util::ConfigFile(BufferProfilerRegistry::settingsKeyPath)
        .setBool(BufferProfilerRegistry::perfLoggingValue, true);
    BufferProfilerRegistry registry{String(BufferProfilerRegistry::settingsKeyPath)};
    BufferProfiler profiler(String("Plugin"), checked_value<unsigned int>(), 48000.0f,
                            checked_value<String>(), registry);
    ASSERT_EQ(profiler.capacity(), BufferProfiler::logCapacity);

    constexpr unsigned int buffers = 2000000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (unsigned int frames = 1; frames <= buffers; ++frames) {
            profiler.beginBuffer(frames, true);
            profiler.endBuffer();
        }
        done = true;
    });

    std::vector<BufferProfiler::Result> out;
    unsigned int copies = 0;
    unsigned int nonEmpty = 0;
    bool more = true;
    while (more) {
        // One last copy after the audio thread has ended.
        more = !done.load();
        // A clear right before the copy lands, now and then, while the copy
        // is under way.
        if (copies % 2 == 0)
            registry.clearLogs();
        // These write the settings file, so not too often.
        if (copies % 256 == 0) {
            registry.setDropoutThreshold(copies % 512 ? 50.0f : 85.0f);
            registry.setDropoutAlerts(copies % 768 == 0);
        }
        const bool notFull = profiler.copyResults(out);
        ++copies;
        EXPECT_EQ(notFull, out.size() < BufferProfiler::logCapacity);
        if (out.empty())
            continue;
        ++nonEmpty;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i].frames, out.front().frames + i) << "copy " << copies << ", entry " << i;
            ASSERT_TRUE(std::isfinite(out[i].elapsed) && out[i].elapsed >= 0.0f);
        }
        ASSERT_LE(out.back().frames, buffers);
    }
    audio.join();
    EXPECT_GT(nonEmpty, 0u);
}

} // namespace
