#pragma once

#include "dsp/region/Region.h"
#include "dsp/region/RegionProcessingContext.h"

#include "kvbase/util/String.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace DSPTest {

// A region context over audio held in memory: it serves the stored source,
// collects what is written into a copy of the source (so untouched frames
// keep their audio), and records progress, status lines, block information,
// reads and writes. Cancellation and read or write failures are injected by
// count, so every failure path can be reached deterministically.
//
// Requests outside the stored audio are refused and counted: a correct
// caller never makes one.
//
// One thread: the test's.
class StoredAudioRegionContext : public DSP::RegionProcessingContext {
public:
    struct Access {
        std::uint64_t position;
        unsigned frames;
    };

    explicit StoredAudioRegionContext(std::vector<std::vector<float>> source)
        : source(std::move(source))
        , output(this->source) {}

    std::uint64_t Length() const { return source.empty() ? 0 : source[0].size(); }

    // DSP::RegionContext
    void SetBlockInfo(unsigned size, bool flag) override {
        blockInfoSize = size;
        blockInfoFlag = flag;
        blockInfoCalls += 1;
    }

    // DSP::RegionProcessingContext
    void GetSelection(std::uint64_t* value, bool* valid) override {
        *value = 7;
        *valid = selectionValid;
    }
    std::shared_ptr<DSP::Region> GetRegion() override { return region; }
    std::uint64_t GetSourceLength() override { return Length(); }

    bool ReadSource(std::uint64_t position, unsigned frames, float* const* buffers) override {
        reads.push_back({position, frames});
        if (failReadAfter >= 0 && int(reads.size()) > failReadAfter) {
            return false;
        }
        if (position > Length() || frames > Length() - position) {
            outOfBounds += 1;
            return false;
        }
        for (std::size_t c = 0; c < source.size(); ++c) {
            std::copy_n(source[c].begin() + std::ptrdiff_t(position), frames, buffers[c]);
        }
        return true;
    }

    bool WriteOutput(std::uint64_t position, unsigned frames, const float* const* buffers) override {
        writeAttempts += 1;
        if (failWriteAfter >= 0 && int(writeAttempts) > failWriteAfter) {
            return false;
        }
        if (position > Length() || frames > Length() - position) {
            outOfBounds += 1;
            return false;
        }
        writes.push_back({position, frames});
        for (std::size_t c = 0; c < output.size(); ++c) {
            std::copy_n(buffers[c], frames, output[c].begin() + std::ptrdiff_t(position));
        }
        return true;
    }

    bool IsCancelled() override {
        cancelChecks += 1;
        if (cancelAfter < 0 || int(cancelChecks) <= cancelAfter) {
            return false;
        }
        // A context whose flag is cleared once it has been seen answers true
        // only at the first check past the limit.
        return cancelStays || int(cancelChecks) == cancelAfter + 1;
    }

    void SetProgress(double fraction) override { progress.push_back(fraction); }
    void SetStatus(const String& text) override { statuses.push_back(text); }

    bool WantsSourceViews() override { return sourceViews; }
    DSP::MultichannelBufferView<float> GetSourceView(const DSP::MultichannelBufferView<float>& buffer,
                                                     std::uint64_t position, unsigned frames) override {
        viewRequests.push_back({position, frames});
        return buffer;
    }

    // Set up by the test.
    std::vector<std::vector<float>> source;
    std::shared_ptr<DSP::Region> region;
    bool selectionValid = true;
    bool sourceViews = false;
    // Checks answered false before the answer turns true (-1: never).
    int cancelAfter = -1;
    bool cancelStays = true;
    // Reads or writes that succeed before every later one fails (-1: never).
    int failReadAfter = -1;
    int failWriteAfter = -1;

    // Collected.
    std::vector<std::vector<float>> output;
    std::vector<Access> reads;
    std::vector<Access> writes;
    std::vector<Access> viewRequests;
    unsigned writeAttempts = 0;
    unsigned cancelChecks = 0;
    unsigned outOfBounds = 0;
    std::vector<double> progress;
    std::vector<String> statuses;
    unsigned blockInfoSize = 0;
    bool blockInfoFlag = false;
    unsigned blockInfoCalls = 0;
};

} // namespace DSPTest
