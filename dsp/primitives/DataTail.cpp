/*
 * Keeps one sample buffer per channel under a shared fill count, so that all channels move
 * together and valid samples sit at the front. Configure sizes the buffers and refreshes the
 * pointer list that the other methods work through. Append writes at fill, while Advance and
 * Discard slide later samples down to the start, the first keeping no more than the history
 * length, the second keeping everything left.
 */
#include "dsp/primitives/DataTail.h"

#include "dsp/primitives/VectorPrimitives.h"

#include <algorithm>
#include <cstddef>

namespace DSP {

DataTail::DataTail(int channels, int capacity) {
    Configure(channels, capacity, 0, true);
}

DataTail::~DataTail() = default;

void DataTail::Configure(int channels, int capacity, int history, bool clear) {
    channels = std::max(channels, 0);
    capacity = std::max(capacity, 0);
    history = std::max(history, 0);
    const auto total = static_cast<std::size_t>(capacity) + static_cast<std::size_t>(history);

    // Grow everything first, so that a failed allocation leaves the tail as it was.
    if (m_buffers.size() < static_cast<std::size_t>(channels))
        m_buffers.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        m_buffers[static_cast<std::size_t>(c)].resize(total);
    m_channelPointers.resize(static_cast<std::size_t>(channels));
    m_offsetPointers.resize(static_cast<std::size_t>(channels));

    m_channels = channels;
    m_capacity = capacity;
    m_history = history;
    // Resizing may have moved a buffer, so the pointers are fetched again.
    for (int c = 0; c < channels; ++c)
        m_channelPointers[static_cast<std::size_t>(c)] =
            total == 0 ? nullptr : m_buffers[static_cast<std::size_t>(c)].data();

    if (clear) {
        m_fill = history;
        for (int c = 0; c < channels; ++c)
            zeroFloats(static_cast<std::uint32_t>(total), m_channelPointers[static_cast<std::size_t>(c)]);
    } else {
        // Keeps fill within the new length, which Append relies on when it subtracts fill to find
        // the free room.
        m_fill = std::min(m_fill, length());
    }
}

void DataTail::Resize(int newCapacity) {
    if (newCapacity + m_history <= 0)
        newCapacity = 1;
    if (m_history == 0) {
        Configure(m_channels, newCapacity, 0, true);
        return;
    }
    // The history can sit beyond fill; it is kept whatever it holds.
    const auto saved = static_cast<std::size_t>(m_history);
    // Configure below zeroes the buffers, so the history waits in a temporary copy, one run of
    // samples per channel.
    std::vector<float> history(saved * static_cast<std::size_t>(m_channels));
    std::vector<const float*> sources(static_cast<std::size_t>(m_channels));
    for (int c = 0; c < m_channels; ++c) {
        float* start = history.data() + saved * static_cast<std::size_t>(c);
        copyFloats(static_cast<std::uint32_t>(saved), m_channelPointers[static_cast<std::size_t>(c)], start);
        sources[static_cast<std::size_t>(c)] = start;
    }
    Configure(m_channels, newCapacity, m_history, true);
    // Starting from 0 makes Append put the history back at the front and leave fill equal to
    // history.
    m_fill = 0;
    Append(sources.data(), m_history, 0);
}

void DataTail::Append(const float* const* sources, int count, int offset) noexcept {
    // With length 12 and fill 10, a count of 5 becomes 2; the last three samples are dropped
    // silently.
    count = std::min(count, length() - m_fill);
    if (count <= 0)
        return;
    for (int c = 0; c < m_channels; ++c)
        moveFloats(static_cast<std::uint32_t>(count), sources[c] + offset,
                   m_channelPointers[static_cast<std::size_t>(c)] + m_fill);
    m_fill += count;
}

float* const* DataTail::PointersAt(int offset) noexcept {
    for (int c = 0; c < m_channels; ++c) {
        float* start = m_channelPointers[static_cast<std::size_t>(c)];
        // A zero-length buffer stays null instead of becoming an offset from null.
        m_offsetPointers[static_cast<std::size_t>(c)] = start ? start + offset : nullptr;
    }
    return m_offsetPointers.data();
}

void DataTail::Reset(float value) noexcept {
    m_fill = m_history;
    for (int c = 0; c < m_channels; ++c)
        fillFloats(static_cast<std::uint32_t>(length()), m_channelPointers[static_cast<std::size_t>(c)],
                   value);
}

void DataTail::Advance(int count) noexcept {
    if (count <= 0)
        return;
    // With history 4 and fill 12, a count of 6 moves samples 6 to 9 to the front and drops 10 and
    // 11; with fill 8 only samples 6 and 7 remain.
    int keep = m_fill >= count + m_history ? m_history : m_fill - count;
    if (count + keep > length())
        keep = length() - count;
    // Advancing by more than fill (or than the whole buffer) empties the tail
    // rather than leaving a negative fill for the next Append to write before
    // the buffer start.
    keep = std::max(keep, 0);
    if (keep > 0) {
        for (int c = 0; c < m_channels; ++c) {
            float* start = m_channelPointers[static_cast<std::size_t>(c)];
            moveFloats(static_cast<std::uint32_t>(keep), start + count, start);
        }
    }
    m_fill = keep;
}

void DataTail::Discard(int count) noexcept {
    if (count == 0 || m_fill == 0)
        return;
    // Compared as unsigned, a negative count turns into a huge one and so empties the tail.
    if (static_cast<unsigned>(count) > static_cast<unsigned>(m_fill))
        count = m_fill;
    const int rest = m_fill - count;
    for (int c = 0; c < m_channels; ++c) {
        float* start = m_channelPointers[static_cast<std::size_t>(c)];
        moveFloats(static_cast<std::uint32_t>(rest), start + count, start);
    }
    m_fill = rest;
}

void DataTail::SetFill(int fill) noexcept {
    m_fill = std::clamp(fill, 0, length());
}

} // namespace DSP
