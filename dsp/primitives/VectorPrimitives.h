#pragma once

#include <cstdint>

// Bulk copies, fills and element-wise arithmetic on sample buffers: the inner
// loops of the processing path. Counts come first and the destination last.
// Counts are element counts; "complex" buffers hold n interleaved (real,
// imaginary) pairs of floats, 2n floats in all, and the complex product is
// (ar*br - ai*bi, ar*bi + ai*br). A count of 0 touches nothing, so the
// pointers may then be null. Apart from the move functions, source and
// destination ranges must not overlap (an in-place operation names its
// accumulator once). No checks, no errors, no allocation, no locks: safe on the
// audio thread, and any thread may call them on buffers it owns.
namespace DSP {

// A float buffer as processing records carry it.
struct FloatBuffer {
    float* data = nullptr;
    std::uint64_t count = 0;
};

void copyBytes(std::uint32_t n, const void* source, void* destination) noexcept;
void copyShorts(std::uint32_t n, const std::int16_t* source, std::int16_t* destination) noexcept;
// n elements of 2 bytes / 4 bytes, of whatever type.
void copyHalfWords(std::uint32_t n, const void* source, void* destination) noexcept;
void copyWords(std::uint32_t n, const void* source, void* destination) noexcept;
void copyFloats(std::uint32_t n, const float* source, float* destination) noexcept;
// Overlapping ranges are copied as if through a temporary.
void moveBytes(std::uint32_t n, const void* source, void* destination) noexcept;
void moveFloats(std::uint32_t n, const float* source, float* destination) noexcept;

void fillInts(std::uint32_t n, std::int32_t* destination, std::int32_t value) noexcept;
void fillFloats(std::uint32_t n, float* destination, float value) noexcept;
void zeroBytes(std::uint32_t n, void* destination) noexcept;
// n 4-byte elements.
void zeroWords(std::uint32_t n, void* destination) noexcept;
void zeroFloats(std::uint32_t n, float* destination) noexcept;
void zeroBuffer(const FloatBuffer& buffer) noexcept;

// accumulator[i] += a[i] * b[i]
void addProduct(std::uint32_t n, const float* a, const float* b, float* accumulator) noexcept;
void addProductComplex(std::uint32_t n, const float* a, const float* b, float* accumulator) noexcept;
// accumulator[i] += source[i] * value
void addProductScalar(std::uint32_t n, const float* source, float* accumulator, float value) noexcept;
// destination[i] = a[i] * 0.5 + b[i] * 0.5: the mean of two channels, finite
// for any two finite samples (halved first, the sum cannot overflow)
void averageFloats(std::uint32_t n, const float* a, const float* b, float* destination) noexcept;
// accumulator[i] += source[i]
void addInPlace(std::uint32_t n, const float* source, float* accumulator) noexcept;
// destination[i] = a[i] * b[i]
void multiply(std::uint32_t n, const float* a, const float* b, float* destination) noexcept;
void multiplyComplex(std::uint32_t n, const float* a, const float* b, float* destination) noexcept;
// accumulator[i] *= source[i]
void multiplyInPlace(std::uint32_t n, const float* source, float* accumulator) noexcept;
void multiplyComplexInPlace(std::uint32_t n, const float* source, float* accumulator) noexcept;

} // namespace DSP
