/*
 * Checks how the pool hands out transforms by order and keeps one work buffer that fits them. A
 * transform is made on its first request and the same pointer is returned afterwards; a larger
 * order makes the buffer grow, a smaller one leaves it alone. The tests also pin that refused
 * orders leave no buffer, that growth does not free the earlier buffer, and that simultaneous
 * first requests agree on one transform.
 */
#include "kvbase/util/FFTPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Util::FFTPool;

TEST(FFTPool, OrdersOutsideTheTableGiveNullAndMakeNothing) {
    FFTPool pool("PluginFFTPool");
    EXPECT_EQ(pool.get(32), nullptr);
    EXPECT_EQ(pool.get(1000), nullptr);
    pool.prepare(40);
    EXPECT_EQ(pool.workBuffer(), nullptr);
    EXPECT_EQ(pool.workBufferBytes(), 0u);
}

TEST(FFTPool, OrdersTheTransformCannotMakeGiveNull) {
    FFTPool pool("Unsupported");
    EXPECT_EQ(pool.get(0), nullptr);
    EXPECT_EQ(pool.get(Platform::RealFFT::kMaxOrder + 1), nullptr);
    EXPECT_EQ(pool.workBufferBytes(), 0u);
}

TEST(FFTPool, TransformIsMadeOnceAndKept) {
    FFTPool pool("Once");
    const Platform::RealFFT* first = pool.get(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->order(), 10u);
    // The order is the base-2 logarithm of the size: 2^10 = 1024.
    EXPECT_EQ(first->size(), 1024u);
    EXPECT_EQ(pool.get(10), first);
}

TEST(FFTPool, WorkBufferFitsTheLargestOrderAndNeverShrinks) {
    FFTPool pool("Work");
    pool.prepare(8);
    EXPECT_EQ(pool.workBufferBytes(), pool.get(8)->workBufferBytes());
    pool.prepare(12);
    const std::size_t large = pool.get(12)->workBufferBytes();
    EXPECT_GT(large, pool.get(8)->workBufferBytes());
    EXPECT_EQ(pool.workBufferBytes(), large);

    // The address is compared as well as the size, because a new buffer of equal size would still
    // leave callers with an outdated pointer.
    void* buffer = pool.workBuffer();
    pool.prepare(8);
    pool.prepare(9);
    EXPECT_EQ(pool.workBufferBytes(), large);
    EXPECT_EQ(pool.workBuffer(), buffer);
}

TEST(FFTPool, WorkBufferLeftBehindByGrowthStaysUsable) {
    FFTPool pool("Retired");
    // The old pointer has to be taken before prepare(14), whose larger need moves the pool to
    // another buffer.
    const Platform::RealFFT* small = pool.get(4);
    void* oldBuffer = pool.workBuffer();
    pool.prepare(14);
    ASSERT_NE(pool.workBuffer(), oldBuffer);

    // A transform that read the buffer before the growth may still be running
    // on it; AddressSanitizer reports this if the old buffer was freed.
    std::vector<float> spectrum(small->size() + 2, 0.0f);
    // The spectrum holds 16 / 2 + 1 = 9 complex bins, thus 18 floats. With only the constant bin
    // set to 16, and the inverse scaling by 1/16, each sample becomes 1.
    spectrum[0] = 16.0f;
    std::vector<float> output(small->size());
    small->inverse(spectrum.data(), output.data(), oldBuffer);
    for (float sample : output)
        EXPECT_FLOAT_EQ(sample, 1.0f);
}

TEST(FFTPool, TransformsRunWithThePoolsWorkBuffer) {
    FFTPool pool("RoundTrip");
    // Starts with a small order so that get(9) has to grow the buffer; workBuffer() is asked for
    // only after that.
    pool.prepare(6);
    const Platform::RealFFT* fft = pool.get(9);
    ASSERT_NE(fft, nullptr);
    std::vector<float> input(fft->size());
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.37f * static_cast<float>(i)) + 0.25f;
    std::vector<float> spectrum(fft->size() + 2);
    std::vector<float> output(fft->size());
    fft->forward(input.data(), spectrum.data(), pool.workBuffer());
    fft->inverse(spectrum.data(), output.data(), pool.workBuffer());
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(output[i], input[i], 1e-5f) << i;
}

TEST(FFTPool, ConcurrentFirstRequestsGetTheSameTransform) {
    FFTPool pool("Racing");
    constexpr int kThreads = 8;
    std::vector<const Platform::RealFFT*> results(kThreads, nullptr);
    std::vector<std::thread> threads;
    // Threads alternate between orders 11 and 12, four on each. A thread writes only its own slot,
    // so the vector needs no lock, and the joins come before the slots are read.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[t] = pool.get(11 + t % 2); });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_NE(results[t], nullptr);
        // Slots 0 and 1 stand for the two orders: thread 6 asked for order 11, as thread 0 did.
        EXPECT_EQ(results[t], results[t % 2]);
        EXPECT_GE(pool.workBufferBytes(), results[t]->workBufferBytes());
    }
}

} // namespace
