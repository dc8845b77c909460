#include "platform/StackRoom.h"
#include "support/SmallStackThread.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <thread>

namespace {

using TestSupport::kSmallStack;
constexpr std::size_t kRoom = 256 * 1024;

// The calling thread keeps the work when it has the room, and the room is
// really there: a thread of 64 KiB hands work that asks for more to a thread
// that has it, waits for it, and gets back what it threw; work inside that
// work, asking as much, stays where it is.
TEST(StackRoom, WorkRunsWhereItsRoomIs) {
    std::thread::id caller;
    std::thread::id ranOn;
    std::size_t roomThere = 0;
    std::thread::id innerRanOn;
    bool threwBack = false;
    bool ranWork = false;
    TestSupport::runOnSmallStack([&] {
        caller = std::this_thread::get_id();
        EXPECT_GT(Platform::stackRoomLeft(), 0u);
        EXPECT_LT(Platform::stackRoomLeft(), kSmallStack);
        ranWork = Platform::runWithStackRoom(kRoom, [&] {
            ranOn = std::this_thread::get_id();
            roomThere = Platform::stackRoomLeft();
            Platform::runWithStackRoom(kRoom, [&] { innerRanOn = std::this_thread::get_id(); });
        });
        try {
            Platform::runWithStackRoom(kRoom, [] { throw std::runtime_error("from the work"); });
        } catch (const std::runtime_error&) {
            threwBack = true;
        }
    });
    EXPECT_TRUE(ranWork);
    EXPECT_NE(ranOn, caller) << "the work ran on the thread of 64 KiB";
    EXPECT_GE(roomThere, kRoom);
    EXPECT_EQ(innerRanOn, ranOn);
    EXPECT_TRUE(threwBack);

    // The test's own thread has far more than the room.
    std::thread::id here;
    EXPECT_TRUE(Platform::runWithStackRoom(kRoom, [&] { here = std::this_thread::get_id(); }));
    EXPECT_EQ(here, std::this_thread::get_id());
}

} // namespace
