#pragma once

#include "dsp/primitives/AlignedFloatArray.h"

#include <cstdint>
#include <vector>

namespace DSP {

// A multi-channel float buffer that keeps a look-back region (the history) in
// front of newly appended samples, so a processor can run over overlapping
// blocks: Append the new input, work on the whole buffer, then Advance so
// that the last samples become the next block's history. All channels always
// hold the same number of valid samples (fill, counted from the buffer start,
// history included).
//
// Threads: Configure and Resize allocate and belong to the thread that sets
// processing up; Append, Advance, Discard, Reset, PointersAt and SetFill
// neither allocate nor lock and run on the audio thread. One thread at a time.
class DataTail {
public:
    DataTail() = default;
    DataTail(int channels, int capacity);
    virtual ~DataTail();
    DataTail(const DataTail&) = delete;
    DataTail& operator=(const DataTail&) = delete;

    // Every in-use buffer becomes history + capacity samples long. With clear
    // the buffers are zeroed, history included, and fill becomes history;
    // without it fill and the contents stay as they were (fill is cut down to
    // the new length). Negative arguments count as 0. Buffers of channels that
    // drop out of use stay allocated for a later Configure.
    void Configure(int channels, int capacity, int history, bool clear);

    // New capacity with the history samples kept and everything else zeroed;
    // fill becomes history. A total length of 0 or less becomes capacity 1.
    virtual void Resize(int newCapacity);

    // Moves count samples of each channel from sources[channel] + offset to the
    // fill position. Samples that would not fit behind history + capacity are
    // left out.
    void Append(const float* const* sources, int count, int offset) noexcept;

    // channelPointers()[channel] + offset for every channel, in a list the tail
    // owns and overwrites on the next call.
    float* const* PointersAt(int offset) noexcept;

    // fill = history; every sample of every channel = value.
    void Reset(float value) noexcept;

    // Drops count samples from the front and keeps at most history of the
    // samples that follow at the front (fewer when fewer are there).
    void Advance(int count) noexcept;

    // Drops count samples from the front and keeps all the rest.
    void Discard(int count) noexcept;

    // For owners that write into the buffers directly; limited to
    // 0 .. history + capacity.
    void SetFill(int fill) noexcept;

    // For each channel the start of its buffer; null when the buffer length is 0.
    float* const* channelPointers() noexcept { return m_channelPointers.data(); }
    const float* const* channelPointers() const noexcept { return m_channelPointers.data(); }
    int history() const noexcept { return m_history; }
    int fill() const noexcept { return m_fill; }
    int capacity() const noexcept { return m_capacity; }
    int channels() const noexcept { return m_channels; }

private:
    int length() const noexcept { return m_history + m_capacity; }

    std::vector<float*> m_channelPointers;
    std::vector<AlignedFloatArray> m_buffers;
    std::vector<float*> m_offsetPointers;
    std::int32_t m_history = 0;
    std::int32_t m_fill = 0;
    std::int32_t m_capacity = 0;
    std::int32_t m_channels = 0;
};

} // namespace DSP
