#pragma once

#include "platform/AlignedMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Corvel::DriverBridge::ZMQ {

// The audio link's buffer: one ring of float samples per channel, all of one
// capacity and one length, handed from the link thread (the writer) to the
// host's audio thread (the reader) without a lock. The storage is made once,
// when the ring is built, and never grows (AudioRings grows by handing over a
// larger one).
//
// The writer may copy in several steps (write) and make them visible at once
// (publish), so that the reader sees a delivery whole or not at all.
//
// Threads: exactly one writer thread (append, write, publish,
// unpublishedFrames, writableFrames) and one reader thread (read) at a time.
// Each side owns its own position and publishes it with a release store after
// its copy; the other side loads it with acquire, so the reader never sees
// samples that are not yet copied and the writer never overwrites samples
// that are not yet read. bufferedFrames() may be
// called from any thread: it is a snapshot, exact on either side's own
// thread between its calls. Nothing here allocates, locks or makes a system
// call after construction.
class AudioRing {
public:
    // channels rings of capacityFrames each. Throws std::bad_alloc when the
    // storage is not there. The storage is not zero-filled, so the pages of
    // a large ring cost nothing until samples reach them.
    AudioRing(std::uint32_t channels, std::uint64_t capacityFrames);

    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;

    std::uint32_t channelCount() const noexcept { return m_channels; }
    std::uint64_t capacity() const noexcept { return m_capacity; }

    // Any thread: the frames written and not yet read.
    std::uint64_t bufferedFrames() const noexcept;
    // Any thread: the frames ever read.
    std::uint64_t readFrames() const noexcept { return m_read.load(std::memory_order_acquire); }

    // Writer: the room left, after the frames written and not yet published.
    std::uint64_t writableFrames() const noexcept;
    // Writer: appends frames to every channel, channel c from sources[c]
    // (raw bytes, not necessarily aligned for float), and publishes them with
    // any written before. A sample that is not finite (NaN, an infinity) is
    // written as 0; every other as it came. Nothing is written when frames
    // exceed the room left; returns whether it was.
    bool append(const void* const* sources, std::uint64_t frames) noexcept;
    // Writer: as append, but the frames stay unseen by the reader (and out
    // of bufferedFrames) until publish.
    bool write(const void* const* sources, std::uint64_t frames) noexcept;
    // Writer: makes every frame written so far visible to the reader at once.
    void publish() noexcept;
    // Writer: the frames written and not yet published.
    std::uint64_t unpublishedFrames() const noexcept { return m_unpublished; }

    // Writer, with no reader on this ring (one never handed over): appends
    // the frames buffered here to to, published. False, with nothing moved,
    // when they do not fit.
    bool moveInto(AudioRing& to) noexcept;

    // Reader: copies up to frames buffered frames of channel c into
    // destinations[c] (a null pointer skips that channel; its frames are
    // consumed all the same), fills the rest of each with zeros and returns
    // the frames copied. It then asks the processor to fetch the frames an
    // equal read would take next, so that they are in its cache by then.
    std::uint64_t read(std::uint64_t frames, float* const* destinations) noexcept;

private:
    float* channel(std::uint32_t c) const noexcept { return m_samples + c * m_stride; }
    void prefetchNext(std::uint64_t from, std::uint64_t frames) const noexcept;

    std::uint32_t m_channels;
    std::uint64_t m_capacity;
    // Floats from one channel's start to the next: the capacity rounded up to
    // whole cache lines, so every channel starts aligned.
    std::size_t m_stride;
    Platform::AlignedBytes m_storage;
    float* m_samples;
    // Frames ever written and ever read; the difference is what is buffered.
    // On separate cache lines: each is written by one thread only.
    alignas(64) std::atomic<std::uint64_t> m_written{0};
    alignas(64) std::atomic<std::uint64_t> m_read{0};
    // The writer's own: frames copied after m_written, not yet published.
    std::uint64_t m_unpublished = 0;
};

// The rings of the audio link as one buffer that the writer can grow while the
// reader reads: the writer makes a larger AudioRing and writes into it from
// then on; the reader empties the one it reads and only then takes the new
// one (an exchange of one pointer), so nothing buffered is lost or reordered
// and the reader never waits. The writer frees the old ring once it sees the
// new one taken. A second growth before the reader took the first takes the
// first back (the reader never saw it) and moves its frames over.
//
// Threads: as AudioRing: one writer thread (grow, reclaim, write, publish,
// unpublishedFrames, capacity) and one reader thread (read) at a time;
// bufferedFrames() and readFrames() from any thread. Only grow and reclaim
// allocate or free, on the writer's thread; read makes no heap or system call.
class AudioRings {
public:
    // The most channels a reader's destinations may have (kept on its stack
    // while it moves to a new ring).
    static constexpr std::uint32_t kMaxChannels = 24;

    // Throws std::bad_alloc when the storage is not there.
    AudioRings(std::uint32_t channels, std::uint64_t capacityFrames);
    ~AudioRings();

    AudioRings(const AudioRings&) = delete;
    AudioRings& operator=(const AudioRings&) = delete;

    std::uint32_t channelCount() const noexcept { return m_channels; }

    // Any thread: the frames published and not yet read, and the frames ever
    // read, across every ring.
    std::uint64_t bufferedFrames() const noexcept;
    std::uint64_t readFrames() const noexcept { return m_read.load(std::memory_order_acquire); }

    // Writer: the capacity of the ring written now.
    std::uint64_t capacity() const noexcept { return m_writing->capacity(); }
    // Writer: as AudioRing's, on the ring written now.
    bool write(const void* const* sources, std::uint64_t frames) noexcept;
    void publish() noexcept;
    std::uint64_t unpublishedFrames() const noexcept { return m_writing->unpublishedFrames(); }

    // Writer: from now on writes go to a ring of capacityFrames (nothing
    // changes when the ring written now is as large). Throws std::bad_alloc,
    // changing nothing, when the storage is not there. Nothing may be
    // written and unpublished.
    void grow(std::uint64_t capacityFrames);
    // Writer: frees a ring the reader has left. Cheap when there is none.
    void reclaim() noexcept;
    // Writer: whether the reader still reads a ring it is to leave.
    bool handingOver() const noexcept { return m_leaving != nullptr; }

    // Reader: as AudioRing::read, across the rings.
    std::uint64_t read(std::uint64_t frames, float* const* destinations) noexcept;

private:
    std::uint32_t m_channels;
    // The writer's: the ring written now, and the one the reader is to leave
    // (null when the reader reads the ring written now).
    std::unique_ptr<AudioRing> m_writing;
    std::unique_ptr<AudioRing> m_leaving;
    // The reader's own: the ring it reads.
    AudioRing* m_reading;
    // Written by the writer, taken by the reader (or taken back by the
    // writer): the ring to read once the one read now is empty.
    alignas(64) std::atomic<AudioRing*> m_next{nullptr};
    // Published frames in all and frames read in all: a ring's own counts
    // start at 0.
    alignas(64) std::atomic<std::uint64_t> m_written{0};
    alignas(64) std::atomic<std::uint64_t> m_read{0};
};

} // namespace Corvel::DriverBridge::ZMQ
