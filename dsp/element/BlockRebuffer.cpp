/*
 * Cuts calls of varying length into blocks of a fixed size, delaying the output by block size
 * minus one frames so that a call can return as many frames as it brought. BeginCall appends the
 * input to the accumulators, NextBlock is repeated until it returns false, and EndCall writes the
 * owed frames first and this call's own after them. Between calls, waiting input and pending
 * output together make up block size minus one frames. A block size of 0 passes the caller's
 * buffers straight through without delay.
 */
#include "dsp/element/BlockRebuffer.h"

#include <algorithm>
#include <cstring>

namespace DSP {

namespace {

void copyFrames(float* destination, const float* source, unsigned frames) noexcept {
    if (frames > 0 && destination != source) {
        std::memmove(destination, source, sizeof(float) * frames);
    }
}

} // namespace

BlockRebuffer::BlockRebuffer(unsigned inputChannels, unsigned outputChannels)
    : m_inputCapacityChannels(inputChannels)
    , m_outputCapacityChannels(outputChannels)
    , m_inputAccumulators(inputChannels)
    , m_pendingOutput(outputChannels)
    , m_freshOutput(outputChannels) {}

// Reserves for the worst case so that calls within these limits do not allocate. A block size of 0
// still records the call length, which SetBlockSize uses later.
void BlockRebuffer::SetCapacity(unsigned maxCallFrames, unsigned blockSize) {
    if (m_maxCallFrames >= maxCallFrames && m_reservedBlockSize >= blockSize) {
        return;
    }
    // A smaller value than one reserved before must not lower the record:
    // calls of the earlier size would then grow the buffers on the audio
    // thread.
    m_maxCallFrames = std::max(m_maxCallFrames, std::uint32_t(maxCallFrames));
    m_reservedBlockSize = std::max(m_reservedBlockSize, std::uint32_t(blockSize));
    blockSize = m_reservedBlockSize;
    if (blockSize == 0) {
        return;
    }
    // Up to blockSize - 1 frames wait when a call arrives, so calls of 512 with blocks of 128 need
    // 127 + 512 = 639 frames. These contain 4 whole blocks, and the fresh output reserves 127 + 4
    // * 128 = 639.
    const std::size_t accumulated = std::size_t(m_maxCallFrames) + blockSize - 1;
    const std::size_t fresh = blockSize - 1 + (accumulated / blockSize) * blockSize;
    for (auto& channel : m_inputAccumulators) {
        channel.reserve(accumulated);
    }
    for (auto& channel : m_pendingOutput) {
        channel.reserve(blockSize - 1);
    }
    for (auto& channel : m_freshOutput) {
        channel.reserve(fresh);
    }
}

void BlockRebuffer::SetBlockSize(unsigned blockSize) {
    if (blockSize == m_blockSize) {
        return;
    }
    m_blockSize = blockSize;
    SetCapacity(m_maxCallFrames, blockSize);
    // The delay depends on the block size, so Reset must run even if no call came since the last
    // one.
    m_cleared = false;
    Reset();
}

void BlockRebuffer::Reset() {
    if (m_cleared) {
        return;
    }
    m_cleared = true;
    // A new stream starts out owing blockSize - 1 frames of silence. With blocks of 4, a first
    // call of 3 frames completes no block and is answered with these 3 zeros.
    const unsigned latency = m_blockSize > 0 ? m_blockSize - 1 : 0;
    if (!m_inCall) {
        for (auto& channel : m_inputAccumulators) {
            channel.clear();
        }
        for (auto& channel : m_pendingOutput) {
            channel.assign(latency, 0.0f);
        }
        m_handedOut = 0;
        m_consumed = 0;
    } else {
        // During a call, blocks already handed out point into the accumulators and EndCall relies
        // on the pending length, so only the sample values are silenced.
        for (auto& channel : m_pendingOutput) {
            std::fill(channel.begin(), channel.end(), 0.0f);
        }
    }
}

unsigned BlockRebuffer::UsedChannels(unsigned channels, float* const* pointers) noexcept {
    // A stereo element handed a mono call (second pointer null) runs on one.
    if (channels == 2 && pointers && pointers[1] == nullptr) {
        return 1;
    }
    return channels;
}

// Frames already written out stay at the front and are skipped by m_handedOut, which avoids
// shifting samples after a short call. Channel 0 speaks for all, as the arrays share one length.
unsigned BlockRebuffer::GetPendingFrames() const noexcept {
    return m_pendingOutput.empty() ? 0 : unsigned(m_pendingOutput[0].size()) - m_handedOut;
}

void BlockRebuffer::BeginCall(unsigned frames, float* const* inputs, float* const* outputs,
                              checked_value<std::uint32_t> startMarker,
                              checked_value<std::uint32_t> endMarker) {
    m_callInputs = inputs;
    m_callOutputs = outputs;
    m_callFrames = frames;
    m_cleared = false;
    m_inCall = true;
    m_inputChannels = UsedChannels(m_inputCapacityChannels, inputs);
    // In place the outputs are the inputs, so there are no more of them.
    m_outputChannels = outputs ? UsedChannels(m_outputCapacityChannels, outputs)
                               : std::min(UsedChannels(m_outputCapacityChannels, inputs), m_inputChannels);
    m_callStartMarker = startMarker;
    m_callEndMarker = endMarker;
    m_consumed = 0;
    m_passThroughHandedOut = false;
    if (m_blockSize == 0) {
        return;
    }
    // Measured before the append, because the start marker counts from the call's first frame and
    // must move past the waiting ones: 2 waiting and a start of 3 give 5.
    const unsigned waiting = m_inputAccumulators.empty() ? 0 : unsigned(m_inputAccumulators[0].size());
    // Every accumulator grows by the call, so they stay the same length when
    // the number of channels a call brings changes; a channel the call does
    // not bring (or brings as null) waits as silence.
    for (unsigned c = 0; c < m_inputCapacityChannels; ++c) {
        auto& accumulator = m_inputAccumulators[c];
        const float* source = c < m_inputChannels ? inputs[c] : nullptr;
        if (source) {
            accumulator.insert(accumulator.end(), source, source + frames);
        } else {
            accumulator.resize(accumulator.size() + frames, 0.0f);
        }
    }
    if (m_callStartMarker.valid) {
        m_callStartMarker.value += waiting;
    }
}

bool BlockRebuffer::NextBlock(unsigned& frames, float** blockInputs, float** blockOutputs,
                              checked_value<std::uint32_t>& blockStartMarker,
                              checked_value<std::uint32_t>& blockEndMarker) {
    auto noBlock = [&] {
        frames = 0;
        for (unsigned c = 0; c < m_inputCapacityChannels; ++c) {
            blockInputs[c] = nullptr;
        }
        if (blockOutputs) {
            for (unsigned c = 0; c < m_outputCapacityChannels; ++c) {
                blockOutputs[c] = nullptr;
            }
        }
        blockStartMarker = {0, true};
        blockEndMarker = {0, true};
        return false;
    };

    if (m_blockSize == 0) {
        if (!m_inCall || m_passThroughHandedOut) {
            return noBlock();
        }
        // The whole call is one block, handed out once even if it has 0 frames; without the flag
        // the caller's loop would not end.
        m_passThroughHandedOut = true;
        frames = m_callFrames;
        for (unsigned c = 0; c < m_inputCapacityChannels; ++c) {
            blockInputs[c] = c < m_inputChannels && m_callInputs ? m_callInputs[c] : nullptr;
        }
        if (blockOutputs) {
            for (unsigned c = 0; c < m_outputCapacityChannels; ++c) {
                blockOutputs[c] = c < m_outputChannels && m_callOutputs ? m_callOutputs[c] : nullptr;
            }
        }
        blockStartMarker = m_callStartMarker;
        blockEndMarker = m_callEndMarker;
        m_consumed = m_callFrames;
        return true;
    }

    const std::size_t available = m_inputAccumulators.empty() ? 0 : m_inputAccumulators[0].size();
    // Input blocks are views into the accumulators, and nothing is removed before EndCall. With 2
    // frames waiting, a call of 7 and blocks of 4, blocks start at 0 and 4 and one frame stays
    // behind.
    if (available < std::size_t(m_consumed) + m_blockSize) {
        return noBlock();
    }
    const unsigned n = m_blockSize;
    frames = n;
    for (unsigned c = 0; c < m_inputCapacityChannels; ++c) {
        blockInputs[c] = c < m_inputChannels ? m_inputAccumulators[c].data() + m_consumed : nullptr;
    }
    if (m_callOutputs && blockOutputs) {
        for (unsigned c = 0; c < m_outputCapacityChannels; ++c) {
            if (c < m_outputChannels) {
                auto& fresh = m_freshOutput[c];
                const std::size_t start = fresh.size();
                // Zero filling makes a block that nobody writes silent. Growth within the reserved
                // capacity keeps the pointers of earlier blocks valid.
                fresh.resize(start + n, 0.0f);
                blockOutputs[c] = fresh.data() + start;
            } else {
                blockOutputs[c] = nullptr;
            }
        }
    } else if (blockOutputs) {
        for (unsigned c = 0; c < m_outputCapacityChannels; ++c) {
            blockOutputs[c] = nullptr;
        }
    }

    if (m_callStartMarker.valid) {
        // Blocks of 4 and a start at 5: the first block sees 5 and reports no start, the second
        // sees 1 and reports it. For the third, 5 - 8 wraps to a huge unsigned number, which is
        // again no start.
        const std::uint32_t relative = m_callStartMarker.value - m_consumed;
        blockStartMarker = relative < n ? checked_value<std::uint32_t>{relative, true}
                                        : checked_value<std::uint32_t>{0, false};
    } else {
        blockStartMarker = m_callStartMarker;
    }
    if (m_callEndMarker.valid) {
        // Signed arithmetic lets an end that has already passed go negative; it is then clamped to
        // 0 and stays valid. An end equal to n still belongs to this block, unlike a start.
        const std::int64_t e = std::int64_t(m_callEndMarker.value) - std::int64_t(m_consumed) +
                               (m_callStartMarker.valid ? std::int64_t(m_callStartMarker.value) : 0);
        blockEndMarker = e <= std::int64_t(n)
                             ? checked_value<std::uint32_t>{std::uint32_t(std::max<std::int64_t>(e, 0)), true}
                             : checked_value<std::uint32_t>{0, false};
    } else {
        blockEndMarker = m_callEndMarker;
    }
    m_consumed += n;
    return true;
}

// Expects every complete block to have been taken with NextBlock, since the copies below count on
// that many processed frames.
void BlockRebuffer::EndCall(bool writeOutput) {
    if (m_blockSize > 0 && m_inCall) {
        float* const* destinations = m_callOutputs ? m_callOutputs : m_callInputs;
        const unsigned callFrames = m_callFrames;

        // Processed frames still owed from earlier calls.
        const unsigned owed = GetPendingFrames();
        // With blocks of 4 and calls of 3 after a reset, the second call owes nothing, writes 3
        // frames of its block and leaves 1 pending; the third writes that one (k = 1), then 2 new
        // ones (d = 2).
        const unsigned k = std::min(callFrames, owed);
        if (k > 0) {
            // With writing switched off the counters still advance, so later calls stay aligned.
            if (writeOutput) {
                for (unsigned c = 0; c < m_outputChannels; ++c) {
                    if (destinations[c]) {
                        copyFrames(destinations[c], m_pendingOutput[c].data() + m_handedOut, k);
                    }
                }
            }
            m_handedOut += k;
            if (!m_pendingOutput.empty() && m_handedOut >= m_pendingOutput[0].size()) {
                for (auto& channel : m_pendingOutput) {
                    channel.clear();
                }
                m_handedOut = 0;
            }
        }

        // Then this call's own processed frames.
        const unsigned d = callFrames - k;
        const bool separate = m_callOutputs != nullptr;
        if (writeOutput && d > 0) {
            for (unsigned c = 0; c < m_outputChannels; ++c) {
                if (destinations[c]) {
                    const float* processed =
                        separate ? m_freshOutput[c].data() : m_inputAccumulators[c].data();
                    copyFrames(destinations[c] + k, processed, d);
                }
            }
        }

        // What was processed beyond that waits for the next call; the
        // channels this call did not use wait as silence, so every pending
        // array keeps the same length.
        if (m_consumed > d) {
            // Overwriting loses nothing: a block completes only when the call is longer than what
            // was owed, so the old pending frames have all been handed out by now.
            for (unsigned c = 0; c < m_outputCapacityChannels; ++c) {
                if (c < m_outputChannels) {
                    const float* processed =
                        separate ? m_freshOutput[c].data() : m_inputAccumulators[c].data();
                    m_pendingOutput[c].assign(processed + d, processed + m_consumed);
                } else {
                    m_pendingOutput[c].assign(m_consumed - d, 0.0f);
                }
            }
            m_handedOut = 0;
        }

        // The unconsumed tail moves to the front.
        for (unsigned c = 0; c < m_inputCapacityChannels; ++c) {
            // Must follow the output copies, because in-place results lie in these same frames.
            auto& accumulator = m_inputAccumulators[c];
            accumulator.erase(accumulator.begin(), accumulator.begin() + m_consumed);
        }
        if (separate) {
            for (auto& channel : m_freshOutput) {
                channel.clear();
            }
        }
        // The markers count from the new front of the accumulators.
        if (m_callStartMarker.valid) {
            m_callStartMarker.value -= std::min(m_callStartMarker.value, m_consumed);
        }
        if (m_callEndMarker.valid) {
            m_callEndMarker.value -= std::min(m_callEndMarker.value, m_consumed);
        }
    }
    m_inCall = false;
    m_callInputs = nullptr;
    m_callOutputs = nullptr;
    m_callFrames = 0;
    m_consumed = 0;
    m_inputChannels = 0;
    m_outputChannels = 0;
}

} // namespace DSP
