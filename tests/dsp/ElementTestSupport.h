#pragma once

#include "FakeElementHost.h"

#include "dsp/commands/DSPCommand.h"
#include "dsp/element/ElementImpl.h"
#include "dsp/parameters/ParamInfo.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace DSPTest {

// What the commands of one test did, written from whichever thread runs
// them into storage fixed ahead, so recording never allocates.
struct CommandLog {
    static constexpr int kCapacity = 8192;

    void Executed(int id) {
        const int at = executedCount.fetch_add(1);
        if (at < kCapacity) {
            order[std::size_t(at)] = id;
        }
    }
    std::vector<int> ExecutionOrder() const {
        const int count = std::min(executedCount.load(), kCapacity);
        return std::vector<int>(order.begin(), order.begin() + count);
    }

    std::array<int, kCapacity> order{};
    std::atomic<int> executedCount{0};
    std::atomic<int> destroyed{0};
};

// A command that logs its runs and its deletion. keepPosted is what Execute
// answers; recurring what IsRecurring answers.
class LoggingCommand : public DSP::DSPCommand {
public:
    LoggingCommand(CommandLog& log, int id, bool keepPosted = false, bool recurring = false)
        : m_log(log)
        , m_id(id)
        , m_keepPosted(keepPosted)
        , m_recurring(recurring) {}
    ~LoggingCommand() override { m_log.destroyed.fetch_add(1); }

    bool Execute() override {
        m_log.Executed(m_id);
        if (onExecute) {
            onExecute();
        }
        return m_keepPosted;
    }
    bool IsRecurring() override { return m_recurring; }

    std::function<void()> onExecute;

private:
    CommandLog& m_log;
    int m_id;
    bool m_keepPosted;
    bool m_recurring;
};

inline std::unique_ptr<LoggingCommand> makeCommand(CommandLog& log, int id, bool keepPosted = false,
                                                   bool recurring = false) {
    return std::make_unique<LoggingCommand>(log, id, keepPosted, recurring);
}

// An element without parameters for the mailbox and real-time tests. It
// records its blocks into storage fixed ahead and may scale its audio.
class PlainTestElement : public DSP::ElementImpl {
public:
    static constexpr int kMaxBlocks = 64;

    struct Block {
        unsigned instance = 0;
        unsigned frames = 0;
        float* first = nullptr;
        float* second = nullptr;
        checked_value<unsigned> startMarker;
        checked_value<unsigned> endMarker;
    };

    PlainTestElement(DSP::ElementHost* host, float sampleRate = 48000.0f, unsigned channelConfig = 1,
                     unsigned instances = 1, const char* name = "Test", unsigned auxInputBuses = 0)
        : DSP::ElementImpl(host, String(name), sampleRate, channelConfig, auxInputBuses, 0, instances) {}

    // Parameter operations: none registered.
    void UpdateControllers() override {}
    unsigned GetParameterCount() const override { return 0; }
    DSP::ParamValue GetParameterValue(int, const String&) override { return 0.0f; }
    void SetParameterValue(int, const String&, const DSP::ParamValue&) override {}
    const DSP::ElementParamMap& GetParameterMap() const override { return m_params; }
    DSP::ElementParamMap& GetParameterMap() override { return m_params; }
    const DSP::ParamInfo& GetParamInfo(const String&) override { return m_info; }
    Controller::ControllerSet* GetControllerSet() override { return nullptr; }

    bool IsActive(unsigned) override { return active.load(); }

    using DSP::ElementImpl::AddChild;
    using DSP::ElementImpl::GetRebuffer;

    // Gain applied to every processed frame (1 leaves the audio alone).
    float gain = 1.0f;
    unsigned latency = 0;
    unsigned maxLatency = 0;
    std::atomic<bool> active{true};
    std::atomic<int> idleCount{0};
    std::atomic<int> resets{0};
    std::atomic<int> clears{0};
    std::atomic<int> servicedCount{0};
    std::atomic<int> blockCount{0};
    std::array<Block, kMaxBlocks> blocks{};
    // Bytes taken from the host's pool allocator in every block.
    unsigned poolBytesPerBlock = 0;
    // Called from Idle (the processing side, after each drain).
    std::function<void()> onIdle;
    // Appends this element's name to a shared trace in Idle (order tests).
    std::vector<String>* idleTrace = nullptr;
    // The same for OnMailboxServiced (the control side).
    std::vector<String>* serviceTrace = nullptr;

protected:
    void ProcessBlock(unsigned instance, unsigned frames, float** buffers) override {
        const int at = blockCount.fetch_add(1);
        if (at < kMaxBlocks) {
            blocks[std::size_t(at)] = {instance,
                                       frames,
                                       buffers[0],
                                       GetChannelCount() > 1 ? buffers[1] : nullptr,
                                       GetBlockStartMarker(),
                                       GetBlockEndMarker()};
        }
        if (poolBytesPerBlock > 0) {
            GetElementHost()->GetPoolAllocator().allocate(poolBytesPerBlock);
        }
        for (unsigned c = 0; c < GetChannelCount(); ++c) {
            if (buffers[c] && gain != 1.0f) {
                for (unsigned i = 0; i < frames; ++i) {
                    buffers[c][i] *= gain;
                }
            }
        }
    }
    unsigned DoGetLatency(unsigned) override { return latency; }
    unsigned DoGetMaxLatency() override { return maxLatency; }
    void Idle() override {
        idleCount.fetch_add(1);
        if (idleTrace) {
            idleTrace->push_back(GetName());
        }
        if (onIdle) {
            onIdle();
        }
    }
    void OnReset() override { resets.fetch_add(1); }
    void OnClearBuffers() override { clears.fetch_add(1); }
    void OnMailboxServiced() override {
        servicedCount.fetch_add(1);
        if (serviceTrace) {
            serviceTrace->push_back(GetName());
        }
    }

private:
    DSP::ElementParamMap m_params;
    DSP::ParamInfo m_info;
};

} // namespace DSPTest
