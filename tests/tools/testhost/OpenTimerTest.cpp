#include "OpenTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Clocks the test moves: the library's rounds and the timer's own looks
// each take a known time.
struct FakeClocks {
    double wallMs = 1000.0;
    double cpuMs = 500.0;

    TestHost::OpenTimer::Clocks clocks() {
        return {[this] { return wallMs; },
                [this] {
                    return cpuMs;
                }};
    }
    void advance(double wall, double cpu) {
        wallMs += wall;
        cpuMs += cpu;
    }
};

constexpr double kCallWallMs = 20.0;
constexpr double kCallCpuMs = 15.0;
constexpr double kRoundWallMs = 10.0;
constexpr double kRoundCpuMs = 4.0;
// A read-back from the display is slow, so a timer that counted it would be
// off by several rounds.
constexpr double kLookWallMs = 7.0;
constexpr double kLookCpuMs = 6.0;

using Pictures = std::vector<std::optional<std::uint64_t>>;

// Opens with the pictures the window shows at each look (the first right
// after the call), a round of the library's work between two looks.
std::optional<TestHost::OpenTimings> timeOpen(const Pictures& shown) {
    FakeClocks fake;
    std::size_t look = 0;
    TestHost::OpenTimer timer(
        [&]() -> std::optional<std::uint64_t> {
            fake.advance(kLookWallMs, kLookCpuMs);
            return shown.at(look++);
        },
        fake.clocks());
    timer.callStarting();
    fake.advance(kCallWallMs, kCallCpuMs);
    timer.callEnded();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0)
            fake.advance(kRoundWallMs, kRoundCpuMs);
        timer.roundEnded();
    }
    return timer.timings();
}

TEST(OpenTimer, TheFirstPaintIsTheRoundAfterWhichTheWindowShowedWhatItSettledOn) {
    constexpr std::uint64_t before = 0x11; // what lay under the window
    constexpr std::uint64_t unpainted = 0x22;
    constexpr std::uint64_t painted = 0x33;
    constexpr std::uint64_t changed = 0x44;
    const struct {
        const char* what;
        Pictures shown;
        std::optional<int> firstPaintRound;
    } cases[] = {
        {"shown by the call", {painted, painted}, 0},
        {"not mapped, then painted", {std::nullopt, painted, painted, painted}, 1},
        {"what lay under it, a blank picture, then painted", {before, unpainted, painted, painted}, 2},
        {"painted, changed, painted again", {std::nullopt, painted, changed, painted}, 3},
        {"never readable", {std::nullopt, std::nullopt}, std::nullopt},
        {"unreadable at the end", {painted, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto timings = timeOpen(c.shown);
        ASSERT_EQ(timings.has_value(), c.firstPaintRound.has_value()) << c.what;
        if (!timings)
            continue;
        EXPECT_DOUBLE_EQ(timings->callMs, kCallWallMs) << c.what;
        EXPECT_DOUBLE_EQ(timings->firstPaintMs, kCallWallMs + *c.firstPaintRound * kRoundWallMs) << c.what;
        EXPECT_DOUBLE_EQ(timings->cpuMs, kCallCpuMs + *c.firstPaintRound * kRoundCpuMs) << c.what;
    }
}

TEST(OpenTimer, HasNoTimingsBeforeTheCallEnded) {
    FakeClocks fake;
    TestHost::OpenTimer timer([] { return std::optional<std::uint64_t>(1); }, fake.clocks());
    timer.callStarting();
    EXPECT_FALSE(timer.timings().has_value());
}

} // namespace
