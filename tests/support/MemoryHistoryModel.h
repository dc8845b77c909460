#pragma once

#include "plugincore/ui/model/historyfile/HistoryFileModel.h"
#include "plugincore/ui/model/historyfile/HistorySnapshot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The plain undo-history model the history file fills and reads: snapshots
// in a vector and a fixed number of bookmark slots, all open to the test.
class MemoryHistoryModel : public Util::HistoryFileModel {
public:
    explicit MemoryHistoryModel(std::size_t bookmarkSlots)
        : bookmarks(bookmarkSlots) {}

    std::size_t snapshotCount() const override { return snapshots.size(); }
    const Util::HistorySnapshot& snapshot(std::size_t index) const override { return snapshots.at(index); }
    void clearSnapshots() override { snapshots.clear(); }
    void appendSnapshot(Util::HistorySnapshot snapshot) override { snapshots.push_back(std::move(snapshot)); }
    std::size_t bookmarkCount() const override { return bookmarks.size(); }
    checked_value<int> bookmark(std::size_t slot) const override { return bookmarks.at(slot); }
    void setBookmark(std::size_t slot, checked_value<int> position) override {
        bookmarks.at(slot) = position;
    }

    void add(const std::string& name, std::vector<std::uint8_t> state) {
        snapshots.push_back(Util::HistorySnapshot{std::move(state), String(name)});
    }

    std::vector<Util::HistorySnapshot> snapshots;
    std::vector<checked_value<int>> bookmarks;
};
