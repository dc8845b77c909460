#include "platform/linux/FFTWLibrary.h"
#include "platform/linux/FFTWRealFFT.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Platform::FFTWLibrary;
using Platform::makeFFTWRealFFT;

// A machine without FFTW, or with a library of that name that is not FFTW,
// gives no table; the transform is then refused as a failed plan is.
TEST(FFTWLibrary, AMissingOrForeignLibraryGivesNoTable) {
    for (const char* library : {"libkv-absent-fft.so.3", "libc.so.6", "/nonexistent/libfftw3f.so.3"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(FFTWLibrary::load(library), nullptr);
    }
}

TEST(FFTWLibrary, WithoutATableNoTransformIsMade) {
    for (const unsigned order : {1u, 10u, 27u})
        EXPECT_EQ(makeFFTWRealFFT(nullptr, order), nullptr) << "order " << order;
}

TEST(FFTWLibrary, ATableOfTheSystemLibraryMakesWorkingTransforms) {
    const auto loaded = FFTWLibrary::load("libfftw3f.so.3");
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(FFTWLibrary::get(), nullptr);
    EXPECT_EQ(FFTWLibrary::get(), FFTWLibrary::get()) << "the process's table is loaded once";

    for (const FFTWLibrary* table : {loaded.get(), FFTWLibrary::get()}) {
        const auto fft = makeFFTWRealFFT(table, 3);
        ASSERT_NE(fft, nullptr);
        // An impulse has a flat spectrum.
        std::vector<float> input(8, 0.0f);
        input[0] = 1.0f;
        std::vector<float> spectrum(10, -1.0f);
        std::vector<char> work(fft->workBufferBytes());
        fft->forward(input.data(), spectrum.data(), work.data());
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_FLOAT_EQ(spectrum[2 * k], 1.0f) << "bin " << k;
            EXPECT_FLOAT_EQ(spectrum[2 * k + 1], 0.0f) << "bin " << k;
        }
    }
}

} // namespace
