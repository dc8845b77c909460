// Which addresses the host callback reaches: only instances that selector 1
// handed back, finished. A stale pointer answers 4 while another instance is
// being made at its address, after a create there failed, and however many
// addresses were used before; a delete from inside calls on the instance, at
// any depth, is left at once to the outermost of them.

#include "FakeProduct.h"

#include "platform/RunLoop.h"
#include "plugincore/HostCallbackDispatcher.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/InstanceCalls.h"
#include "plugincore/PluginCoreCallback.h"
#include "support/Flag.h"
#include "support/HangWatch.h"
#include "support/HostCreateRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t kPlacedFormat = 7020;
constexpr std::int32_t kHeapFormat = 7021;

// Holds the instance being made inside its constructor until the test lets
// it go.
struct Gate {
    void holdHere() {
        held.raise();
        opened.wait();
    }
    TestSupport::Flag held;
    TestSupport::Flag opened;
};

struct PlacedControls {
    Gate* gate = nullptr;
    bool failConstruction = false;
    std::atomic<bool> destroyed{false};
};

PlacedControls& placed() {
    static PlacedControls controls;
    return controls;
}

// Where every PlacedInstance is made: one block, so that each new instance
// takes the address of the one made before it, as a host's allocator often
// hands a freed block to the next instance.
alignas(std::max_align_t) unsigned char g_placedStorage[16384];

class PlacedInstance : public FakePluginCore {
public:
    PlacedInstance(WrapperCallbackFunction callback, void* userData, const String& text, const PluginKey& key)
        : FakePluginCore(callback, userData, text, key) {
        placed().destroyed = false;
        if (placed().gate)
            placed().gate->holdHere();
        if (placed().failConstruction)
            throw std::runtime_error("the instance's link cannot be made");
    }
    ~PlacedInstance() override { placed().destroyed = true; }

    static void* operator new(std::size_t size) {
        if (size > sizeof g_placedStorage)
            throw std::bad_alloc();
        return g_placedStorage;
    }
    static void operator delete(void*) noexcept {}
};

// PlacedInstance for kPlacedFormat, a FakePluginCore on the heap for
// kHeapFormat; unlike FakeFactory it notes nothing, as threads make
// instances at once.
class AddressTestFactory : public FakeFactory {
public:
    explicit AddressTestFactory(std::uint32_t format)
        : FakeFactory(format)
        , m_placed(format == kPlacedFormat) {}

    std::unique_ptr<PluginCore> createPlugin(WrapperCallbackFunction callback, void* userData,
                                             const String& instanceText, const PluginKey& key, float,
                                             std::int32_t, std::int32_t, bool) override {
        if (m_placed)
            return std::make_unique<PlacedInstance>(callback, userData, instanceText, key);
        return std::make_unique<FakePluginCore>(callback, userData, instanceText, key);
    }

private:
    const bool m_placed;
};

const bool g_addressTestFormatsClaimed = claimTestFormats(
    {kPlacedFormat, kHeapFormat}, [](std::uint32_t format) -> std::unique_ptr<PluginFactory> {
        return std::make_unique<AddressTestFactory>(format);
    });

std::int32_t call(PluginCore* instance, std::uint32_t selector, std::uint32_t context, void* args) {
    return PluginCoreCallback(PluginCore::kApiVersion, selector, context, instance, args);
}

PluginCore* create(std::int32_t format) {
    PluginCore* instance = nullptr;
    EXPECT_EQ(call(nullptr, 1, 0, TestSupport::hostCreateRecord(&instance, format, 48000.0f, 1).get()),
              HostCallbackOk);
    return instance;
}

// The calls a stale pointer makes in the cases below, with their records.
struct StaleCall {
    const char* name;
    std::uint32_t selector;
};
const StaleCall kStaleCalls[] = {{"the change signal", 39}, {"the latency", 18}, {"the parameter count", 8}};

std::int32_t callWithRecord(PluginCore* instance, std::uint32_t selector) {
    Int32Record record{};
    return call(instance, selector, 0, &record);
}

class PluginCoreCallbackInstanceAddress : public ::testing::Test {
protected:
    void TearDown() override {
        placed().gate = nullptr;
        placed().failConstruction = false;
        HostCallbackDispatcher::setHandOffTimeoutMs(HostCallbackDispatcher::kDefaultHandOffTimeoutMs);
    }

    // An instance made and deleted: the address a stale pointer holds, where
    // the next instance of the format will be made.
    static PluginCore* goneInstance() {
        PluginCore* gone = create(kPlacedFormat);
        EXPECT_EQ(static_cast<void*>(gone), static_cast<void*>(g_placedStorage));
        EXPECT_EQ(call(gone, 7, 0, nullptr), HostCallbackOk);
        return gone;
    }
};

// The instance's making fails after its base was built, at the address of a
// gone instance: a stale pointer to it still answers 4, and so does its
// delete; the next create there succeeds and is reached.
TEST_F(PluginCoreCallbackInstanceAddress, ACreateThatFailsLeavesTheAddressRefused) {
    PluginCore* gone = goneInstance();
    placed().failConstruction = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(create(kPlacedFormat), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PluginCoreCallback: selector 1 failed: the instance's link cannot be made\n");
    for (const StaleCall& stale : kStaleCalls) {
        // One reached would read what the failed constructor took apart.
        ASSERT_EQ(callWithRecord(gone, stale.selector), HostCallbackNoInstance) << stale.name;
    }
    EXPECT_EQ(call(gone, 7, 0, nullptr), HostCallbackNoInstance);

    placed().failConstruction = false;
    PluginCore* again = create(kPlacedFormat);
    ASSERT_EQ(again, gone);
    EXPECT_EQ(callWithRecord(again, 18), HostCallbackOk);
    EXPECT_EQ(call(again, 7, 0, nullptr), HostCallbackOk);
}

// Another thread makes an instance at a stale pointer's address: while the
// instance's constructor runs, the stale calls answer 4 and reach nothing;
// once selector 1 has handed it back, they reach it.
TEST_F(PluginCoreCallbackInstanceAddress, CallsWhileAnInstanceIsMadeAtTheirAddressAreRefused) {
    for (const StaleCall& stale : kStaleCalls) {
        SCOPED_TRACE(stale.name);
        PluginCore* gone = goneInstance();
        Gate gate;
        placed().gate = &gate;
        PluginCore* made = nullptr;
        std::thread maker([&] {
            made = create(kPlacedFormat);
            // Its own thread is gone when the test deletes it: the delete
            // runs on the test's.
        });
        EXPECT_TRUE(gate.held.wait()) << "the instance's making did not begin";
        const std::int32_t whileMade = callWithRecord(gone, stale.selector);
        gate.opened.raise();
        maker.join();
        placed().gate = nullptr;
        EXPECT_EQ(whileMade, HostCallbackNoInstance) << "a call reached the instance being made";
        ASSERT_EQ(made, gone);
        EXPECT_EQ(callWithRecord(made, stale.selector), HostCallbackOk);
        EXPECT_EQ(call(made, 7, 0, nullptr), HostCallbackOk);
    }
}

// The wrapper calls the instance again from inside each of its calls (a
// paint from inside the paint's notification, here a block from inside a
// block) and deletes it at the innermost: the delete answers 0 at once,
// whatever the depth, and the instance goes as the outermost call returns.
TEST_F(PluginCoreCallbackInstanceAddress, ADeleteFromInsideCallsAtAnyDepthIsLeftToTheOutermost) {
    // A delete that waited for its own thread's calls would wait this long.
    HostCallbackDispatcher::setHandOffTimeoutMs(600000);
    for (const int depth : {1, 16, 17, 20}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        PluginCore* instance = create(kPlacedFormat);
        ASSERT_NE(instance, nullptr);
        float samples[8] = {};
        float* channels[] = {samples, samples + 4};
        ProcessRecord block{};
        block.frames = 4;
        block.channels = channels;
        int reached = 0;
        std::int32_t deleteCode = -1;
        bool aliveAfterDelete = false;
        static_cast<PlacedInstance*>(instance)->onProcess = [&] {
            if (++reached < depth) {
                call(instance, 22, 0, &block);
                return;
            }
            deleteCode = call(instance, 7, 0, nullptr);
            aliveAfterDelete = !placed().destroyed;
        };
        {
            const TestSupport::HangWatch watch("a delete at depth " + std::to_string(depth),
                                               std::chrono::seconds(60));
            EXPECT_EQ(call(instance, 22, 0, &block), HostCallbackOk);
        }
        EXPECT_EQ(reached, depth);
        EXPECT_EQ(deleteCode, HostCallbackOk);
        EXPECT_TRUE(aliveAfterDelete) << "the instance went under the calls inside it";
        EXPECT_TRUE(placed().destroyed.load()) << "the outermost call did not take the instance apart";
        EXPECT_EQ(call(instance, 39, 0, nullptr), HostCallbackNoInstance);
    }
}

// One thread, from inside a call on its own instance (as from the drawing
// notification), deletes another thread's instance over and over: refused
// with 6 each time, as a delete from inside another call off the instance's
// thread is. Meanwhile the owner calls its instance and then deletes it, in
// rounds: every one of its calls and deletes answers 0, and no instance is
// left, as if the refused deletes had never been made.
TEST_F(PluginCoreCallbackInstanceAddress, ARefusedDeleteLeavesTheInstanceToItsOwner) {
    constexpr int kRounds = 10;
    constexpr int kCallsARound = 1000;
    const std::size_t liveBefore = InstanceCalls::liveInstances();
    std::atomic<PluginCore*> target{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<long> refusedWith6{0};
    std::atomic<long> otherAnswers{0};
    std::atomic<bool> outerMade{false};
    std::thread refuser([&] {
        PluginCore* own = create(kHeapFormat);
        outerMade = true;
        static_cast<FakePluginCore*>(own)->onProcess = [&] {
            while (!stop.load()) {
                PluginCore* other = target.load();
                if (!other)
                    continue;
                const std::int32_t code = call(other, 7, 0, nullptr);
                if (code == HostCallbackOutOfRange)
                    ++refusedWith6;
                // 4 once the owner's delete has begun.
                else if (code != HostCallbackNoInstance)
                    ++otherAnswers;
            }
        };
        float samples[8] = {};
        float* channels[] = {samples, samples + 4};
        ProcessRecord block{};
        block.frames = 4;
        block.channels = channels;
        EXPECT_EQ(call(own, 22, 0, &block), HostCallbackOk);
        EXPECT_EQ(call(own, 7, 0, nullptr), HostCallbackOk);
    });
    int ownerCallsRefused = 0;
    std::vector<std::int32_t> ownerDeletes;
    testing::internal::CaptureStderr();
    {
        const TestSupport::HangWatch watch("a delete refused over and over beside its owner's calls",
                                           std::chrono::seconds(120));
        while (!outerMade.load())
            std::this_thread::yield();
        float samples[8] = {};
        float* channels[] = {samples, samples + 4};
        ProcessRecord block{};
        block.frames = 4;
        block.channels = channels;
        for (int round = 0; round < kRounds; ++round) {
            PluginCore* instance = create(kHeapFormat);
            ASSERT_NE(instance, nullptr);
            const long refusedBefore = refusedWith6.load();
            target = instance;
            // The refusals run beside the calls below.
            while (refusedWith6.load() == refusedBefore)
                std::this_thread::yield();
            for (int i = 0; i < kCallsARound; ++i) {
                const std::int32_t code =
                    i % 4 == 0 ? call(instance, 22, 0, &block) : call(instance, 39, 0, nullptr);
                ownerCallsRefused += code != HostCallbackOk;
            }
            ownerDeletes.push_back(call(instance, 7, 0, nullptr));
            target = nullptr;
        }
        stop = true;
        refuser.join();
    }
    // A line for each refusal.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ownerCallsRefused, 0) << "calls on the owner's live instance were refused";
    EXPECT_EQ(ownerDeletes, std::vector<std::int32_t>(kRounds, HostCallbackOk));
    EXPECT_EQ(otherAnswers.load(), 0) << "a delete from inside another call was not refused";
    EXPECT_EQ(InstanceCalls::liveInstances(), liveBefore) << "an instance was left";
}

// Host threads make and delete instances and call the ones they believe
// live, deletes racing the calls: every call answers 0 or 4, and none
// reaches a gone or half-made instance (which the sanitizers would see).
TEST_F(PluginCoreCallbackInstanceAddress, ThreadsMakingDeletingAndCallingInstancesReachOnlyLiveOnes) {
    constexpr int kThreads = 4;
    constexpr int kSlots = 8;
    constexpr int kOperations = 1500;
    // A delete whose maker's thread is busy deleting another thread's
    // instance runs on its own thread instead after this.
    HostCallbackDispatcher::setHandOffTimeoutMs(200);
    std::atomic<PluginCore*> slots[kSlots] = {};
    std::atomic<int> finished{0};
    std::atomic<bool> released{false};
    std::atomic<int> unexpected{0};
    const auto work = [&](unsigned seed) {
        const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
        std::minstd_rand random(seed);
        float samples[16] = {};
        float* channels[] = {samples, samples + 8};
        for (int operation = 0; operation < kOperations; ++operation) {
            // Deletes from other threads are handed to the maker's loop.
            loop->runDue();
            std::atomic<PluginCore*>& slot = slots[random() % kSlots];
            switch (random() % 8) {
            case 0:
                if (!slot.load()) {
                    PluginCore* made = create(kHeapFormat);
                    PluginCore* empty = nullptr;
                    if (made && !slot.compare_exchange_strong(empty, made))
                        unexpected += call(made, 7, 0, nullptr) != HostCallbackOk;
                }
                break;
            case 1:
                if (PluginCore* taken = slot.exchange(nullptr))
                    unexpected += call(taken, 7, 0, nullptr) != HostCallbackOk;
                break;
            default: {
                PluginCore* instance = slot.load();
                if (!instance)
                    break;
                ProcessRecord block{};
                block.frames = 8;
                block.channels = channels;
                const std::uint32_t selectors[] = {22, 18, 39, 8, 5, 6};
                const std::uint32_t selector = selectors[random() % 6];
                const std::int32_t code = selector == 22   ? call(instance, 22, 0, &block)
                                          : selector == 39 ? call(instance, 39, 0, nullptr)
                                                           : callWithRecord(instance, selector);
                unexpected += code != HostCallbackOk && code != HostCallbackNoInstance;
            }
            }
        }
        ++finished;
        // Running the loop until the last instances are deleted.
        while (!released.load())
            loop->runDue();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(work, 17u + static_cast<unsigned>(i));
    {
        const TestSupport::HangWatch watch("threads making, deleting and calling instances",
                                           std::chrono::seconds(120));
        while (finished.load() < kThreads)
            std::this_thread::yield();
        for (std::atomic<PluginCore*>& slot : slots)
            if (PluginCore* left = slot.exchange(nullptr))
                unexpected += call(left, 7, 0, nullptr) != HostCallbackOk;
        released = true;
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
}

// The entries of many addresses come and go while other threads take passes:
// a live instance is always found, an address that never held one never is,
// however often the table was rebuilt meanwhile.
TEST_F(PluginCoreCallbackInstanceAddress, LiveInstancesAreFoundWhileAnyNumberOfOthersComeAndGo) {
    constexpr int kStayingAlive = 8;
    constexpr int kComingAndGoing = 20000;
    constexpr int kAtOnce = 64;
    // Addresses only: nothing is read at them.
    std::vector<std::max_align_t> block(kStayingAlive + kComingAndGoing + kStayingAlive);
    const auto address = [&](int i) {
        return reinterpret_cast<const PluginCore*>(&block[static_cast<std::size_t>(i)]);
    };
    const int neverUsed = kStayingAlive + kComingAndGoing;
    for (int i = 0; i < kStayingAlive; ++i)
        InstanceCalls::add(address(i));
    std::atomic<bool> done{false};
    std::atomic<int> missed{0};
    std::atomic<int> strayed{0};
    std::atomic<int> rounds{0};
    const auto reader = [&] {
        while (!done.load() || rounds.load() < 2) {
            for (int i = 0; i < kStayingAlive; ++i) {
                missed += !InstanceCalls::Pass(address(i));
                strayed += static_cast<bool>(InstanceCalls::Pass(address(neverUsed + i)));
            }
            ++rounds;
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    for (int i = 0; i < kComingAndGoing; ++i) {
        InstanceCalls::add(address(kStayingAlive + i));
        if (i >= kAtOnce)
            InstanceCalls::remove(address(kStayingAlive + i - kAtOnce));
    }
    for (int i = kComingAndGoing - kAtOnce; i < kComingAndGoing; ++i)
        InstanceCalls::remove(address(kStayingAlive + i));
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(missed.load(), 0) << "a live instance's pass was refused";
    EXPECT_EQ(strayed.load(), 0) << "an address that never held an instance was admitted";
    for (int i = 0; i < kComingAndGoing; i += 97)
        EXPECT_FALSE(InstanceCalls::Pass(address(kStayingAlive + i))) << "gone address " << i;
    for (int i = 0; i < kStayingAlive; ++i) {
        EXPECT_TRUE(InstanceCalls::Pass(address(i)));
        InstanceCalls::remove(address(i));
    }
}

} // namespace
