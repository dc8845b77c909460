#pragma once

#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <vector>

namespace DSP {

// Re-buffers the host's calls into blocks of a fixed size, or passes each
// call through whole when the block size is 0 (the mode every element of
// this system runs in). With a block size B the output lags the input by
// exactly B - 1 frames: pending output and waiting input always add up to
// B - 1, so every call hands back as many frames as it brought.
//
// Threads: SetCapacity and SetBlockSize allocate and belong to the control
// thread while processing is held off; BeginCall, NextBlock, EndCall and
// Reset run inside the processing lock and do not allocate as long as calls
// stay within the reserved capacity.
class BlockRebuffer : noncopyable {
public:
    BlockRebuffer(unsigned inputChannels, unsigned outputChannels);

    // Reserves room for calls of up to maxCallFrames frames with blocks of
    // blockSize frames; never shrinks.
    void SetCapacity(unsigned maxCallFrames, unsigned blockSize);
    // Changing the size resets the rebuffer (B - 1 frames of silence ahead).
    void SetBlockSize(unsigned blockSize);
    void Reset();

    // outputs null: the call is processed in place in inputs.
    void BeginCall(unsigned frames, float* const* inputs, float* const* outputs,
                   checked_value<std::uint32_t> startMarker, checked_value<std::uint32_t> endMarker);
    // One block per true answer: its frames, input and output pointers (the
    // arrays must hold the channel counts given at construction) and its
    // markers. blockOutputs may be null when the call is in place.
    bool NextBlock(unsigned& frames, float** blockInputs, float** blockOutputs,
                   checked_value<std::uint32_t>& blockStartMarker,
                   checked_value<std::uint32_t>& blockEndMarker);
    // Hands the call's frames back into its output buffers (its inputs when
    // in place) when writeOutput is true.
    void EndCall(bool writeOutput);

    unsigned GetBlockSize() const noexcept { return m_blockSize; }
    unsigned GetMaxCallFrames() const noexcept { return m_maxCallFrames; }
    unsigned GetReservedBlockSize() const noexcept { return m_reservedBlockSize; }
    unsigned GetInputChannelCount() const noexcept { return m_inputCapacityChannels; }
    unsigned GetOutputChannelCount() const noexcept { return m_outputCapacityChannels; }
    // Channels used by the current call.
    unsigned GetCallInputChannels() const noexcept { return m_inputChannels; }
    unsigned GetCallOutputChannels() const noexcept { return m_outputChannels; }
    bool IsCleared() const noexcept { return m_cleared; }
    // The next Reset clears again even when nothing was processed since.
    void MarkNotCleared() noexcept { m_cleared = false; }
    bool IsInCall() const noexcept { return m_inCall; }
    // Frames of processed output waiting to be handed back.
    unsigned GetPendingFrames() const noexcept;

private:
    static unsigned UsedChannels(unsigned channels, float* const* pointers) noexcept;

    unsigned m_inputCapacityChannels;
    unsigned m_outputCapacityChannels;
    std::uint32_t m_blockSize = 0;
    std::uint32_t m_maxCallFrames = 0;
    std::uint32_t m_reservedBlockSize = 0;
    bool m_cleared = true;
    std::vector<std::vector<float>> m_inputAccumulators;
    std::vector<std::vector<float>> m_pendingOutput;
    std::vector<std::vector<float>> m_freshOutput;
    std::uint32_t m_handedOut = 0;
    bool m_inCall = false;
    float* const* m_callInputs = nullptr;
    float* const* m_callOutputs = nullptr;
    std::uint32_t m_inputChannels = 0;
    std::uint32_t m_outputChannels = 0;
    checked_value<std::uint32_t> m_callStartMarker;
    checked_value<std::uint32_t> m_callEndMarker;
    std::uint32_t m_callFrames = 0;
    std::uint32_t m_consumed = 0;
    bool m_passThroughHandedOut = false;
};

} // namespace DSP
