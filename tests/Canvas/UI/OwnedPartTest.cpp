#include "CanvasFixture.h"

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Window.h"
#include "kvbase/util/DeletionChecker.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using UITest::RecordingWindow;

namespace {

// A control with a label beside it: the label is a child of the control's
// parent, as the widgets make theirs.
class OwnedPartTest : public UITest::CanvasFixture {
protected:
    OwnedPartTest()
        : parent(make("Parent", nullptr, UI::Rect(0, 99, 0, 99))) {}
    ~OwnedPartTest() override { delete parent; }

    RecordingWindow* label(const char* name) { return make(name, parent, UI::Rect(0, 9, 0, 9)); }

    RecordingWindow* parent;
};

TEST_F(OwnedPartTest, ThePartGoesWithTheHolderAndNotWithItsParent) {
    RecordingWindow* part = label("Label");
    const Util::DeletionChecker partChecker(*part);
    {
        std::optional<UI::OwnedPart<RecordingWindow>> holder(std::in_place, part);
        EXPECT_EQ(holder->get(), part);
        EXPECT_FALSE(part->deleteWithParent());
        holder.reset();
        EXPECT_TRUE(partChecker.wasDeleted());
    }

    // Held again, a part outlives its parent's deletion of its children,
    // and the holder deletes it later (only once: ASan watches).
    RecordingWindow* kept = label("Kept");
    const Util::DeletionChecker keptChecker(*kept);
    UI::OwnedPart<RecordingWindow> holder(kept);
    delete parent;
    parent = nullptr;
    EXPECT_FALSE(keptChecker.wasDeleted());
    EXPECT_EQ(holder.get(), kept);
    holder.reset();
    EXPECT_TRUE(keptChecker.wasDeleted());
}

TEST_F(OwnedPartTest, APartDeletedElsewhereLeavesTheHolderEmpty) {
    UI::OwnedPart<RecordingWindow> holder(label("Label"));
    delete holder.get();
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_FALSE(holder);
    holder.reset(); // deletes nothing a second time
}

TEST_F(OwnedPartTest, ResetReplacesThePartAndDeletesTheOldOneAfter) {
    RecordingWindow* first = label("First");
    RecordingWindow* second = label("Second");
    const Util::DeletionChecker firstChecker(*first);
    const Util::DeletionChecker secondChecker(*second);
    UI::OwnedPart<RecordingWindow> holder(first);

    // Code reached from the old part's destruction already sees the new one.
    RecordingWindow* seenWhileDeleting = first;
    first->destroyedSignal.connect([&] { seenWhileDeleting = holder.get(); }, parent->trackableInternals());
    holder.reset(second);
    EXPECT_TRUE(firstChecker.wasDeleted());
    EXPECT_EQ(seenWhileDeleting, second);
    EXPECT_EQ(holder.get(), second);
    EXPECT_FALSE(second->deleteWithParent());

    // Resetting to the part held changes nothing.
    holder.reset(second);
    EXPECT_FALSE(secondChecker.wasDeleted());

    RecordingWindow* third = label("Third");
    holder.reset(third);
    EXPECT_TRUE(secondChecker.wasDeleted());
    EXPECT_EQ(holder.get(), third);

    holder.reset();
    EXPECT_EQ(holder.get(), nullptr);
}

TEST_F(OwnedPartTest, AMovedHolderKeepsWatchingItsPart) {
    std::vector<UI::OwnedPart<RecordingWindow>> parts;
    for (const char* name : {"A", "B", "C"})
        parts.emplace_back(label(name)); // growing moves the earlier holders
    RecordingWindow* b = parts[1];

    delete b;
    EXPECT_EQ(parts[1].get(), nullptr);
    EXPECT_NE(parts[0].get(), nullptr);

    UI::OwnedPart<RecordingWindow> moved(std::move(parts[2]));
    EXPECT_EQ(parts[2].get(), nullptr);
    RecordingWindow* c = moved;
    delete c;
    EXPECT_EQ(moved.get(), nullptr);
}

} // namespace
