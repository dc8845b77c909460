/*
 * Convolves streaming input with FIR responses by splitting each response into partitions and
 * multiplying spectra. Loading a response lays out the partitions, sizes the buffers and stores
 * one spectrum per partition. Processing copies each chunk of input into a ring per channel,
 * convolves it at once with the first partition, and runs the later partitions when a full block
 * of their size has gathered. The partial results meet in one overlap-add accumulator per channel
 * and response, from which the output is read, so the read, write and level positions have to stay
 * in step.
 */
#include "dsp/filters/PartConvNoLock.h"

#include "dsp/host/ProcessingFFTPool.h"
#include "dsp/host/ProcessingMemoryPool.h"
#include "dsp/primitives/IntegerSizes.h"
#include "dsp/primitives/VectorPrimitives.h"
#include "kvbase/util/FFTPool.h"
#include "platform/RealFFT.h"

#include <algorithm>
#include <cstdint>

namespace DSP {

namespace {

// At order 26 the 16 * 2^26 + 8 bytes reserved by the constructor still fit an int; 27 would
// overflow. The matching transform has order 27, the last index a Transforms array of 28 entries
// can hold.
constexpr int kLargestOrder = 26;

} // namespace

PartConvNoLock::PartConvNoLock(int lengthHint, int channels, int responses, int minOrder, int maxOrder,
                               ProcessingMemoryPool* memory, ProcessingFFTPool* fft, bool useHostFFT)
    : m_memory(memory)
    , m_fft(fft)
    , m_useHostFFT(useHostFFT)
    , m_localPool(std::make_shared<Util::FFTPool>(String("PartConvNoLockLocalFFTPool")))
    , m_channels(std::max(channels, 0))
    , m_responses(std::max(responses, 0))
    , m_minOrder(std::clamp(minOrder, 0, kLargestOrder))
    , m_maxOrder(std::clamp(maxOrder, m_minOrder, kLargestOrder))
    , m_firstSize(1 << m_minOrder)
    , m_maxSize(1 << m_maxOrder) {
    // Each block is transformed at twice its length, so that convolving it with as many taps,
    // which gives 2 * size - 1 samples, does not wrap around.
    for (int order = m_minOrder; order <= m_maxOrder; ++order)
        m_fftSizes.push_back(1 << (order + 1));

    if (m_memory) {
        // In bytes, the two buffers Process borrows at once: 2 * m_maxSize floats of samples and 2
        // * m_maxSize + 2 floats of spectrum.
        m_memory->ReserveMemory(static_cast<unsigned>(16 * m_maxSize + 8));
    } else {
        m_scratchA.resize(2 * static_cast<std::size_t>(m_maxSize));
        m_scratchS.resize(2 * static_cast<std::size_t>(m_maxSize) + 2);
    }

    BuildPartitions(std::max(lengthHint, 1));
    SizeStorage();

    for (int size : m_fftSizes) {
        const unsigned order = orderOf(size);
        if (m_fft && m_useHostFFT)
            m_fft->PrepareFFTOrder(order, static_cast<unsigned>(size));
        else
            m_localPool->prepare(order);
    }

    const float unit = 1.0f;
    std::vector<const float*> units(static_cast<std::size_t>(m_responses), &unit);
    SetImpulseResponses(1, units.data(), false, false);
}

PartConvNoLock::~PartConvNoLock() = default;

// Example with sizes from 64 to 256 and a length of 1000: the partitions are 64, 64, 128, 256, 256
// and 256 (1024 in total), starting at 0, 64, 128, 256, 512 and 768. The levels are 64, 128 and
// 256, and the delay line has 3 slots.
void PartConvNoLock::BuildPartitions(int length) {
    m_partitionSizes.clear();
    m_partitionSizes.push_back(m_firstSize);
    std::int64_t total = m_firstSize;
    const int doublings = m_maxOrder - m_minOrder;
    // Partition q >= 1 starts at sample 2^(m+q-1) = its own size until the
    // sizes reach 2^M, so each level's block is complete exactly when its
    // contribution is first due.
    for (int q = 1; total < length; ++q) {
        const int size = q - 1 >= doublings ? m_maxSize : m_firstSize << (q - 1);
        m_partitionSizes.push_back(size);
        total += size;
    }

    m_levelSizes.clear();
    m_delayLineSlots = 0;
    // Equal sizes are neighbours, so comparing with the last entry lists each size once. The first
    // partition is left out because Process handles it itself, which makes level L start at
    // partition L + 1.
    for (std::size_t q = 1; q < m_partitionSizes.size(); ++q) {
        const int size = m_partitionSizes[q];
        if (m_levelSizes.empty() || m_levelSizes.back() != size)
            m_levelSizes.push_back(size);
        if (size == m_maxSize)
            ++m_delayLineSlots;
    }
    m_levelReadPositions.assign(m_levelSizes.size(), 0);
    m_ringSize = *std::max_element(m_partitionSizes.begin(), m_partitionSizes.end());

    m_spectrumOffsets.clear();
    std::size_t offset = 0;
    for (int size : m_partitionSizes) {
        m_spectrumOffsets.push_back(offset);
        // A real transform of 2 * size samples has size + 1 complex bins, hence 2 * size + 2
        // floats. For 64, 64, 128, 256, 256, 256 the offsets are 0, 130, 260, 518, 1032 and 1546,
        // with 2060 floats per response.
        offset += 2 * static_cast<std::size_t>(size) + 2;
    }
    m_spectrumFloatsPerResponse = offset;
}

void PartConvNoLock::SizeStorage() {
    const auto channels = static_cast<std::size_t>(m_channels);
    const auto responses = static_cast<std::size_t>(m_responses);
    const auto maxSize = static_cast<std::size_t>(m_maxSize);
    m_rings.resize(channels * static_cast<std::size_t>(m_ringSize));
    // Two largest blocks long, since the tail of a delay-line result reaches that far ahead of the
    // current output.
    m_accumulators.resize(channels * responses * 2 * maxSize);
    m_responseSpectra.resize(responses * m_spectrumFloatsPerResponse);
    m_delayLineSpectra.resize(channels * static_cast<std::size_t>(m_delayLineSlots) * (2 * maxSize + 2));
    m_delayLineAccumulators.resize(channels * responses * (2 * maxSize + 2));
}

float* PartConvNoLock::Accumulator(int channel, int response) noexcept {
    const auto index = static_cast<std::size_t>(channel) * static_cast<std::size_t>(m_responses) +
                       static_cast<std::size_t>(response);
    return m_accumulators.data() + index * 2 * static_cast<std::size_t>(m_maxSize);
}

float* PartConvNoLock::ResponseSpectrum(int response, std::size_t partition) noexcept {
    return m_responseSpectra.data() + static_cast<std::size_t>(response) * m_spectrumFloatsPerResponse +
           m_spectrumOffsets[partition];
}

float* PartConvNoLock::DelayLineSlot(int channel, int slot) noexcept {
    const auto index = static_cast<std::size_t>(channel) * static_cast<std::size_t>(m_delayLineSlots) +
                       static_cast<std::size_t>(slot);
    return m_delayLineSpectra.data() + index * (2 * static_cast<std::size_t>(m_maxSize) + 2);
}

float* PartConvNoLock::DelayLineAccumulator(int channel, int response) noexcept {
    const auto index = static_cast<std::size_t>(channel) * static_cast<std::size_t>(m_responses) +
                       static_cast<std::size_t>(response);
    return m_delayLineAccumulators.data() + index * (2 * static_cast<std::size_t>(m_maxSize) + 2);
}

bool PartConvNoLock::FetchTransforms(Transforms& transforms, void*& work, bool useHost) noexcept {
    transforms.fill(nullptr);
    for (int size : m_fftSizes) {
        const unsigned order = orderOf(size);
        transforms[order] = useHost ? m_fft->GetFFTSpec(order) : m_localPool->get(order);
        if (!transforms[order])
            return false;
    }
    work = useHost ? m_fft->GetFFTBuffer() : m_localPool->workBuffer();
    return work != nullptr;
}

void PartConvNoLock::SetImpulseResponses(int length, const float* const* responses, bool keepState,
                                         bool useHostPools) {
    if (length < 1 || !responses)
        return;
    if (length != m_length) {
        m_length = length;
        BuildPartitions(length);
        SizeStorage();
        // The new layout starts its level read positions at 0 while the write position stands
        // where it was, so the state cannot be kept and Reset must bring them back in step.
        keepState = false;
    }

    // The local pool holds every order the partitions use (made by the
    // constructor), so loading a response makes no transform.
    const bool useHost = m_fft && useHostPools;
    Transforms transforms;
    void* work = nullptr;
    const bool haveTransforms = FetchTransforms(transforms, work, useHost);

    const auto scratchFloats = 2 * static_cast<std::size_t>(m_maxSize);
    std::vector<float> heapScratch;
    float* scratch = nullptr;
    void* borrowed = nullptr;
    // The member scratch has a size only when there is no memory pool. With one, the buffer is
    // borrowed from it, or taken from the heap when host pools are not in use or give null.
    if (!m_memory) {
        scratch = m_scratchA.data();
    } else if (useHost) {
        borrowed = m_memory->AllocateMemory(static_cast<unsigned>(scratchFloats * sizeof(float)));
        scratch = static_cast<float*>(borrowed);
    }
    if (!scratch) {
        heapScratch.resize(scratchFloats);
        scratch = heapScratch.data();
    }

    std::int64_t offset = 0;
    for (std::size_t q = 0; q < m_partitionSizes.size(); ++q) {
        const int size = m_partitionSizes[q];
        // The last partition may reach past the response: for length 1000 and a partition of 256
        // at 768, 232 samples are copied and the rest stays zero. The layout stops once the length
        // is covered, so at least one sample is taken.
        const int taken = static_cast<int>(std::min<std::int64_t>(size, m_length - offset));
        const Platform::RealFFT* transform = haveTransforms ? transforms[orderOf(2 * size)] : nullptr;
        for (int r = 0; r < m_responses; ++r) {
            float* spectrum = ResponseSpectrum(r, q);
            if (!transform) {
                zeroFloats(count32(2 * size + 2), spectrum);
                continue;
            }
            zeroFloats(count32(2 * size), scratch);
            copyFloats(count32(taken), responses[r] + offset, scratch);
            transform->forward(scratch, spectrum, work);
        }
        offset += size;
    }

    if (borrowed)
        m_memory->FreeMemory(borrowed, static_cast<unsigned>(scratchFloats * sizeof(float)));
    if (!keepState)
        Reset();
}

// Buffers and positions are cleared together: m_writePosition must equal m_readPosition modulo the
// first size, or chunks would run past the ring and levels would start inside a block.
void PartConvNoLock::Reset() noexcept {
    zeroFloats(count32(m_rings.size()), m_rings.data());
    zeroFloats(count32(m_accumulators.size()), m_accumulators.data());
    zeroFloats(count32(m_delayLineSpectra.size()), m_delayLineSpectra.data());
    zeroFloats(count32(m_delayLineAccumulators.size()), m_delayLineAccumulators.data());
    std::fill(m_levelReadPositions.begin(), m_levelReadPositions.end(), 0);
    m_writePosition = 0;
    m_readPosition = 0;
    m_slotIndex = 0;
    m_progress = 0;
}

void PartConvNoLock::Process(int n, const float* const* inputs, float* const* const* outputs,
                             bool accumulate) noexcept {
    if (n <= 0 || m_channels == 0 || m_responses == 0)
        return;

    const auto aFloats = 2 * static_cast<std::size_t>(m_maxSize);
    const auto sFloats = aFloats + 2;
    float* a = m_scratchA.data();
    float* s = m_scratchS.data();
    Transforms transforms;
    void* work = nullptr;
    bool ready = FetchTransforms(transforms, work, m_fft && m_useHostFFT);
    if (m_memory) {
        a = static_cast<float*>(m_memory->AllocateMemory(static_cast<unsigned>(aFloats * sizeof(float))));
        s = a ? static_cast<float*>(m_memory->AllocateMemory(static_cast<unsigned>(sFloats * sizeof(float))))
              : nullptr;
        ready = ready && a && s;
    }
    if (!ready) {
        // Without scratch or transforms there is nothing to compute with:
        // silence, and the running state stays as it was.
        if (!accumulate) {
            for (int r = 0; r < m_responses; ++r)
                for (int c = 0; c < m_channels; ++c)
                    zeroFloats(count32(n), outputs[r][c]);
        }
    } else {
        const int first = m_firstSize;
        const Platform::RealFFT* firstTransform = transforms[orderOf(2 * first)];
        int position = 0;
        // With a first size of 64, a read position of 40 and n = 100, the chunks are 24, 64 and 12
        // samples.
        while (position < n) {
            // A chunk never crosses the end of a first-partition block, so the
            // larger partitions only ever start at chunk boundaries.
            const int chunk = std::min(n - position, first - m_readPosition);
            // All channels are stored before an output is written, and the input is read back from
            // the ring, so an output may share its channel's input buffer. The ring is a multiple
            // of the first size, so a chunk never wraps.
            for (int c = 0; c < m_channels; ++c)
                copyFloats(count32(chunk), inputs[c] + position,
                           m_rings.data() +
                               static_cast<std::size_t>(c) * static_cast<std::size_t>(m_ringSize) +
                               m_writePosition);

            // The accumulator ends at 2 * m_maxSize, which matters when the first and largest
            // sizes are equal. The cut loses nothing: at size 64 and read position 40, a chunk of
            // 24 gives 24 + 64 - 1 = 87 samples and the span is 88.
            const int span = std::min(2 * first, 2 * m_maxSize - m_readPosition);
            for (int c = 0; c < m_channels; ++c) {
                const float* fresh = m_rings.data() +
                                     static_cast<std::size_t>(c) * static_cast<std::size_t>(m_ringSize) +
                                     m_writePosition;
                for (int r = 0; r < m_responses; ++r) {
                    copyFloats(count32(chunk), fresh, a);
                    zeroFloats(count32(2 * first - chunk), a + chunk);
                    firstTransform->forward(a, s, work);
                    multiplyComplexInPlace(count32(first + 1), ResponseSpectrum(r, 0), s);
                    firstTransform->inverse(s, a, work);
                    float* accumulator = Accumulator(c, r);
                    addInPlace(count32(span), a, accumulator + m_readPosition);
                    float* destination = outputs[r][c] + position;
                    // These samples are final now: earlier chunks and the larger partitions have
                    // already added their share at these positions.
                    if (accumulate)
                        addInPlace(count32(chunk), accumulator + m_readPosition, destination);
                    else
                        copyFloats(count32(chunk), accumulator + m_readPosition, destination);
                }
            }

            m_readPosition += chunk;
            m_writePosition += chunk;
            // A whole first-size block has been read out, so the accumulator moves forward by that
            // much and index 0 becomes the next output sample. This has to precede RunLevels,
            // which adds its results from index 0.
            if (m_readPosition == first) {
                const int keep = 2 * m_maxSize - first;
                for (int c = 0; c < m_channels; ++c) {
                    for (int r = 0; r < m_responses; ++r) {
                        float* accumulator = Accumulator(c, r);
                        moveFloats(count32(keep), accumulator + first, accumulator);
                        zeroFloats(count32(first), accumulator + keep);
                    }
                }
                m_readPosition = 0;
            }
            // Must run before the write position wraps: with a ring of 256 and a level of 128
            // whose read position is 128, 256 - 128 shows a full block, whereas 0 - 128 would not.
            if (m_partitionSizes.size() >= 2)
                RunLevels(a, s, transforms, work);
            if (m_writePosition >= m_ringSize)
                m_writePosition = 0;
            position += chunk;
        }
    }

    if (m_memory) {
        if (s)
            m_memory->FreeMemory(s, static_cast<unsigned>(sFloats * sizeof(float)));
        if (a)
            m_memory->FreeMemory(a, static_cast<unsigned>(aFloats * sizeof(float)));
    }
}

// Runs each level for which a whole block has come in since its last run. That block ends at the
// current time and its partition starts one block size into the response, so the result begins at
// the next output sample, index 0 of the accumulator. Level sizes are multiples of the first size,
// so this happens only when Process has just shifted the accumulator.
void PartConvNoLock::RunLevels(float* a, float* s, const Transforms& transforms, void* work) noexcept {
    for (std::size_t level = 0; level < m_levelSizes.size(); ++level) {
        const int size = m_levelSizes[level];
        int& readPosition = m_levelReadPositions[level];
        if (m_writePosition - readPosition < size)
            continue;
        const Platform::RealFFT* transform = transforms[orderOf(2 * size)];
        const std::size_t partition = level + 1;
        const auto bins = count32(size + 1);

        if (size < m_maxSize) {
            for (int c = 0; c < m_channels; ++c) {
                const float* block = m_rings.data() +
                                     static_cast<std::size_t>(c) * static_cast<std::size_t>(m_ringSize) +
                                     readPosition;
                for (int r = 0; r < m_responses; ++r) {
                    copyFloats(count32(size), block, a);
                    zeroFloats(count32(size), a + size);
                    transform->forward(a, s, work);
                    multiplyComplexInPlace(bins, ResponseSpectrum(r, partition), s);
                    transform->inverse(s, a, work);
                    addInPlace(count32(2 * size), a, Accumulator(c, r));
                }
            }
        } else if (m_delayLineSlots > 0) {
            const int slots = m_delayLineSlots;
            for (int c = 0; c < m_channels; ++c) {
                const float* block = m_rings.data() +
                                     static_cast<std::size_t>(c) * static_cast<std::size_t>(m_ringSize) +
                                     readPosition;
                copyFloats(count32(size), block, a);
                zeroFloats(count32(size), a + size);
                // One forward transform per channel serves every response, and its spectrum stays
                // in the slot for the following blocks until the index comes round again.
                transform->forward(a, DelayLineSlot(c, m_slotIndex), work);
                for (int r = 0; r < m_responses; ++r) {
                    float* sum = DelayLineAccumulator(c, r);
                    // The newest block meets partition level + 1, the oldest
                    // level + slots: each adds up at the current output time.
                    for (int i = m_progress; i < slots; ++i)
                        addProductComplex(
                            bins, DelayLineSlot(c, (m_slotIndex + 1 + i) % slots),
                            ResponseSpectrum(r, partition + static_cast<std::size_t>(slots - 1 - i)), sum);
                    transform->inverse(sum, a, work);
                    addInPlace(count32(2 * size), a, Accumulator(c, r));
                    // The products are added to sum, so it must be zero again before the next
                    // block.
                    zeroFloats(bins * 2, sum);
                }
            }
            // Advanced once after all channels, which share the index; the next block then
            // overwrites the oldest spectrum.
            m_slotIndex = (m_slotIndex + 1) % slots;
            m_progress = 0;
        }

        readPosition += size;
        if (readPosition >= m_ringSize)
            readPosition = 0;
    }
}

} // namespace DSP
