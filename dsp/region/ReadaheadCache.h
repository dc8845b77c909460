#pragma once

#include <cstdint>
#include <vector>

namespace DSP {

class RegionProcessingContext;

// Reads the source of a region in large windows, so a piece processed in
// small blocks asks the caller for audio a few times instead of once per
// block. The window holds min(source length, 65536) frames per channel.
//
// Made per piece and used by the thread that processes it.
class ReadaheadCache {
public:
    static constexpr std::uint64_t kWindowFrames = 65536;

    ReadaheadCache(RegionProcessingContext& context, unsigned channels);

    // frames frames of every channel from position into outputs. Answers
    // from the window when the request lies inside it; otherwise reloads the
    // window from position. False when position is past the source, the
    // source read fails or the request is larger than the window.
    bool Read(std::uint64_t position, unsigned frames, float* const* outputs);

    unsigned reloads() const noexcept { return m_reloads; }
    unsigned hits() const noexcept { return m_hits; }

private:
    bool Holds(std::uint64_t position, unsigned frames) const noexcept;
    void CopyOut(std::uint64_t position, unsigned frames, float* const* outputs) const noexcept;

    RegionProcessingContext& m_context;
    unsigned m_channels;
    std::uint64_t m_sourceLength;
    std::uint64_t m_windowFrames;
    std::vector<std::vector<float>> m_buffers;
    std::vector<float*> m_pointers;
    // The cached frames are [m_first, m_first + m_count).
    std::uint64_t m_first = 0;
    std::uint64_t m_count = 0;
    unsigned m_reloads = 0;
    unsigned m_hits = 0;
};

} // namespace DSP
