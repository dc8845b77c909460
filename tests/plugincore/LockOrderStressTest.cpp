// The instance's two locks under a host that changes the sample rate from
// its audio thread while its user-interface thread flushes and settles: both
// loops take the locks in one order, so neither ever waits for the other for
// good. A ThreadSanitizer run of this suite also sees every order taken.

#include "PluginFixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace PluginTest {
namespace {

class LockOrderStress : public PluginFixture {};

// A hang is the failure this test looks for; rather than leave it to the
// test runner's time-out, a watchdog ends the program with a message when
// the loops have not finished long after they should have. The bound says
// nothing about speed: the loops need a small fraction of it on any machine.
class HangWatchdog {
public:
    explicit HangWatchdog(const char* what)
        : m_thread([this, what] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::minutes(5), [this] { return m_finished; })) {
                  std::fprintf(stderr, "LockOrderStress: %s did not finish: the locks deadlocked\n", what);
                  std::_Exit(1);
              }
          }) {}
    ~HangWatchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

TEST_F(LockOrderStress, RateChangesOnTheAudioThreadAgainstFlushesOnTheInterfaceThread) {
    create(44100.0f);
    constexpr int kRateChanges = 600;
    std::atomic<bool> audioDone{false};
    std::atomic<int> interfaceRounds{0};
    std::atomic<int> failures{0};

    HangWatchdog watchdog("the rate changes and the flushes");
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
