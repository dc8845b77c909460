/*
 * Tests the vector primitives for the values they compute and for the memory they leave alone.
 * Hand-worked cases cover zero counts, overlapping moves, fills, averages and complex products.
 * Two tables then wrap the primitives in common signatures, so that one loop can run each entry at
 * several sizes. The byte table is checked against an expected byte and a guard area, the
 * arithmetic table against plain scalar loops run on identical buffers.
 */
#include "dsp/primitives/VectorPrimitives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Fills destinations before a run. A changed byte past the end shows an overrun.
constexpr unsigned char kGuard = 0xEE;

// Every copy, move, fill and clear must leave its pointers alone for a count
// of 0, so callers may pass null buffers then (UndefinedBehaviorSanitizer
// flags a null handed to memcpy or memset even with a zero size).
TEST(VectorPrimitives, CountZeroTouchesNothingEvenThroughNull) {
    // These calls have no expectations of their own: they pass by returning without a crash or a
    // sanitizer report.
    DSP::copyBytes(0, nullptr, nullptr);
    DSP::copyShorts(0, nullptr, nullptr);
    DSP::copyHalfWords(0, nullptr, nullptr);
    DSP::copyWords(0, nullptr, nullptr);
    DSP::copyFloats(0, nullptr, nullptr);
    DSP::moveBytes(0, nullptr, nullptr);
    DSP::moveFloats(0, nullptr, nullptr);
    DSP::fillInts(0, nullptr, 7);
    DSP::fillFloats(0, nullptr, 7.0f);
    DSP::zeroBytes(0, nullptr);
    DSP::zeroWords(0, nullptr);
    DSP::zeroFloats(0, nullptr);
    DSP::zeroBuffer({nullptr, 0});
    DSP::addProduct(0, nullptr, nullptr, nullptr);
    DSP::addProductComplex(0, nullptr, nullptr, nullptr);
    DSP::addProductScalar(0, nullptr, nullptr, 2.0f);
    DSP::addInPlace(0, nullptr, nullptr);
    DSP::averageFloats(0, nullptr, nullptr, nullptr);
    DSP::multiply(0, nullptr, nullptr, nullptr);
    DSP::multiplyComplex(0, nullptr, nullptr, nullptr);
    DSP::multiplyInPlace(0, nullptr, nullptr);
    DSP::multiplyComplexInPlace(0, nullptr, nullptr);

    // The same rule with valid pointers: a primitive that handled at least one element regardless
    // of the count would change destination[0].
    float destination[4] = {1, 2, 3, 4};
    const float source[4] = {9, 9, 9, 9};
    DSP::copyFloats(0, source, destination);
    DSP::zeroFloats(0, destination);
    DSP::fillFloats(0, destination, 5.0f);
    EXPECT_EQ(destination[0], 1.0f);
    EXPECT_EQ(destination[3], 4.0f);
}

// Each byte-level operation: what it does to n elements of elementSize bytes.
struct ByteOperation {
    const char* name;
    // The count passed to run is in elements, so 1001 shorts cover 2002 bytes.
    std::size_t elementSize;
    // Fills destination from source (or from nothing) for n elements.
    std::function<void(std::uint32_t n, const unsigned char* source, unsigned char* destination)> run;
    // The byte expected at position i of the destination, given source[i].
    std::function<unsigned char(unsigned char source)> expected;
};

// Wraps each primitive to take raw byte pointers. Copies and moves expect the source byte back;
// the zeroing ones ignore the source and expect 0.
std::vector<ByteOperation> byteOperations() {
    auto same = [](unsigned char s) {
        return s;
    };
    auto zero = [](unsigned char) {
        return static_cast<unsigned char>(0);
    };
    return {
        {"copyBytes", 1, [](auto n, auto s, auto d) { DSP::copyBytes(n, s, d); }, same},
        {"copyShorts", 2,
         [](auto n, auto s, auto d) {
             // The casts need suitably aligned memory. The test passes the start of heap vectors,
             // which is aligned enough for shorts and floats.
             DSP::copyShorts(n, reinterpret_cast<const std::int16_t*>(s), reinterpret_cast<std::int16_t*>(d));
         },
         same},
        {"copyHalfWords", 2, [](auto n, auto s, auto d) { DSP::copyHalfWords(n, s, d); }, same},
        {"copyWords", 4, [](auto n, auto s, auto d) { DSP::copyWords(n, s, d); }, same},
        {"copyFloats", 4,
         [](auto n, auto s, auto d) {
             DSP::copyFloats(n, reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d));
         },
         same},
        {"moveBytes", 1, [](auto n, auto s, auto d) { DSP::moveBytes(n, s, d); }, same},
        {"moveFloats", 4,
         [](auto n, auto s, auto d) {
             DSP::moveFloats(n, reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d));
         },
         same},
        {"zeroBytes", 1, [](auto n, auto, auto d) { DSP::zeroBytes(n, d); }, zero},
        {"zeroWords", 4, [](auto n, auto, auto d) { DSP::zeroWords(n, d); }, zero},
        {"zeroFloats", 4, [](auto n, auto, auto d) { DSP::zeroFloats(n, reinterpret_cast<float*>(d)); },
         zero},
        {"zeroBuffer", 4,
         [](auto n, auto, auto d) {
             // The braces build the buffer from a pointer and a length counted in floats, not
             // bytes.
             DSP::zeroBuffer({reinterpret_cast<float*>(d), n});
         },
         zero},
    };
}

TEST(VectorPrimitives, ByteOperationsCoverExactlyTheirElements) {
    for (const ByteOperation& op : byteOperations()) {
        // The odd counts 1, 3 and 1001 leave a remainder after any block of two or more elements,
        // while 16 can divide evenly.
        for (std::uint32_t n : {1u, 3u, 16u, 1001u}) {
            SCOPED_TRACE(std::string(op.name) + " n=" + std::to_string(n));
            const std::size_t bytes = n * op.elementSize;
            std::vector<unsigned char> source(bytes);
            // Gives 1, 8, 15 and so on, wrapping at 256. Since 7 is odd, a value returns only
            // after 256 bytes, so data copied from a slightly wrong offset does not match.
            for (std::size_t i = 0; i < bytes; ++i)
                source[i] = static_cast<unsigned char>(i * 7 + 1);
            // Eight spare bytes are two whole words, enough to catch a loop that runs one or two
            // elements of the widest size too far.
            std::vector<unsigned char> destination(bytes + 8, kGuard);
            op.run(n, source.data(), destination.data());
            for (std::size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(destination[i], op.expected(source[i])) << "byte " << i;
            for (std::size_t i = bytes; i < bytes + 8; ++i)
                ASSERT_EQ(destination[i], kGuard) << "byte " << i << " lies past the end";
        }
    }
}

TEST(VectorPrimitives, MovesHandleOverlapInBothDirections) {
    std::vector<float> data = {0, 1, 2, 3, 4, 5, 6, 7};
    // The destination starts one float above the source. A plain ascending copy would overwrite
    // each value before reading it and spread the leading 0 over the whole array.
    DSP::moveFloats(7, data.data(), data.data() + 1);
    EXPECT_EQ(data, (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 6}));
    // Now the destination lies below the source, so a descending copy would be the wrong one and
    // spread the final 6. Seven floats are written, which leaves the old 6 in the last place.
    DSP::moveFloats(7, data.data() + 1, data.data());
    EXPECT_EQ(data, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 6}));

    std::string text = "abcdef";
    // Moves "abcde" up by one: the first 'a' stays and the 'f' is overwritten.
    DSP::moveBytes(5, text.data(), text.data() + 1);
    EXPECT_EQ(text, "aabcde");
}

TEST(VectorPrimitives, FillsSetExactlyTheirElements) {
    std::vector<std::int32_t> ints(6, 0);
    // One less than the vector's size, so the last element must keep its 0.
    DSP::fillInts(5, ints.data(), -3);
    EXPECT_EQ(ints, (std::vector<std::int32_t>{-3, -3, -3, -3, -3, 0}));

    std::vector<float> floats(6, 0.0f);
    DSP::fillFloats(5, floats.data(), 0.25f);
    EXPECT_EQ(floats, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.0f}));
}

TEST(VectorPrimitives, AddProductScalarOfHalfOntoSilenceHalvesTheSource) {
    // The values and their halves are exact in binary, so comparing for equality is sound.
    // Starting y at zero leaves just the scaled source in it.
    const std::vector<float> x = {2.0f, -4.0f, 1.0f, 0.5f, 8.0f};
    std::vector<float> y(5, 0.0f);
    DSP::addProductScalar(5, x.data(), y.data(), 0.5f);
    EXPECT_EQ(y, (std::vector<float>{1.0f, -2.0f, 0.5f, 0.25f, 4.0f}));
}

// The mean of two loud channels (a mono mix): halved before the sum, the mean
// of two finite samples is finite, the largest ones included.
TEST(VectorPrimitives, AverageOfTheLargestSamplesStaysFinite) {
    // Adding two of these first would overflow to infinity, and halving cannot bring that back.
    // Halving first gives max/2 + max/2, which is exactly max.
    constexpr float most = std::numeric_limits<float>::max();
    // The pairs cover both extremes, opposite signs that cancel to 0, and an ordinary mean: 0.5 +
    // 1.5 = 2.
    const float a[] = {most, -most, most, 1.0f};
    const float b[] = {most, -most, -most, 3.0f};
    float out[4] = {};
    DSP::averageFloats(4, a, b, out);
    EXPECT_EQ(out[0], most);
    EXPECT_EQ(out[1], -most);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 2.0f);
}

TEST(VectorPrimitives, ComplexProducts) {
    // Numbers are stored as real, imaginary pairs and the count is in pairs. (1+2i)(3+4i) = (3-8)
    // + (4+6)i = -5+10i, and i times i = -1.
    const float a[] = {1, 2, 0, 1};
    const float b[] = {3, 4, 0, 1};
    float product[4] = {};
    DSP::multiplyComplex(2, a, b, product);
    EXPECT_EQ(std::vector<float>(product, product + 4), (std::vector<float>{-5, 10, -1, 0}));

    // Each sum starts at 1+1i, so adding -5+10i gives -4+11i, and adding -1 gives 0+1i. Had the
    // products replaced the contents, the result would equal the one above.
    float accumulator[4] = {1, 1, 1, 1};
    DSP::addProductComplex(2, a, b, accumulator);
    EXPECT_EQ(std::vector<float>(accumulator, accumulator + 4), (std::vector<float>{-4, 11, 0, 1}));

    // Starts with the values of b, since the last argument is both the second factor and the
    // destination; the result must equal the separate product.
    float inPlace[4] = {3, 4, 0, 1};
    DSP::multiplyComplexInPlace(2, a, inPlace);
    EXPECT_EQ(std::vector<float>(inPlace, inPlace + 4), (std::vector<float>{-5, 10, -1, 0}));
}

// The arithmetic against a scalar reference, at sizes around the vector
// widths and from unaligned starts, where a vector loop's tail goes wrong.
struct ArithmeticOperation {
    const char* name;
    // True when n counts complex numbers, so that each buffer holds 2 * n floats.
    bool complex;
    // Some operations add to or multiply what out already holds, so run and reference must start
    // from equal contents. Operations with a single input ignore b.
    std::function<void(std::uint32_t n, const float* a, const float* b, float* out)> run;
    std::function<void(std::size_t n, const float* a, const float* b, float* out)> reference;
};

// Pairs each primitive with a simple loop that defines its result. Both take the same arguments,
// so the test needs no special case beyond the buffer size.
std::vector<ArithmeticOperation> arithmeticOperations() {
    // Stores re before it computes im, so re must not refer to an element of x or y that im still
    // needs.
    auto complexProduct = [](const float* x, const float* y, std::size_t i, float& re, float& im) {
        re = x[2 * i] * y[2 * i] - x[2 * i + 1] * y[2 * i + 1];
        im = x[2 * i] * y[2 * i + 1] + x[2 * i + 1] * y[2 * i];
    };
    return {
        {"addProduct", false, [](auto n, auto a, auto b, auto out) { DSP::addProduct(n, a, b, out); },
         [](auto n, auto a, auto b, auto out) {
             for (std::size_t i = 0; i < n; ++i)
                 out[i] += a[i] * b[i];
         }},
        {"addProductScalar", false,
         [](auto n, auto a, auto, auto out) { DSP::addProductScalar(n, a, out, -1.5f); },
         [](auto n, auto a, auto, auto out) {
             for (std::size_t i = 0; i < n; ++i)
                 out[i] += a[i] * -1.5f;
         }},
        {"addInPlace", false, [](auto n, auto a, auto, auto out) { DSP::addInPlace(n, a, out); },
         [](auto n, auto a, auto, auto out) {
             for (std::size_t i = 0; i < n; ++i)
                 out[i] += a[i];
         }},
        {"averageFloats", false, [](auto n, auto a, auto b, auto out) { DSP::averageFloats(n, a, b, out); },
         [](auto n, auto a, auto b, auto out) {
             for (std::size_t i = 0; i < n; ++i)
                 out[i] = a[i] * 0.5f + b[i] * 0.5f;
         }},
        {"multiply", false, [](auto n, auto a, auto b, auto out) { DSP::multiply(n, a, b, out); },
         [](auto n, auto a, auto b, auto out) {
             for (std::size_t i = 0; i < n; ++i)
                 out[i] = a[i] * b[i];
         }},
        {"multiplyInPlace", false, [](auto n, auto a, auto, auto out) { DSP::multiplyInPlace(n, a, out); },
         [](auto n, auto a, auto, auto out) {
             for (std::size_t i = 0; i < n; ++i)
                 out[i] *= a[i];
         }},
        {"addProductComplex", true,
         [](auto n, auto a, auto b, auto out) { DSP::addProductComplex(n, a, b, out); },
         [complexProduct](auto n, auto a, auto b, auto out) {
             for (std::size_t i = 0; i < n; ++i) {
                 // The helper assigns its results, so they go through locals before being added to
                 // the running sums.
                 float re, im;
                 complexProduct(a, b, i, re, im);
                 out[2 * i] += re;
                 out[2 * i + 1] += im;
             }
         }},
        {"multiplyComplex", true,
         [](auto n, auto a, auto b, auto out) { DSP::multiplyComplex(n, a, b, out); },
         [complexProduct](auto n, auto a, auto b, auto out) {
             for (std::size_t i = 0; i < n; ++i)
                 complexProduct(a, b, i, out[2 * i], out[2 * i + 1]);
         }},
        {"multiplyComplexInPlace", true,
         [](auto n, auto a, auto, auto out) { DSP::multiplyComplexInPlace(n, a, out); },
         [complexProduct](auto n, auto a, auto, auto out) {
             // Without the copy, writing the real part to out[2 * i] would destroy a factor of the
             // imaginary part. For 1+2i times 3+4i, im would use -5 in place of 3 and give -6
             // instead of 10.
             std::vector<float> old(out, out + 2 * n);
             for (std::size_t i = 0; i < n; ++i)
                 complexProduct(a, old.data(), i, out[2 * i], out[2 * i + 1]);
         }},
    };
}

TEST(VectorPrimitives, ArithmeticMatchesAScalarReference) {
    for (const ArithmeticOperation& op : arithmeticOperations()) {
        // For a loop four floats wide, 4 and 64 leave no tail, 1 and 3 are all tail, and 7, 17 and
        // 1001 mix both.
        for (std::uint32_t n : {1u, 3u, 4u, 7u, 17u, 64u, 1001u}) {
            SCOPED_TRACE(std::string(op.name) + " n=" + std::to_string(n));
            const std::size_t floats = op.complex ? 2 * n : n;
            // One float in, so the buffers start off any vector alignment.
            std::vector<float> a(floats + 1), b(floats + 1), out(floats + 2), expected(floats + 2);
            // All inputs are small multiples of a quarter, so products and sums are exact in
            // float. That lets the test demand equality even if a primitive fuses or reorders its
            // arithmetic. The periods 13 and 7 make a pair of factors repeat only after 91
            // elements.
            for (std::size_t i = 0; i < floats + 1; ++i) {
                a[i] = 0.5f + static_cast<float>(i % 13) * 0.25f;
                b[i] = -1.0f + static_cast<float>(i % 7) * 0.5f;
            }
            // Both outputs get the same contents, including one float before and one after the
            // range in use.
            for (std::size_t i = 0; i < floats + 2; ++i)
                out[i] = expected[i] = static_cast<float>(i % 5) - 2.0f;

            op.run(n, a.data() + 1, b.data() + 1, out.data() + 1);
            op.reference(n, a.data() + 1, b.data() + 1, expected.data() + 1);
            // Compares whole vectors, so a write to either border float fails as well as a wrong
            // result.
            ASSERT_EQ(out, expected);
        }
    }
}

} // namespace
