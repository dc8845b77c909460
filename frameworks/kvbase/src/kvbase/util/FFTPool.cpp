/*
 * Makes each transform on first demand under the lock, then publishes it through an atomic pointer
 * that later calls read without locking. The work buffer only grows, and a replaced one is retired
 * instead of freed.
 */
#include "kvbase/util/FFTPool.h"

namespace Util {

FFTPool::FFTPool(const String& name)
    : m_name(name)
    , m_lock(String("%1 Critical Section").arg(name)) {}

FFTPool::~FFTPool() = default;

void FFTPool::prepare(unsigned order) {
    get(order);
}

const Platform::RealFFT* FFTPool::get(unsigned order) {
    if (order >= kOrderCount)
        return nullptr;
    if (const Platform::RealFFT* existing = m_published[order].load(std::memory_order_acquire))
        return existing;

    Atomic::CriticalSection::ScopedLock guard(m_lock);
    // Checked again because another thread may have made this order while this one waited for the
    // lock.
    if (m_transforms[order])
        return m_transforms[order].get();
    std::unique_ptr<Platform::RealFFT> transform = Platform::RealFFT::create(order);
    if (!transform)
        return nullptr;

    const std::size_t need = transform->workBufferBytes();
    if (need > m_workBufferBytes) {
        Platform::AlignedBytes grown = Platform::makeAlignedBytes(need);
        // Reserving first means the push_back below cannot throw once the old buffer has been
        // moved out.
        m_retiredWorkBuffers.reserve(m_retiredWorkBuffers.size() + 1);
        if (m_workBuffer)
            m_retiredWorkBuffers.push_back(std::move(m_workBuffer));
        m_workBuffer = std::move(grown);
        m_workBufferBytes = need;
        m_workPointer.store(m_workBuffer.get(), std::memory_order_release);
    }

    m_transforms[order] = std::move(transform);
    // Stored last, so a reader that sees the transform also finds a work buffer large enough for
    // it.
    m_published[order].store(m_transforms[order].get(), std::memory_order_release);
    return m_transforms[order].get();
}

std::size_t FFTPool::workBufferBytes() {
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    return m_workBufferBytes;
}

} // namespace Util
