/*
 * Convolves channels with impulse responses through FFTs. A stage handles the head of the response
 * at its own block size and hands a long remainder to a nested stage of twice that size, which may
 * split again. Configure lays this chain out when the block size, channels or response shape
 * change, and Process feeds it block by block. The head runs as a delay line of spectra or as one
 * partition whose input spectra can be shared between instances. The outermost stage also spreads
 * the last stage's work over its own blocks, so counters, accumulators and tails along the chain
 * must be reset together.
 */
#include "dsp/filters/PartConv.h"

#include "dsp/primitives/IntegerSizes.h"
#include "dsp/primitives/VectorPrimitives.h"
#include "platform/RealFFT.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace DSP {

namespace {

// Gives 1 for n of 1 or less, which is why the callers set the floor of 2 for the FFT size
// themselves.
int powerOfTwoAtLeast(int n) noexcept {
    int size = 1;
    while (size < n)
        size *= 2;
    return size;
}

} // namespace

PartConv::PartConv() {
    // SetImpulseResponses can reach Configure before any Init, and the plan is then made for this
    // block size.
    m_maxBlockSize = 4096;
}

PartConv::~PartConv() = default;

void PartConv::Init(int channels, int sampleRate, int blockSize) {
    channels = std::max(channels, 0);
    blockSize = std::max(blockSize, 0);
    // An unchanged layout only needs its signal state cleared; the transforms, response spectra
    // and nested chain stay.
    if (channels == m_channels && sampleRate == m_sampleRate && blockSize == m_maxBlockSize) {
        Reset();
        return;
    }
    // The copied responses outlive this call, so Configure can transform them again for the new
    // layout.
    ReleaseBuffers();
    AudioProcessor::Init(channels, sampleRate, blockSize);
    Configure();
    SetSpectrumCache(m_spectrumCacheEnabled);
}

void PartConv::ReleaseBuffers() {
    // Process writes silence while this is false, and Configure sets it again only once the FFT
    // and the buffers exist.
    m_configured = false;
    m_nested.reset();
    m_hasNested = false;
    // This points into the nested chain that has just been destroyed.
    m_lastStage = nullptr;
    m_fft.reset();
    m_fftWork.reset();
    m_time = AlignedFloatArray();
    m_spectrum = AlignedFloatArray();
    m_delayLine = AlignedFloatArray();
    m_responseSpectra = AlignedFloatArray();
    m_overlap = AlignedFloatArray();
    m_stepInputs = AlignedFloatArray();
    m_stepAccumulators = AlignedFloatArray();
    m_stepOutputs.clear();
    m_partitions = 0;
    m_fftSize = 0;
    m_overlapLength = 0;
}

void PartConv::Configure() {
    const int block = m_maxBlockSize;
    const bool haveResponses = !m_impulseResponses.empty();

    // One head block is used when the nested stage would split again, two when it would be the
    // last. With the same nesting limit this is the nested stage's own test: its block is 2 *
    // block and its length m_length - block, so its four blocks read as 8 * block here. The second
    // head block gives the last stage one more top block before its result is due.
    m_headBlocks = 2;
    if (8 * block <= m_nestingLimit && m_length - block > 8 * block)
        m_headBlocks = 1;

    m_hasNested = false;
    m_nested.reset();
    m_lastStage = nullptr;
    if (4 * block <= m_nestingLimit && m_length > 4 * block) {
        // Nothing can be built for empty blocks; the next block that has
        // samples re-prepares.
        if (block == 0)
            return;
        // The head takes at most two blocks of a response longer than four, so the nested stage
        // receives more than one of its own blocks. A last stage is therefore in delay-line mode,
        // whose buffer sizes Step relies on.
        m_headLength = m_headBlocks * block;
        m_nested = std::make_unique<PartConv>();
        // Only the outermost stage schedules. The flag has to be down before Init, because
        // Configure reads it.
        m_nested->m_scheduler = false;
        m_nested->Init(m_channels, m_sampleRate, 2 * block);
        m_hasNested = true;
        if (haveResponses)
            HandResponsesToNested();
        m_inputAccumulator.Configure(m_channels, 2 * block, 0, true);
        // The history holds the nested output that is due after the current
        // block; the capacity takes the block that arrives with it.
        m_nestedOutput.Configure(m_channels, block, m_headBlocks * block, true);
        // The walk comes after the responses are handed down, since their length decides how deep
        // the chain goes.
        if (m_scheduler)
            WalkChain();
    } else {
        m_headLength = m_length;
    }

    if (block < m_headLength) {
        // The transform holds a block convolved with a partition of equal length without
        // wrap-around. A block of 48 and a head of 200 give a transform of 128, five partitions
        // and an overlap of 80.
        m_delayLineMode = true;
        m_partitionLength = block;
        m_fftSize = 2 * block <= 2 ? 2 : powerOfTwoAtLeast(2 * block);
        m_partitions = (m_headLength + block - 1) / block;
        m_overlapLength = m_fftSize - block;
    } else {
        m_delayLineMode = false;
        m_partitionLength = m_headLength;
        m_fftSize = 2 * m_headLength <= 2 ? 2 : powerOfTwoAtLeast(2 * m_headLength);
        m_partitions = 1;
        // Room for the carried tail plus one whole block, since this mode gathers all segments of
        // a block here before it writes output.
        m_overlapLength = m_headLength + block;
    }

    m_fft = Platform::RealFFT::create(orderOf(m_fftSize));
    if (!m_fft)
        return;
    m_fftWork = Platform::makeAlignedBytes(m_fft->workBufferBytes());
    const std::size_t spectrumFloats = sizeOf(SpectrumFloats());
    const std::size_t channels = sizeOf(m_channels);
    m_time.resize(spectrumFloats);
    m_spectrum.resize(spectrumFloats);
    // Step runs only on the last stage, which has no nested one, so the other stages go without
    // its buffers.
    if (!m_hasNested) {
        m_stepInputs.resize(channels * sizeOf(m_fftSize));
        m_stepAccumulators.resize(channels * spectrumFloats);
        m_stepOutputs.assign(channels, nullptr);
    }
    m_overlap.resize(channels * sizeOf(m_overlapLength));
    m_delayLine.resize(channels * sizeOf(m_partitions) * spectrumFloats);
    m_responseSpectra.resize(sizeOf(m_responseCount) * sizeOf(m_partitions) * spectrumFloats);
    m_configured = true;

    if (haveResponses)
        ComputeResponseSpectra();
    Reset();
}

void PartConv::HandResponsesToNested() {
    // The nested stage takes the response from the end of the head onward. It copies the samples,
    // so these pointers only need to last for the call.
    const int offset = m_headBlocks * m_maxBlockSize;
    m_responsePointers.resize(m_impulseResponses.size());
    for (std::size_t r = 0; r < m_impulseResponses.size(); ++r)
        m_responsePointers[r] = m_impulseResponses[r].data() + offset;
    m_nested->SetImpulseResponses(m_responsePointers.data(), m_length - offset, m_responseCount);
}

void PartConv::WalkChain() {
    PartConv* parent = this;
    PartConv* stage = m_nested.get();
    // Counts top blocks per block of the last stage: 2 for one nested level, doubled by each
    // further one, so three levels give 8.
    int ratio = 2;
    while (stage->m_hasNested) {
        parent = stage;
        stage = stage->m_nested.get();
        ratio *= 2;
    }
    m_lastStage = stage;
    m_blockRatio = ratio;
    m_lastPartitions = stage->m_partitions;
    m_lastParentHeadBlocks = parent->m_headBlocks;
}

void PartConv::ComputeResponseSpectra() {
    if (!m_configured)
        return;
    const int part = m_partitionLength;
    const float scale = 1.0f / static_cast<float>(m_fftSize);
    float* time = m_time.data();
    for (int r = 0; r < m_responseCount; ++r) {
        const float* response = m_impulseResponses[sizeOf(r)].data();
        for (int j = 0; j < m_partitions; ++j) {
            const int start = j * part;
            // The last partition may be partial: a head of 200 in parts of 48 leaves 8 samples for
            // j = 4, and the rest stays zero.
            const int taken = std::max(0, std::min(part, m_headLength - start));
            zeroFloats(count32(m_fftSize), time);
            copyFloats(count32(taken), response + start, time);
            float* spectrum = ResponseSpectrum(r, j);
            m_fft->forward(time, spectrum, m_fftWork.get());
            // The inverse transforms of the products run unscaled: the 1/N
            // they leave out is taken here, once, instead of in every block.
            for (int i = 0; i < m_fftSize + 2; ++i)
                spectrum[i] *= scale;
        }
    }
    // New response contents have to travel down the chain too. With unchanged sizes the nested
    // stages only redo their spectra and keep their running signal.
    if (m_hasNested) {
        HandResponsesToNested();
        if (m_scheduler)
            WalkChain();
    }
}

void PartConv::SetImpulseResponses(const float* const* responses, int length, int count) {
    if (!responses || length < 1 || count < 1)
        return;
    // A new length or count rebuilds everything and clears the signal state. The same shape takes
    // the other branch, which overwrites the samples and leaves delay lines and tails running.
    if (length != m_length || count != m_responseCount || m_impulseResponses.empty()) {
        ReleaseBuffers();
        m_impulseResponses.clear();
        m_length = length;
        m_headLength = length;
        m_responseCount = count;
        m_impulseResponses.resize(sizeOf(count));
        for (int r = 0; r < count; ++r) {
            m_impulseResponses[sizeOf(r)].resize(sizeOf(length));
            copyFloats(count32(length), responses[r], m_impulseResponses[sizeOf(r)].data());
        }
        Configure();
    } else {
        for (int r = 0; r < count; ++r)
            copyFloats(count32(length), responses[r], m_impulseResponses[sizeOf(r)].data());
        ComputeResponseSpectra();
    }
    SetSpectrumCache(m_spectrumCacheEnabled);
}

void PartConv::SetSpectrumCache(int enabled) {
    m_spectrumCacheEnabled = enabled ? 1 : 0;
    if (!m_spectrumCacheEnabled || m_channels <= 0 || m_fftSize <= 0 || m_delayLineMode)
        return;
    // Each segment brings hop new samples. A head of 48 has a transform of 128 and a hop of 80, so
    // a block of 200 needs three segments. The hop cannot be zero, as the transform is at least
    // twice the head.
    const int hop = m_fftSize - m_headLength;
    const int segments = (m_maxBlockSize + hop - 1) / hop;
    const int capacity = segments * SpectrumFloats();
    if (m_spectrumCache.channels() < m_channels || m_spectrumCache.capacity() < capacity)
        m_spectrumCache.Configure(m_channels, capacity, 0, true);
}

void PartConv::Reset() {
    zeroFloats(count32(static_cast<int>(m_overlap.size())), m_overlap.data());
    zeroFloats(count32(static_cast<int>(m_delayLine.size())), m_delayLine.data());
    m_writeIndex = 0;
    if (m_hasNested) {
        m_inputAccumulator.Reset(0.0f);
        m_nestedOutput.Reset(0.0f);
        m_nested->Reset();
    }
    // The counter has to start in step with the empty input accumulator, as it tells RunScheduler
    // when the last stage has its input. At the first count of 0 there is none yet, hence the
    // skip. Progress starts at 1 because partition 0 belongs to the block still to come.
    m_blockCounter = 0;
    m_skipFirst = true;
    m_stepProgress = 1;
}

float* PartConv::Slot(int channel, int index) noexcept {
    return m_delayLine.data() +
           (sizeOf(channel) * sizeOf(m_partitions) + sizeOf(index)) * sizeOf(SpectrumFloats());
}

float* PartConv::ResponseSpectrum(int response, int partition) noexcept {
    return m_responseSpectra.data() +
           (sizeOf(response) * sizeOf(m_partitions) + sizeOf(partition)) * sizeOf(SpectrumFloats());
}

float* PartConv::Overlap(int channel) noexcept {
    return m_overlap.data() + sizeOf(channel) * sizeOf(m_overlapLength);
}

void PartConv::Process(float* const* inputs, int n, float* const* outputs) {
    if (n <= 0)
        return;
    AudioProcessor::Process(inputs, n, outputs);
    // A delay line and a nested chain are built around one block size.
    if ((m_delayLineMode || m_hasNested) && n != m_maxBlockSize)
        Init(m_channels, m_sampleRate, n);

    // Without outputs the result replaces the input, so each path has to read a channel before it
    // writes it.
    float* const* out = outputs ? outputs : inputs;
    if (!m_configured) {
        for (int c = 0; c < m_channels; ++c)
            zeroFloats(count32(n), out[c]);
        return;
    }

    const int block = m_maxBlockSize;
    if (m_hasNested) {
        // The scheduler goes first: it finishes output that this block may read and readies the
        // last stage for its next input.
        if (m_scheduler && m_lastStage)
            RunScheduler();
        // This has to precede the head, which may overwrite the inputs.
        m_inputAccumulator.Append(inputs, n, 0);
        if (m_inputAccumulator.fill() >= 2 * block) {
            float* const* gathered = m_inputAccumulator.channelPointers();
            if (m_nested->m_hasNested) {
                m_nested->Process(gathered, 2 * block, m_nestedOutput.PointersAt((m_headBlocks - 1) * block));
            } else {
                const int partitions = m_nested->m_partitions;
                // With two head blocks the last stage only stores its input here. It writes its
                // output during the next block, when the Advance below has dropped one block, so
                // the place is 0 and not block. With one head block the result is due now, and
                // partitions + 3 runs Step to its end.
                m_nested->Step(gathered, 2 * block, m_nestedOutput.PointersAt(0),
                               m_headBlocks > 1 ? partitions + 1 : partitions + 3);
            }
            m_inputAccumulator.SetFill(0);
            // With two head blocks these are the block due now, left from the previous round, and
            // two blocks of new nested output.
            m_nestedOutput.SetFill((m_headBlocks + 1) * block);
        }
    }

    if (m_delayLineMode)
        ProcessDelayLineHead(inputs, n, out);
    else
        ProcessSinglePartitionHead(inputs, n, out);

    if (m_hasNested) {
        float* const* due = m_nestedOutput.channelPointers();
        for (int c = 0; c < m_channels; ++c)
            addInPlace(count32(block), due[c], out[c]);
        if (m_nestedOutput.fill() >= 2 * block)
            m_nestedOutput.Advance(block);
    }
}

void PartConv::RunScheduler() {
    PartConv& last = *m_lastStage;
    const int progress = last.m_stepProgress;
    const int ratio = m_blockRatio;
    const int lastPartitions = m_lastPartitions;
    // Between the last stage's input blocks its multiply-accumulate of the
    // older slots is spread over the top blocks, leaving out the blocks in
    // which the stage above it runs; the block after its input block finishes
    // it and writes its output, before the stage above reads it.
    if (progress < lastPartitions && m_blockCounter > 0 && (m_blockCounter + 1) % (ratio / 2) != 0) {
        // The blocks 0, ratio / 2 - 1 and ratio - 1 are left out, so ratio - 3 remain. For a ratio
        // of 8 and 12 partitions, progress runs 1, 4, 7, 10, 12. A ratio of 2 never gets here,
        // because every count is divisible by 1.
        const int target = std::min(lastPartitions, progress + lastPartitions / (ratio - 3) + 1);
        last.Step(nullptr, last.m_maxBlockSize, nullptr, target);
    } else if (m_blockCounter == 0 && m_lastParentHeadBlocks > 1) {
        if (m_skipFirst)
            m_skipFirst = false;
        else
            last.Step(nullptr, last.m_maxBlockSize, nullptr, lastPartitions + 3);
    }
    m_blockCounter = (m_blockCounter + 1) % ratio;
}

void PartConv::Step(float* const* input, int n, float* const* outputs, int target) {
    // The work can be resumed: progress below partitions is the next old slot to add, partitions
    // waits for input, partitions + 1 has it stored, partitions + 2 has it transformed, and
    // writing the output returns to 1. A phase runs only while progress is below target. Sums are
    // cleared and sizes changed only at the start of a round, since either would discard what is
    // already added.
    if (m_stepProgress <= 1) {
        if (n > m_maxBlockSize)
            SetMaxBlockSize(n);
        if (n != m_maxBlockSize)
            Init(m_channels, m_sampleRate, n);
        if (!m_configured)
            return;
        zeroFloats(count32(static_cast<int>(m_stepAccumulators.size())), m_stepAccumulators.data());
        m_stepProgress = 1;
    }
    const int partitions = m_partitions;
    const int bins = Bins();
    const std::size_t spectrumFloats = sizeOf(SpectrumFloats());

    if (m_stepProgress > 0 && m_stepProgress < partitions) {
        const int end = std::min(partitions, target);
        for (int c = 0; c < m_channels; ++c) {
            float* accumulator = m_stepAccumulators.data() + sizeOf(c) * spectrumFloats;
            const int r = ResponseOf(c);
            // These slots hold blocks already received, so they can be summed before the new input
            // arrives. The slot at m_writeIndex is not among them, because the new block will
            // overwrite it.
            for (int j = m_stepProgress; j < end; ++j)
                addProductComplex(count32(bins), Slot(c, (j + m_writeIndex) % partitions),
                                  ResponseSpectrum(r, j), accumulator);
        }
        m_stepProgress = std::max(m_stepProgress, end);
    }

    if (m_stepProgress == partitions && partitions < target) {
        // Only the parent's call brings input; a call without it stops here.
        if (!input)
            return;
        for (int c = 0; c < m_channels; ++c) {
            // The address is remembered because the call that finishes the round may bring no
            // outputs.
            m_stepOutputs[sizeOf(c)] = outputs ? outputs[c] : input[c];
            float* stored = m_stepInputs.data() + sizeOf(c) * sizeOf(m_fftSize);
            copyFloats(count32(n), input[c], stored);
            zeroFloats(count32(m_fftSize - n), stored + n);
        }
        m_stepProgress = partitions + 1;
    }

    if (m_stepProgress == partitions + 1 && partitions + 1 < target) {
        for (int c = 0; c < m_channels; ++c) {
            float* slot = Slot(c, m_writeIndex);
            m_fft->forward(m_stepInputs.data() + sizeOf(c) * sizeOf(m_fftSize), slot, m_fftWork.get());
            addProductComplex(count32(bins), slot, ResponseSpectrum(ResponseOf(c), 0),
                              m_stepAccumulators.data() + sizeOf(c) * spectrumFloats);
        }
        m_stepProgress = partitions + 2;
    }

    if (m_stepProgress == partitions + 2 && partitions + 2 < target) {
        for (int c = 0; c < m_channels; ++c) {
            // The accumulator is cleared before the next step fills it.
            m_fft->inverseUnscaled(m_stepAccumulators.data() + sizeOf(c) * spectrumFloats, m_time.data());
            OverlapAdd(Overlap(c), m_time.data(), m_stepOutputs[sizeOf(c)], m_maxBlockSize);
        }
        // Stepping back ages every stored block by one: with four partitions, 0 becomes 3, and the
        // block just stored is found at j = 1.
        m_writeIndex = (m_writeIndex + partitions - 1) % partitions;
        m_stepProgress = 1;
    }
}

void PartConv::OverlapAdd(float* overlap, const float* time, float* output, int n) noexcept {
    const int overlapLength = m_overlapLength;
    // The time buffer must hold n + m_overlapLength samples. With a transform of 128 and n = 48,
    // the first 48 are added to the output and the other 80 to the tail, which has moved down by
    // 48 before that.
    const int carried = std::min(overlapLength, n);
    copyFloats(count32(carried), overlap, output);
    zeroFloats(count32(n - carried), output + carried);
    if (n < overlapLength) {
        moveFloats(count32(overlapLength - n), overlap + n, overlap);
        zeroFloats(count32(n), overlap + overlapLength - n);
    } else {
        zeroFloats(count32(overlapLength), overlap);
    }
    addInPlace(count32(n), time, output);
    addInPlace(count32(overlapLength), time + n, overlap);
}

void PartConv::ProcessDelayLineHead(float* const* inputs, int n, float* const* outputs) noexcept {
    const int partitions = m_partitions;
    const int bins = Bins();
    float* time = m_time.data();
    float* spectrum = m_spectrum.data();
    for (int c = 0; c < m_channels; ++c) {
        const int r = ResponseOf(c);
        copyFloats(count32(n), inputs[c], time);
        zeroFloats(count32(m_fftSize - n), time + n);
        float* slot = Slot(c, m_writeIndex);
        m_fft->forward(time, slot, m_fftWork.get());
        // Partition 0 overwrites the spectrum, which saves clearing it; the older partitions then
        // add to it.
        multiplyComplex(count32(bins), slot, ResponseSpectrum(r, 0), spectrum);
        for (int j = 1; j < partitions; ++j)
            addProductComplex(count32(bins), Slot(c, (m_writeIndex + j) % partitions), ResponseSpectrum(r, j),
                              spectrum);
        m_fft->inverseUnscaled(spectrum, time);
        OverlapAdd(Overlap(c), time, outputs[c], n);
    }
    // The channels share this index, so it moves once, after the last of them.
    m_writeIndex = (m_writeIndex + partitions - 1) % partitions;
}

bool PartConv::SourceSpectraUsable(int segments) const noexcept {
    const PartConv* source = m_spectrumSource;
    // Equal FFT size and head length give equal segment borders, so segment j covers the same
    // stretch of a block. The signals are not compared: the source must have processed the same
    // input before this instance runs.
    return source && source != this && source->m_configured && !source->m_delayLineMode &&
           source->m_spectrumCacheEnabled && source->m_fftSize == m_fftSize &&
           source->m_headLength == m_headLength && source->m_spectrumCache.channels() >= m_channels &&
           source->m_spectrumCache.capacity() >= segments * SpectrumFloats();
}

void PartConv::ProcessSinglePartitionHead(float* const* inputs, int n, float* const* outputs) {
    const int head = m_headLength;
    const int hop = m_fftSize - head;
    const int segments = (n + hop - 1) / hop;
    const int spectrumFloats = SpectrumFloats();
    if (m_spectrumCacheEnabled &&
        (m_spectrumCache.channels() < m_channels || m_spectrumCache.capacity() < segments * spectrumFloats))
        m_spectrumCache.Configure(m_channels, segments * spectrumFloats, 0, true);
    const bool fromSource = SourceSpectraUsable(segments);

    const int bins = Bins();
    float* time = m_time.data();
    float* spectrum = m_spectrum.data();
    for (int c = 0; c < m_channels; ++c) {
        const float* response = ResponseSpectrum(ResponseOf(c), 0);
        float* overlap = Overlap(c);
        // A segment of at most hop samples and the head fit the transform without wrap-around.
        // With a head of 48 and n = 200, segments start at 0, 80 and 160 and take 80, 80 and 40
        // samples.
        for (int j = 0, start = 0; start < n; ++j, start += hop) {
            const int taken = std::min(hop, n - start);
            const float* segment;
            if (fromSource) {
                segment = m_spectrumSource->m_spectrumCache.channelPointers()[c] +
                          sizeOf(j) * sizeOf(spectrumFloats);
            } else {
                // Without a cache the channel's single delay-line slot serves as scratch, as this
                // mode needs no older spectra.
                float* own = m_spectrumCacheEnabled
                                 ? m_spectrumCache.channelPointers()[c] + sizeOf(j) * sizeOf(spectrumFloats)
                                 : Slot(c, 0);
                copyFloats(count32(taken), inputs[c] + start, time);
                zeroFloats(count32(m_fftSize - taken), time + taken);
                m_fft->forward(time, own, m_fftWork.get());
                segment = own;
            }
            multiplyComplex(count32(bins), segment, response, spectrum);
            m_fft->inverseUnscaled(spectrum, time);
            // The first head samples join the tail of the segment before; the following ones reach
            // positions with nothing to keep, so they are copied.
            addInPlace(count32(head), time, overlap + start);
            copyFloats(count32(taken), time + head, overlap + start + head);
        }
        // Output is written after the channel's last segment is read, so a channel can be
        // processed in place. The head samples beyond the block become the next call's tail.
        copyFloats(count32(n), overlap, outputs[c]);
        moveFloats(count32(head), overlap + n, overlap);
        zeroFloats(count32(m_overlapLength - head), overlap + head);
    }
}

} // namespace DSP
