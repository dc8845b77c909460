// The instance's two locks under a host that changes the sample rate from
// its audio thread while its user-interface thread flushes and settles: both
// loops take the locks in one order, so neither ever waits for the other for
// good. A ThreadSanitizer run of this suite also sees every order taken.

#include "PluginFixture.h"
#include "support/HangWatch.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace PluginTest {
namespace {

class LockOrderStress : public PluginFixture {};

TEST_F(LockOrderStress, RateChangesOnTheAudioThreadAgainstFlushesOnTheInterfaceThread) {
    create(44100.0f);
    constexpr int kRateChanges = 600;
    std::atomic<bool> audioDone{false};
    std::atomic<int> interfaceRounds{0};
    std::atomic<int> failures{0};

    // A hang is the failure this test looks for; rather than leave it to the
    // test runner's time-out, the watch ends the program with a message. The
    // bound says nothing about speed: the loops need a small fraction of it.
    const TestSupport::HangWatch watch("the rate changes and the flushes: the locks deadlocked",
                                       std::chrono::minutes(5));
    std::thread interfaceThread([&] {
        Int32Record flushed{};
        ProcessingModesRecord settle{};
        settle.flagA = 1;
        ProcessingModesRecord plain{};
        while (!audioDone.load()) {
            if (call(19, 1, &flushed) != HostCallbackOk || call(20, 1, &settle) != HostCallbackOk ||
                call(20, 1, &plain) != HostCallbackOk)
                failures.fetch_add(1);
            interfaceRounds.fetch_add(1);
        }
    });

    // The audio thread starts once the other loop runs, so that the two
    // overlap from the first rate change on.
    while (interfaceRounds.load() == 0)
        std::this_thread::yield();
    StereoBuffers buffers(64);
    for (int i = 0; i < kRateChanges; ++i) {
        SampleRateRecord record{i % 2 == 0 ? 48000.0f : 44100.0f, kStereo};
        if (call(17, 0, &record) != HostCallbackOk || processBlock(64, buffers.pointers) != HostCallbackOk)
            failures.fetch_add(1);
    }
    audioDone.store(true);
    interfaceThread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(interfaceRounds.load(), 0);
    EXPECT_EQ(m_plugin->sampleRate(), 44100.0f);
    EXPECT_FALSE(m_plugin->IsBusy());
    EXPECT_FALSE(m_plugin->isReconfiguring());
}

} // namespace
} // namespace PluginTest
