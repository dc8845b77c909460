#pragma once

// Stand-ins for the element host's processing pools: a stack of scratch memory
// that checks its allocations come back in reverse order with their sizes, and
// an FFT pool over Util::FFTPool that records which orders were prepared.

#include "dsp/host/ProcessingFFTPool.h"
#include "dsp/host/ProcessingMemoryPool.h"
#include "kvbase/util/FFTPool.h"
#include "kvbase/util/String.h"

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

class FakeMemoryPool : public DSP::ProcessingMemoryPool {
public:
    void ReserveMemory(unsigned bytes) override {
        reservations.push_back(bytes);
        if (bytes > m_storage.size())
            m_storage.resize(bytes);
    }
    void* AllocateMemory(unsigned bytes) override {
        if (m_top + bytes > m_storage.size())
            return nullptr;
        void* block = m_storage.data() + m_top;
        m_blocks.emplace_back(block, bytes);
        m_top += bytes;
        ++allocations;
        return block;
    }
    void FreeMemory(void* block, unsigned bytes) override {
        if (m_blocks.empty() || m_blocks.back() != std::make_pair(block, bytes)) {
            ++misorderedFrees;
            return;
        }
        m_blocks.pop_back();
        m_top -= bytes;
    }
    unsigned GetMemoryInUse() override { return static_cast<unsigned>(m_top); }

    std::vector<unsigned> reservations;
    int allocations = 0;
    int misorderedFrees = 0;

private:
    // Requests are whole floats, so every block stays float-aligned.
    std::vector<unsigned char> m_storage;
    std::size_t m_top = 0;
    std::vector<std::pair<void*, unsigned>> m_blocks;
};

class FakeFFTPool : public DSP::ProcessingFFTPool {
public:
    FakeFFTPool()
        : m_pool(String("FakeHostFFTPool")) {}
    void PrepareFFTOrder(unsigned order, unsigned) override {
        prepared.insert(order);
        m_pool.prepare(order);
    }
    const Platform::RealFFT* GetFFTSpec(unsigned order) override {
        ++lookups;
        return prepared.count(order) ? m_pool.get(order) : nullptr;
    }
    void* GetFFTBuffer() override { return m_pool.workBuffer(); }

    std::set<unsigned> prepared;
    int lookups = 0;

private:
    Util::FFTPool m_pool;
};
