#include "monitor/AudioRing.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Corvel::DriverBridge::ZMQ {

namespace {

constexpr std::size_t kFloatsPerLine = Platform::kMemoryAlignment / sizeof(float);
// At most this many frames of each channel are fetched ahead: 16 KiB of a
// channel, so that a long block's fetches neither crowd the first-level cache
// nor cost the call much.
constexpr std::uint64_t kMaxPrefetchFrames = 4096;

std::size_t strideFor(std::uint64_t capacity) {
    constexpr std::uint64_t most = std::numeric_limits<std::size_t>::max() / sizeof(float) / 2;
    if (capacity > most)
        throw std::bad_alloc();
    return static_cast<std::size_t>((capacity + kFloatsPerLine - 1) / kFloatsPerLine * kFloatsPerLine);
}

// Copies count samples from raw bytes (not necessarily aligned for float),
// each that is not finite as 0: one NaN or infinity in a host's mix can
// silence the whole of it until the host starts again. Judged on the bits, so
// that no floating-point operation ever touches what the editor sent.
void copyFiniteSamples(float* out, const unsigned char* source, std::size_t count) noexcept {
    constexpr std::uint32_t exponent = 0x7f80'0000;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, source + i * sizeof bits, sizeof bits);
        // An exponent of all ones: an infinity or a NaN.
        if ((bits & exponent) == exponent)
            bits = 0;
        std::memcpy(out + i, &bits, sizeof bits);
    }
}

// Not makeAlignedBytes: that one zero-fills, which would touch every page of
// a ring sized for an oversupplying editor at a high rate.
Platform::AlignedBytes uninitialisedBytes(std::uint32_t channels, std::size_t stride) {
    if (channels == 0 || stride == 0)
        return {};
    if (stride > std::numeric_limits<std::size_t>::max() / sizeof(float) / channels)
        throw std::bad_alloc();
    void* block = Platform::allocateAligned(stride * sizeof(float) * channels);
    if (!block)
        throw std::bad_alloc();
    return Platform::AlignedBytes(static_cast<std::byte*>(block));
}

} // namespace

AudioRing::AudioRing(std::uint32_t channels, std::uint64_t capacityFrames)
    : m_channels(channels)
    , m_capacity(capacityFrames)
    , m_stride(strideFor(capacityFrames))
    , m_storage(uninitialisedBytes(channels, m_stride))
    , m_samples(reinterpret_cast<float*>(m_storage.get())) {}

std::uint64_t AudioRing::bufferedFrames() const noexcept {
    // Read first, so that the difference is never negative.
    const std::uint64_t read = m_read.load(std::memory_order_acquire);
    return m_written.load(std::memory_order_acquire) - read;
}

std::uint64_t AudioRing::writableFrames() const noexcept {
    const std::uint64_t written = m_written.load(std::memory_order_relaxed) + m_unpublished;
    return m_capacity - (written - m_read.load(std::memory_order_acquire));
}

bool AudioRing::append(const void* const* sources, std::uint64_t frames) noexcept {
    if (!write(sources, frames))
        return false;
    publish();
    return true;
}

void AudioRing::publish() noexcept {
    if (m_unpublished == 0)
        return;
    m_written.store(m_written.load(std::memory_order_relaxed) + m_unpublished, std::memory_order_release);
    m_unpublished = 0;
}

bool AudioRing::write(const void* const* sources, std::uint64_t frames) noexcept {
    if (frames > writableFrames())
        return false;
    if (frames == 0 || m_channels == 0)
        return true;
    const std::uint64_t written = m_written.load(std::memory_order_relaxed) + m_unpublished;
    const auto start = static_cast<std::size_t>(written % m_capacity);
    const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(frames, m_capacity - start));
    const auto second = static_cast<std::size_t>(frames) - first;
    for (std::uint32_t c = 0; c < m_channels; ++c) {
        const auto* source = static_cast<const unsigned char*>(sources[c]);
        float* ring = channel(c);
        // Received frames need not be aligned for float: copied bytewise, never cast.
        copyFiniteSamples(ring + start, source, first);
        copyFiniteSamples(ring, source + first * sizeof(float), second);
    }
    m_unpublished += frames;
    return true;
}

std::uint64_t AudioRing::read(std::uint64_t frames, float* const* destinations) noexcept {
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    const std::uint64_t buffered = m_written.load(std::memory_order_acquire) - read;
    const std::uint64_t taken = std::min(frames, buffered);
    // Nothing is ever buffered in a ring without room.
    const auto start = m_capacity == 0 ? std::size_t{0} : static_cast<std::size_t>(read % m_capacity);
    const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(taken, m_capacity - start));
    const auto second = static_cast<std::size_t>(taken) - first;
    for (std::uint32_t c = 0; c < m_channels; ++c) {
        float* out = destinations ? destinations[c] : nullptr;
        if (!out)
            continue;
        const float* ring = channel(c);
        std::memcpy(out, ring + start, first * sizeof(float));
        if (second != 0)
            std::memcpy(out + first, ring, second * sizeof(float));
        if (frames > taken)
            std::memset(out + taken, 0, static_cast<std::size_t>(frames - taken) * sizeof(float));
    }
    m_read.store(read + taken, std::memory_order_release);
    prefetchNext(read + taken, std::min({frames, buffered - taken, kMaxPrefetchFrames}));
    return taken;
}

bool AudioRing::moveInto(AudioRing& to) noexcept {
    if (to.m_channels != m_channels)
        return false;
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    const std::uint64_t frames = m_written.load(std::memory_order_relaxed) - read;
    if (frames > to.writableFrames())
        return false;
    const std::uint64_t toStart = to.m_written.load(std::memory_order_relaxed) + to.m_unpublished;
    for (std::uint64_t done = 0; done < frames;) {
        const std::uint64_t from = (read + done) % m_capacity;
        const std::uint64_t at = (toStart + done) % to.m_capacity;
        const std::uint64_t run = std::min({frames - done, m_capacity - from, to.m_capacity - at});
        for (std::uint32_t c = 0; c < m_channels; ++c)
            std::memcpy(to.channel(c) + at, channel(c) + from, static_cast<std::size_t>(run) * sizeof(float));
        done += run;
    }
    m_read.store(read + frames, std::memory_order_relaxed);
    to.m_unpublished += frames;
    to.publish();
    return true;
}

// The writer's samples sit in the writer's cache or in memory; asking now,
// without waiting, for what the next read will take lets that read find them
// close by (a host's audio thread reads once per block, long after the link
// thread wrote).
void AudioRing::prefetchNext(std::uint64_t from, std::uint64_t frames) const noexcept {
    if (frames == 0 || m_capacity == 0)
        return;
    const auto start = static_cast<std::size_t>(from % m_capacity);
    const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(frames, m_capacity - start));
    const auto second = static_cast<std::size_t>(frames) - first;
    for (std::uint32_t c = 0; c < m_channels; ++c) {
        const float* ring = channel(c);
        for (std::size_t i = 0; i < first; i += kFloatsPerLine)
            __builtin_prefetch(ring + start + i);
        for (std::size_t i = 0; i < second; i += kFloatsPerLine)
            __builtin_prefetch(ring + i);
    }
}

AudioRings::AudioRings(std::uint32_t channels, std::uint64_t capacityFrames)
    : m_channels(channels > kMaxChannels ? throw std::bad_alloc() : channels)
    , m_writing(std::make_unique<AudioRing>(channels, capacityFrames))
    , m_reading(m_writing.get()) {}

AudioRings::~AudioRings() = default;

std::uint64_t AudioRings::bufferedFrames() const noexcept {
    // Read first: the written count moves before the frames can be read, so
    // the difference is never negative.
    const std::uint64_t read = m_read.load(std::memory_order_acquire);
    return m_written.load(std::memory_order_acquire) - read;
}

bool AudioRings::write(const void* const* sources, std::uint64_t frames) noexcept {
    return m_writing->write(sources, frames);
}

void AudioRings::publish() noexcept {
    const std::uint64_t frames = m_writing->unpublishedFrames();
    if (frames == 0)
        return;
    m_written.store(m_written.load(std::memory_order_relaxed) + frames, std::memory_order_release);
    m_writing->publish();
}

void AudioRings::grow(std::uint64_t capacityFrames) {
    if (capacityFrames <= m_writing->capacity())
        return;
    auto fresh = std::make_unique<AudioRing>(m_channels, capacityFrames);
    reclaim();
    if (m_leaving) {
        // Not taken yet: the ring written until now was never read, and its
        // frames move on; the reader still empties the one it reads.
        AudioRing* back = m_next.exchange(nullptr, std::memory_order_acq_rel);
        if (back) {
            // Fits: fresh is larger than the ring it empties.
            m_writing->moveInto(*fresh);
            m_writing = std::move(fresh);
            m_next.store(m_writing.get(), std::memory_order_release);
            return;
        }
        // Taken meanwhile: the reader has left the older ring.
        m_leaving.reset();
    }
    m_leaving = std::move(m_writing);
    m_writing = std::move(fresh);
    m_next.store(m_writing.get(), std::memory_order_release);
}

void AudioRings::reclaim() noexcept {
    // The reader's exchange comes after its last use of the ring it left.
    if (m_leaving && m_next.load(std::memory_order_acquire) == nullptr)
        m_leaving.reset();
}

std::uint64_t AudioRings::read(std::uint64_t frames, float* const* destinations) noexcept {
    std::uint64_t taken = m_reading->read(frames, destinations);
    if (taken < frames) {
        // Acquired before the emptiness is judged: the writer's last frames
        // in this ring were published before it offered the next.
        if (m_next.load(std::memory_order_acquire) != nullptr && m_reading->bufferedFrames() == 0) {
            if (AudioRing* next = m_next.exchange(nullptr, std::memory_order_acq_rel)) {
                m_reading = next;
                float* rest[kMaxChannels];
                for (std::uint32_t c = 0; c < m_channels; ++c)
                    rest[c] = destinations && destinations[c] ? destinations[c] + taken : nullptr;
                taken += next->read(frames - taken, destinations ? rest : nullptr);
            }
        }
    }
    m_read.store(m_read.load(std::memory_order_relaxed) + taken, std::memory_order_release);
    return taken;
}

} // namespace Corvel::DriverBridge::ZMQ
