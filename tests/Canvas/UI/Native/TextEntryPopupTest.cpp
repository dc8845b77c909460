#include "support/FakeWindowSystem.h"
#include "support/TempSettingsHome.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/ToolkitSeams.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

// Where the in-place text entry opens, against a window system without a
// display: the popup is a child of the frame's host window, placed in that
// window's pixels.
namespace text_entry_popup {

// Keeps the options of every window made.
class RecordingWindowSystem : public TestSupport::FakeWindowSystem {
public:
    WindowId createWindow(const Platform::WindowOptions& options, EventHandler handler) override {
        made.push_back(options);
        return FakeWindowSystem::createWindow(options, std::move(handler));
    }
    std::vector<Platform::WindowOptions> made;
};

// The toolkit's own fallbacks below the canvas: no fonts, so that the field
// measures nothing.
class TextEntryPopupPlacement : public ::testing::Test {
protected:
    TextEntryPopupPlacement() { UI::installToolkitSeams(UI::ToolkitSeams{}); }
    ~TextEntryPopupPlacement() override { UI::installToolkitSeams(UI::ToolkitSeams{}); }

    // Opens a text entry at `point` of a frame shown at the display's
    // `scale`, and answers the options its popup was made with. The window
    // system belongs to the thread that first asks for it: the entry runs
    // on a thread of its own, with a canvas of its own.
    std::optional<Platform::WindowOptions> entryWindowAt(float scale, UI::Point point) {
        std::shared_ptr<RecordingWindowSystem> system;
        Platform::WindowSystem::setMaker([&system, scale] {
            system = std::make_shared<RecordingWindowSystem>();
            system->scale = scale;
            return system;
        });
        std::optional<Platform::WindowOptions> popup;
        std::thread thread([&] {
            const std::shared_ptr<Platform::WindowSystem> made = Platform::WindowSystem::forCurrentThread();
            if (!made)
                return;
            UI::Canvas entryCanvas("Entry", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
            UI::Native::NativeHostWindow owner(entryCanvas, "Editor", nullptr, nullptr, made);
            const UI::Native::WindowStyleFlags style{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
            owner.create(0, 0, "Editor", UI::Rect(300, 699, 200, 499), false, true, style, false);
            // A press in the editor, waiting in the run loop, confirms the
            // entry once it runs.
            owner.postMessage(UI::Native::Msg::WM_LBUTTONDOWN, UI::Native::Msg::MK_LBUTTON, 0);
            String text("1.5");
            UI::Native::TextEntryPopup::runText(*owner.frame(), point, text, {}, 0);
            for (const Platform::WindowOptions& options : system->made) {
                if (options.parent == static_cast<Platform::WindowId>(owner.nativeWindow()))
                    popup = options;
            }
        });
        thread.join();
        Platform::WindowSystem::setMaker(nullptr);
        return popup;
    }

    TempSettingsHome home;
};

// 29 x 18 frame pixels, centred on the point: at scale 2 every distance
// and size on the screen doubles.
TEST_F(TextEntryPopupPlacement, TheEntryOpensAtItsPointInTheDisplaysPixels) {
    const struct Case {
        float scale;
        UI::Point point;
        Platform::ScreenRect place;
    } cases[] = {
        {1.0f, {100, 50}, {86, 41, 29, 18}},
        {2.0f, {100, 50}, {172, 82, 58, 36}},
        {2.0f, {39, 10}, {50, 2, 58, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        SCOPED_TRACE(c.point.x);
        const std::optional<Platform::WindowOptions> popup = entryWindowAt(c.scale, c.point);
        ASSERT_TRUE(popup) << "no popup was made in the editor's window";
        EXPECT_EQ(popup->x, c.place.x);
        EXPECT_EQ(popup->y, c.place.y);
        EXPECT_EQ(popup->width, c.place.width);
        EXPECT_EQ(popup->height, c.place.height);
    }
}

} // namespace text_entry_popup
