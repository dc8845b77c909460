#pragma once

#include <algorithm>
#include <cstdint>

namespace DSP {

namespace multichannel_buffer_detail {

// The polymorphic root of buffer views, so a view can be recognised and
// destroyed through a base pointer.
class view_canary {
public:
    virtual ~view_canary() = default;
};

} // namespace multichannel_buffer_detail

// A non-owning view of up to 24 channel buffers. Copies of a view are kept
// in a list with the view they were copied from (each copy right after its
// source), so whoever owns the memory can find every view of it; a view
// leaves the list when it is destroyed or released.
//
// Threads: a view and all its copies belong to one thread.
template <typename T>
class MultichannelBufferView : public multichannel_buffer_detail::view_canary {
public:
    static constexpr unsigned kMaxChannels = 24;

    struct Channel {
        T* data = nullptr;
        std::uint32_t frames = 0;
    };

    MultichannelBufferView() noexcept { m_link.owner = this; }

    // More than kMaxChannels channels are cut to kMaxChannels. Starts
    // unlinked.
    MultichannelBufferView(unsigned channels, unsigned frames, T* const* channelPointers) noexcept {
        m_link.owner = this;
        m_channelCount = std::min(channels, kMaxChannels);
        m_frameCount = frames;
        for (unsigned c = 0; c < m_channelCount; ++c) {
            m_channels[c].data = channelPointers ? channelPointers[c] : nullptr;
            m_channels[c].frames = frames;
        }
        RebuildPointers();
    }

    MultichannelBufferView(const MultichannelBufferView& other) noexcept {
        m_link.owner = this;
        CopyFrom(other);
        LinkAfter(other);
    }

    MultichannelBufferView& operator=(const MultichannelBufferView& other) noexcept {
        if (this != &other) {
            Release();
            CopyFrom(other);
            LinkAfter(other);
        }
        return *this;
    }

    ~MultichannelBufferView() override { Release(); }

    // Leaves the list of copies; the channel data stays readable.
    void Release() noexcept {
        if (m_link.previous) {
            m_link.previous->next = m_link.next;
        }
        if (m_link.next) {
            m_link.next->previous = m_link.previous;
        }
        m_link.previous = nullptr;
        m_link.next = nullptr;
    }

    unsigned GetChannelCount() const noexcept { return m_channelCount; }
    unsigned GetFrameCount() const noexcept { return m_frameCount; }
    const Channel& GetChannel(unsigned index) const noexcept { return m_channels[index]; }
    // kMaxChannels pointers; those beyond the channel count are null.
    T* const* GetChannelPointers() const noexcept { return m_pointers; }

    // The neighbours in the list of copies (null at either end).
    const MultichannelBufferView* GetPreviousView() const noexcept {
        return m_link.previous ? m_link.previous->owner : nullptr;
    }
    const MultichannelBufferView* GetNextView() const noexcept {
        return m_link.next ? m_link.next->owner : nullptr;
    }

private:
    struct Link {
        MultichannelBufferView* owner = nullptr;
        Link* previous = nullptr;
        Link* next = nullptr;
    };

    void CopyFrom(const MultichannelBufferView& other) noexcept {
        m_channelCount = other.m_channelCount;
        m_frameCount = other.m_frameCount;
        std::copy(std::begin(other.m_channels), std::end(other.m_channels), std::begin(m_channels));
        RebuildPointers();
    }

    // The list is edited through the source, which is logically unchanged.
    void LinkAfter(const MultichannelBufferView& source) noexcept {
        Link& sourceLink = const_cast<Link&>(source.m_link);
        m_link.previous = &sourceLink;
        m_link.next = sourceLink.next;
        if (sourceLink.next) {
            sourceLink.next->previous = &m_link;
        }
        sourceLink.next = &m_link;
    }

    void RebuildPointers() noexcept {
        for (unsigned c = 0; c < kMaxChannels; ++c) {
            m_pointers[c] = c < m_channelCount ? m_channels[c].data : nullptr;
        }
    }

    std::uint32_t m_channelCount = 0;
    Channel m_channels[kMaxChannels];
    std::uint32_t m_frameCount = 0;
    Link m_link;
    T* m_pointers[kMaxChannels] = {};
};

} // namespace DSP
