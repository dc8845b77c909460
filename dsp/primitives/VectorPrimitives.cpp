/*
 * Moves, fills and combines sample buffers with stateless loops, each call working only on the
 * memory its arguments name. Copies and zeroing go to the C library's memory functions, while
 * value fills and arithmetic are plain indexed loops. The accumulating functions add to what the
 * destination already holds, so a running sum must start from samples that were set beforehand.
 * The complex variants load both halves of each input pair before they store a result.
 */
#include "dsp/primitives/VectorPrimitives.h"

#include <cstddef>
#include <cstring>

// The loops are written for the auto-vectoriser: __restrict promises no
// overlap, so the compiler needs no run-time alias checks. Byte counts are
// formed in size_t, never in 32 bits, so a large element count cannot wrap
// into a short copy.

namespace DSP {

void copyBytes(std::uint32_t n, const void* source, void* destination) noexcept {
    // memcpy needs valid pointers even for a size of 0, so this test is what lets a caller pass
    // null with an empty buffer. The other copy, move and zero functions keep the same guard.
    if (n != 0)
        std::memcpy(destination, source, n);
}

void copyShorts(std::uint32_t n, const std::int16_t* source, std::int16_t* destination) noexcept {
    if (n != 0)
        std::memcpy(destination, source, std::size_t{n} * sizeof(std::int16_t));
}

void copyHalfWords(std::uint32_t n, const void* source, void* destination) noexcept {
    if (n != 0)
        std::memcpy(destination, source, std::size_t{n} * 2);
}

void copyWords(std::uint32_t n, const void* source, void* destination) noexcept {
    if (n != 0)
        std::memcpy(destination, source, std::size_t{n} * 4);
}

void copyFloats(std::uint32_t n, const float* source, float* destination) noexcept {
    if (n != 0)
        std::memcpy(destination, source, std::size_t{n} * sizeof(float));
}

void moveBytes(std::uint32_t n, const void* source, void* destination) noexcept {
    // Shifting samples within one buffer needs memmove, since memcpy is undefined for overlapping
    // ranges.
    if (n != 0)
        std::memmove(destination, source, n);
}

void moveFloats(std::uint32_t n, const float* source, float* destination) noexcept {
    if (n != 0)
        std::memmove(destination, source, std::size_t{n} * sizeof(float));
}

// The header declares the pointers without __restrict. As a top-level qualifier it is not part of
// the function type, so the definition still matches.
void fillInts(std::uint32_t n, std::int32_t* __restrict destination, std::int32_t value) noexcept {
    for (std::uint32_t i = 0; i < n; ++i)
        destination[i] = value;
}

void fillFloats(std::uint32_t n, float* __restrict destination, float value) noexcept {
    for (std::uint32_t i = 0; i < n; ++i)
        destination[i] = value;
}

void zeroBytes(std::uint32_t n, void* destination) noexcept {
    if (n != 0)
        std::memset(destination, 0, n);
}

void zeroWords(std::uint32_t n, void* destination) noexcept {
    if (n != 0)
        std::memset(destination, 0, std::size_t{n} * 4);
}

void zeroFloats(std::uint32_t n, float* destination) noexcept {
    // All-zero bits are +0.0f.
    if (n != 0)
        std::memset(destination, 0, std::size_t{n} * sizeof(float));
}

void zeroBuffer(const FloatBuffer& buffer) noexcept {
    // The whole 64-bit count, not just its low 32 bits.
    if (buffer.count != 0)
        std::memset(buffer.data, 0, static_cast<std::size_t>(buffer.count) * sizeof(float));
}

void addProduct(std::uint32_t n, const float* __restrict a, const float* __restrict b,
                float* __restrict accumulator) noexcept {
    for (std::uint32_t i = 0; i < n; ++i)
        accumulator[i] += a[i] * b[i];
}

void addProductComplex(std::uint32_t n, const float* __restrict a, const float* __restrict b,
                       float* __restrict accumulator) noexcept {
    // The index counts floats, not pairs. It is a size_t because 2n can exceed 32 bits: for n =
    // 0x80000000 a 32-bit limit would wrap to 0 and the loop would do nothing.
    for (std::size_t i = 0; i < std::size_t{n} * 2; i += 2) {
        const float ar = a[i], ai = a[i + 1];
        const float br = b[i], bi = b[i + 1];
        // With a = (1, 2) and b = (3, 4) the pair grows by (3 - 8, 4 + 6) = (-5, 10).
        accumulator[i] += ar * br - ai * bi;
        accumulator[i + 1] += ar * bi + ai * br;
    }
}

void addProductScalar(std::uint32_t n, const float* __restrict source, float* __restrict accumulator,
                      float value) noexcept {
    for (std::uint32_t i = 0; i < n; ++i)
        accumulator[i] += source[i] * value;
}

void averageFloats(std::uint32_t n, const float* __restrict a, const float* __restrict b,
                   float* __restrict destination) noexcept {
    for (std::uint32_t i = 0; i < n; ++i)
        destination[i] = a[i] * 0.5f + b[i] * 0.5f;
}

void addInPlace(std::uint32_t n, const float* __restrict source, float* __restrict accumulator) noexcept {
    for (std::uint32_t i = 0; i < n; ++i)
        accumulator[i] += source[i];
}

void multiply(std::uint32_t n, const float* __restrict a, const float* __restrict b,
              float* __restrict destination) noexcept {
    for (std::uint32_t i = 0; i < n; ++i)
        destination[i] = a[i] * b[i];
}

void multiplyComplex(std::uint32_t n, const float* __restrict a, const float* __restrict b,
                     float* __restrict destination) noexcept {
    for (std::size_t i = 0; i < std::size_t{n} * 2; i += 2) {
        const float ar = a[i], ai = a[i + 1];
        const float br = b[i], bi = b[i + 1];
        destination[i] = ar * br - ai * bi;
        destination[i + 1] = ar * bi + ai * br;
    }
}

void multiplyInPlace(std::uint32_t n, const float* __restrict source,
                     float* __restrict accumulator) noexcept {
    for (std::uint32_t i = 0; i < n; ++i)
        accumulator[i] *= source[i];
}

void multiplyComplexInPlace(std::uint32_t n, const float* __restrict source,
                            float* __restrict accumulator) noexcept {
    for (std::size_t i = 0; i < std::size_t{n} * 2; i += 2) {
        const float sr = source[i], si = source[i + 1];
        // Both halves must be read before the first store, because the imaginary part needs the
        // old real part. For accumulator (1, 2) and source (3, 4) the result is (-5, 10); reading
        // the real part again after its store would give -5*4 + 2*3 = -14.
        const float ar = accumulator[i], ai = accumulator[i + 1];
        accumulator[i] = ar * sr - ai * si;
        accumulator[i + 1] = ar * si + ai * sr;
    }
}

} // namespace DSP
