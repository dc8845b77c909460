/*
 * Serves block reads from one cached window of source frames and refills it through the context on
 * a miss. A refill starts at the requested position, so blocks read in ascending order mostly hit,
 * while a step backwards before the window reloads it. The window's start and count change
 * together after a successful read.
 */
#include "dsp/region/ReadaheadCache.h"

#include "dsp/region/RegionProcessingContext.h"

#include <algorithm>

namespace DSP {

ReadaheadCache::ReadaheadCache(RegionProcessingContext& context, unsigned channels)
    : m_context(context)
    , m_channels(channels)
    , m_sourceLength(context.GetSourceLength())
    , m_windowFrames(std::min(m_sourceLength, kWindowFrames))
    , m_buffers(channels, std::vector<float>(static_cast<std::size_t>(m_windowFrames)))
    , m_pointers(channels) {
    for (unsigned c = 0; c < channels; ++c) {
        m_pointers[c] = m_buffers[c].data();
    }
}

// The order of the tests keeps the unsigned subtractions from wrapping. With 500 frames from 1000,
// position 1400 leaves 100, so 100 frames fit and 101 do not.
bool ReadaheadCache::Holds(std::uint64_t position, unsigned frames) const noexcept {
    return position >= m_first && position - m_first <= m_count && frames <= m_count - (position - m_first);
}

void ReadaheadCache::CopyOut(std::uint64_t position, unsigned frames, float* const* outputs) const noexcept {
    const std::size_t from = static_cast<std::size_t>(position - m_first);
    for (unsigned c = 0; c < m_channels; ++c) {
        std::copy_n(m_buffers[c].data() + from, frames, outputs[c]);
    }
}

bool ReadaheadCache::Read(std::uint64_t position, unsigned frames, float* const* outputs) {
    if (m_count > 0 && Holds(position, frames)) {
        ++m_hits;
        CopyOut(position, frames, outputs);
        return true;
    }
    ++m_reloads;
    if (position >= m_sourceLength) {
        return false;
    }
    const std::uint64_t count = std::min(m_windowFrames, m_sourceLength - position);
    // A failed read leaves the window empty rather than holding half-written
    // frames under the old positions.
    m_count = 0;
    if (!m_context.ReadSource(position, static_cast<unsigned>(count), m_pointers.data())) {
        return false;
    }
    m_first = position;
    m_count = count;
    // Fails when the request exceeds the window or runs past the source's end; the loaded window
    // stays usable.
    if (!Holds(position, frames)) {
        return false;
    }
    CopyOut(position, frames, outputs);
    return true;
}

} // namespace DSP
